// The host layer's shared pieces: the give-back list and the writes that cannot block for
// ever.
#include "platform/host/give_back.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/bounded_io.h"
#include "platform/host/key_wait.h"
#include "platform/host/terminal_mode.h"
#include "platform/output.h"

namespace quillmere::platform {
namespace {

// ---------------------------------------------------------------------------------------
// The give-back list, in a process of its own: the test process's list is the one its
// other tests' handlers are in.

void write_letter(char letter) { [[maybe_unused]] ssize_t ignored = write(STDERR_FILENO, &letter, 1); }
void restore_a(std::int64_t) { write_letter('A'); }
void restore_b(std::int64_t) { write_letter('B'); }
void restore_c(std::int64_t) { write_letter('C'); }

std::int64_t deadline_seen = 0;
void restore_noting_deadline(std::int64_t deadline_ns) { deadline_seen = deadline_ns; }

TEST(GiveBackDeathTest, RestoresRunNewestFirstEachOnce) {
  EXPECT_EXIT(
      {
        register_restore(restore_a);
        register_restore(restore_b);
        register_restore(restore_a);  // already there: still runs once, in its first place
        register_restore(restore_c);
        give_back_host();
        give_back_host();  // nothing left
        register_restore(restore_b);  // a resource taken again registers again
        give_back_host();
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "^CBAB$");
}

TEST(GiveBackDeathTest, EveryRestoreHasTheSameDeadlineWithinTheLimit) {
  EXPECT_EXIT(
      {
        std::int64_t before = monotonic_ns();
        register_restore(restore_noting_deadline);
        give_back_host();
        std::int64_t limit = static_cast<std::int64_t>(give_back_limit_ms) * 1'000'000;
        bool within = deadline_seen > before && deadline_seen <= monotonic_ns() + limit;
        _exit(within ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------------------------------
// Writes with a deadline.

struct Pipe {
  int read_end = -1;
  int write_end = -1;
  Pipe() {
    int ends[2];
    if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) == 0) {
      read_end = ends[0];
      write_end = ends[1];
    }
  }
  ~Pipe() {
    if (read_end >= 0) close(read_end);
    if (write_end >= 0) close(write_end);
  }
  // Fills the pipe until it takes nothing more.
  void fill() {
    std::vector<char> block(4096, 'x');
    while (write(write_end, block.data(), block.size()) > 0) {
    }
  }
};

TEST(WriteUntil, WritesEverythingToAReaderThatTakesIt) {
  Pipe pipe;
  ASSERT_GE(pipe.write_end, 0);
  const std::string text = "\x1b[?1049l\x1b[H\x1b[2J";
  EXPECT_TRUE(write_until(pipe.write_end, text.data(), text.size(), deadline_after_ms(1000)));
  char back[64];
  ssize_t count = read(pipe.read_end, back, sizeof back);
  ASSERT_GT(count, 0);
  EXPECT_EQ(std::string(back, static_cast<std::size_t>(count)), text);
}

// The fault this guards against: a way out that waited for ever on a terminal that reads
// nothing.
TEST(WriteUntil, GivesUpOnAReaderThatTakesNothingAndKeepsErrno) {
  Pipe pipe;
  ASSERT_GE(pipe.write_end, 0);
  pipe.fill();
  errno = ENOTTY;
  const char text[] = "restore";
  EXPECT_FALSE(write_until(pipe.write_end, text, sizeof text - 1, deadline_after_ms(50)));
  EXPECT_EQ(errno, ENOTTY);
  EXPECT_FALSE(write_until(pipe.write_end, text, sizeof text - 1, monotonic_ns() - 1));  // past
}

TEST(WriteUntil, AFailingDescriptorEndsTheWrite) {
  const char text[] = "x";
  EXPECT_FALSE(write_until(-1, text, 1, deadline_after_ms(1000)));
}

// ---------------------------------------------------------------------------------------
// Standard output's buffered text on a way out that bypasses the normal end (a termination
// signal runs the give-back list alone), in a process of its own: written to a reader that
// takes it, and told, within the way out's limit, when the reader takes nothing.

// Standard output made a blocking pipe; true once `text` is buffered behind it.
bool buffer_behind_a_pipe(Pipe& pipe, std::string_view text, bool stalled) {
  if (stalled) pipe.fill();
  fcntl(pipe.write_end, F_SETFL, fcntl(pipe.write_end, F_GETFL) & ~O_NONBLOCK);
  if (dup2(pipe.write_end, STDOUT_FILENO) < 0) return false;
  output_start();
  write_stdout(text);
  return true;
}

TEST(StdoutOnTheWayOutDeathTest, BufferedTextGoesOut) {
  EXPECT_EXIT(
      {
        Pipe pipe;
        if (!buffer_behind_a_pipe(pipe, "the last line\r\n", false)) _exit(2);
        give_back_host();
        char got[64] = {};
        ssize_t n = read(pipe.read_end, got, sizeof got - 1);
        _exit(n > 0 && std::string_view(got) == "the last line\r\n" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(StdoutOnTheWayOutDeathTest, AReaderThatTakesNothingIsToldAndWaitedForBoundedly) {
  EXPECT_EXIT(
      {
        Pipe pipe;
        if (!buffer_behind_a_pipe(pipe, "twelve bytes", true)) _exit(2);
        std::int64_t start = monotonic_ns();
        give_back_host();
        std::int64_t limit = static_cast<std::int64_t>(give_back_limit_ms) * 1'000'000;
        _exit(monotonic_ns() - start <= limit + 100'000'000 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0),
      "^quillmere: 12 bytes of standard output not written \\(it took nothing more\\)\n$");
}

TEST(NonblockingTwin, OnlyATerminalHasOne) {
  Pipe pipe;
  EXPECT_EQ(open_nonblocking_twin(pipe.write_end), -1);
  EXPECT_EQ(open_nonblocking_twin(-1), -1);
}

// ---------------------------------------------------------------------------------------
// A terminal's mode, taken for the run, lent while stopped and given back.

void signal_keys_off(termios& mode) { mode.c_lflag &= ~ISIG; }

TEST(TerminalMode, TakenLentRetakenAndGivenBackOnce) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  termios start_up{};
  ASSERT_EQ(tcgetattr(terminal, &start_up), 0);
  auto local_modes = [terminal] {
    termios now{};
    tcgetattr(terminal, &now);
    return now.c_lflag;
  };

  TerminalMode mode;
  EXPECT_FALSE(take_terminal_mode(mode, -1, signal_keys_off));  // no terminal: nothing taken
  ASSERT_TRUE(take_terminal_mode(mode, terminal, signal_keys_off));
  EXPECT_EQ(local_modes(), start_up.c_lflag & ~ISIG);
  EXPECT_FALSE(take_terminal_mode(mode, terminal, signal_keys_off));  // taken once
  lend_terminal_mode(mode);
  EXPECT_EQ(local_modes(), start_up.c_lflag);
  retake_terminal_mode(mode);
  EXPECT_EQ(local_modes(), start_up.c_lflag & ~ISIG);
  give_back_terminal_mode(mode);
  EXPECT_EQ(local_modes(), start_up.c_lflag);

  // Given back, it stays so: the shell may have changed the mode since.
  termios shell = start_up;
  shell.c_lflag &= ~ECHO;
  tcsetattr(terminal, TCSANOW, &shell);
  give_back_terminal_mode(mode);
  retake_terminal_mode(mode);
  EXPECT_EQ(local_modes(), shell.c_lflag);
  close(terminal);
  close(master);
}

// ---------------------------------------------------------------------------------------
// The key wait over a back-end's count of keys, here a script of counts.

std::vector<long> counts;
std::size_t count_reads = 0;
long scripted_count() {
  long count = counts[count_reads < counts.size() ? count_reads : counts.size() - 1];
  ++count_reads;
  return count;
}

TEST(KeyWait, EndsAtARiseOrWhenTheKeyboardGoesAndNotOtherwise) {
  struct Case {
    const char* what;
    std::vector<long> counts;
    bool ends_by_a_key;
  };
  const Case cases[] = {
      {"a key-down", {0, 0, 0, 1}, true},
      {"keys typed before the wait do not count", {3, 3, 3, 3}, false},
      {"another reader took keys: counted from there", {3, 1, 2}, true},
      {"fewer keys alone are no key-down", {3, 2, 1, 0}, false},
      {"the keyboard gone at the start", {-1}, true},
      {"the keyboard gone during the wait", {0, 0, -1}, true},
  };
  for (const Case& c : cases) {
    counts = c.counts;
    count_reads = 0;
    EXPECT_EQ(wait_for_key_count_rise(scripted_count, 100), c.ends_by_a_key) << c.what;
  }
  // Counted from a baseline taken as the wait was asked for: a key typed since ends it.
  counts = {1, 1};
  count_reads = 0;
  EXPECT_TRUE(wait_for_key_count_rise_from(scripted_count, 0, 100));
  counts = {1, 1};
  count_reads = 0;
  EXPECT_FALSE(wait_for_key_count_rise_from(scripted_count, 1, 100));
}

}  // namespace
}  // namespace quillmere::platform
