// The picture of the video memory as a PNG file: 640x200, 1-bit greyscale, 0 black and 1
// white. PNG packs 1-bit pixels leftmost first in the high bit, as the video memory does,
// so each pixel row goes into the file as its 80 bytes.
#include "platform/png_file.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace quillmere::platform {
namespace {

constexpr int width = VideoMemory::width;
constexpr int height = VideoMemory::height;
constexpr int bytes_per_row = VideoMemory::bytes_per_row;

// The longest libpng message kept, and its terminator.
constexpr std::size_t message_capacity = 200 + 1;

struct PngFailure {
  char message[message_capacity];
};

void on_png_error(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  std::snprintf(failure->message, sizeof failure->message, "%s", message);
  std::longjmp(png_jmpbuf(png), 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// Writes the rows to `file`; false with `failure` set when libpng fails. Only plain C
// objects live here, since a libpng error leaves through longjmp.
bool write_rows(std::FILE* file, png_bytep rows[height], PngFailure& failure) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, on_png_error, on_png_warning);
  if (png == nullptr) {
    std::snprintf(failure.message, sizeof failure.message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(failure.message, sizeof failure.message, "out of memory");
    return false;
  }
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool open_picture_device(const std::string& path, int& descriptor, std::string& problem) {
  descriptor = -1;
  struct stat status {};
  if (stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode)) return true;
  int opened;
  do {
    opened = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (opened < 0 && errno == EINTR);
  int flags = opened < 0 ? -1 : fcntl(opened, F_GETFL);
  if (flags < 0 || fcntl(opened, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    problem = std::strerror(errno);
    if (opened >= 0) close(opened);
    return false;
  }
  descriptor = opened;
  return true;
}

bool write_png(const VideoMemory& video, const std::string& path, int descriptor,
               std::string& error) {
  static png_byte pixels[height][bytes_per_row];
  png_bytep rows[height];
  for (int y = 0; y < height; ++y) {
    for (int i = 0; i < bytes_per_row; ++i) pixels[y][i] = video.pixel_byte(y * bytes_per_row + i);
    rows[y] = pixels[y];
  }
  std::FILE* file = descriptor >= 0 ? fdopen(descriptor, "wb") : std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  PngFailure failure{};
  bool written = write_rows(file, rows, failure);
  int close_errno = 0;
  if (std::fclose(file) != 0) close_errno = errno;  // a full disk shows here at the latest
  if (!written) {
    error = "cannot write " + path + ": " + failure.message;
    return false;
  }
  if (close_errno != 0) {
    error = "cannot write " + path + ": " + std::strerror(close_errno);
    return false;
  }
  return true;
}

}  // namespace quillmere::platform
