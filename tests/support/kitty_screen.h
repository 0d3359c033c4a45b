// A terminal's pixels as far as images of the kitty graphics protocol paint them: what a
// test terminal shows after the bytes it was sent. It knows cursor positioning (CSI row ;
// column H), the cell size, and the commands the picture back-end sends: a=T (transmit and
// show at the cursor's cell) of PNG data (f=100), in
// chunks (m=1 on all but the last), an image sent again under its id replacing the one
// shown, and a=d (every image deleted). A pixel of no image is `unpainted`; a pixel of an
// image is its grey value (0 or 255). An image sent with anything else, a chunk longer than
// 4096 bytes, a key the back-end never sends, or a command that asks for a reply marks
// `faults`.
#pragma once

#include <png.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere::test {

class KittyScreen {
 public:
  static constexpr int unpainted = -1;

  KittyScreen(int width, int height, int cell_width, int cell_height)
      : width_(width), height_(height), cell_width_(cell_width), cell_height_(cell_height) {}

  int faults() const { return faults_; }
  int images_sent() const { return images_sent_; }
  int images_shown() const { return static_cast<int>(images_.size()); }

  // The pixel at (x, y): the grey value of the image covering it (of the highest id, where
  // images overlap), or unpainted.
  int pixel(int x, int y) const {
    if (stale_) render();
    return canvas_[static_cast<std::size_t>(y * width_ + x)];
  }

  void receive(std::string_view bytes) {
    stale_ = true;
    std::size_t i = 0;
    while (i < bytes.size()) {
      if (bytes.compare(i, 2, "\x1b[") == 0) {
        i = control_sequence(bytes, i + 2);
      } else if (bytes.compare(i, 3, "\x1b_G") == 0) {
        std::size_t end = bytes.find("\x1b\\", i);
        if (end == std::string_view::npos) {
          ++faults_;
          return;
        }
        command(bytes.substr(i + 3, end - i - 3));
        i = end + 2;
      } else {
        ++i;
      }
    }
  }

 private:
  struct Image {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<int> grey;
  };

  std::size_t control_sequence(std::string_view b, std::size_t i) {
    int numbers[2] = {1, 1};
    int count = 0;
    int value = 0;
    for (; i < b.size(); ++i) {
      char c = b[i];
      if (c >= '0' && c <= '9') {
        value = value * 10 + (c - '0');
      } else if (c == ';') {
        if (count < 2) numbers[count++] = value;
        value = 0;
      } else {
        if (count < 2) numbers[count++] = value;
        if (c == 'H') row_ = numbers[0] - 1, column_ = numbers[1] - 1;
        return i + 1;
      }
    }
    return i;
  }

  static std::map<char, long> keys_of(std::string_view control) {
    std::map<char, long> keys;
    while (!control.empty()) {
      std::size_t comma = control.find(',');
      std::string_view pair = control.substr(0, comma);
      if (pair.size() >= 3 && pair[1] == '=') {
        keys[pair[0]] = pair[2] >= '0' && pair[2] <= '9' ? std::stol(std::string(pair.substr(2)))
                                                         : pair[2];
      }
      if (comma == std::string_view::npos) break;
      control.remove_prefix(comma + 1);
    }
    return keys;
  }

  void command(std::string_view body) {
    std::size_t semicolon = body.find(';');
    std::map<char, long> keys = keys_of(body.substr(0, semicolon));
    std::string_view payload =
        semicolon == std::string_view::npos ? std::string_view() : body.substr(semicolon + 1);
    if (payload.size() > 4096) ++faults_;
    if (loading_) {
      if (keys.size() != 1 || keys.count('m') == 0) ++faults_;
      data_ += payload;
      if (keys['m'] == 0) finish_image();
      return;
    }
    if (keys['q'] != 2) ++faults_;  // a reply would reach the program's keys
    if (keys['a'] == 'd') {
      images_.clear();
      return;
    }
    for (const auto& [key, value] : keys) {
      if (std::string_view("afqCim").find(key) == std::string_view::npos) ++faults_;
    }
    if (keys['a'] != 'T' || keys['f'] != 100 || keys['C'] != 1 || keys['i'] == 0) ++faults_;
    command_keys_ = keys;
    data_ = payload;
    loading_ = true;
    if (keys['m'] == 0) finish_image();
  }

  static int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  }

  std::string base64_decoded(std::string_view text) {
    std::string bytes;
    std::uint32_t group = 0;
    int bits = 0;
    for (char c : text) {
      if (c == '=') break;
      int value = base64_value(c);
      if (value < 0) {
        ++faults_;
        return {};
      }
      group = group << 6 | static_cast<std::uint32_t>(value);
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        bytes += static_cast<char>(group >> bits & 0xFF);
      }
    }
    return bytes;
  }

  void finish_image() {
    loading_ = false;
    ++images_sent_;
    std::string png = base64_decoded(data_);
    png_image decoded{};
    decoded.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&decoded, png.data(), png.size())) {
      ++faults_;
      return;
    }
    decoded.format = PNG_FORMAT_GRAY;
    std::vector<unsigned char> grey(PNG_IMAGE_SIZE(decoded));
    if (!png_image_finish_read(&decoded, nullptr, grey.data(), 0, nullptr)) {
      ++faults_;
      return;
    }
    Image image;
    image.left = column_ * cell_width_;
    image.top = row_ * cell_height_;
    image.width = static_cast<int>(decoded.width);
    image.height = static_cast<int>(decoded.height);
    image.grey.assign(grey.begin(), grey.end());
    if (image.left + image.width > width_ || image.top + image.height > height_) ++faults_;
    images_[command_keys_['i']] = std::move(image);
  }

  void render() const {
    canvas_.assign(static_cast<std::size_t>(width_ * height_), unpainted);
    for (const auto& [id, image] : images_) {
      for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
          int sx = image.left + x, sy = image.top + y;
          if (sx < width_ && sy < height_) {
            canvas_[static_cast<std::size_t>(sy * width_ + sx)] =
                image.grey[static_cast<std::size_t>(y * image.width + x)];
          }
        }
      }
    }
    stale_ = false;
  }

  int width_, height_, cell_width_, cell_height_;
  mutable std::vector<int> canvas_;
  mutable bool stale_ = true;
  int row_ = 0, column_ = 0;
  int faults_ = 0;
  int images_sent_ = 0;
  bool loading_ = false;
  std::string data_;
  std::map<char, long> command_keys_;
  std::map<long, Image> images_;  // by id: the newest image of an id replaces the older
};

}  // namespace quillmere::test
