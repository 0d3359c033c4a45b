// What the tests of the floating-point work share: extended values by their encoding, and
// a fixture that runs each test under the program's own settings.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string_view>

#include "runtime/errors.h"
#include "runtime/float_control.h"
#include "runtime/math_inline.h"

namespace quillmere::testing_support {

// An extended value as sign with exponent field, and significand.
struct Encoding {
  std::uint16_t sign_exponent;
  std::uint64_t significand;

  bool operator==(const Encoding&) const = default;
};

#if QUILLMERE_HAS_X87
inline Encoding encoding_of(long double value) {
  Encoding encoding;
  std::memcpy(&encoding.significand, &value, 8);
  std::memcpy(&encoding.sign_exponent, reinterpret_cast<const unsigned char*>(&value) + 8, 2);
  return encoding;
}

inline long double from_encoding(Encoding encoding) {
  long double value = 0;
  std::memcpy(&value, &encoding.significand, 8);
  std::memcpy(reinterpret_cast<unsigned char*>(&value) + 8, &encoding.sign_exponent, 2);
  // Out of the compiler's sight: folded into a constant, an encoding that the unit does not
  // support may be rewritten (clang turns an unnormal into a NaN).
  asm volatile("" : "+m"(value));
  return value;
}

#endif

inline std::ostream& operator<<(std::ostream& out, const Encoding& e) {
  return out << std::hex << e.sign_exponent << ':' << e.significand << std::dec;
}

// A run-time error ends the process with status 0, which would pass for the end of the
// whole test program. While a test body runs, such an end fails the program instead: the
// report's message ends it with status 1 (the report ends the process through _exit, past
// any exit hook), and an exit hook catches any other way out.
inline bool test_body_running = false;
inline void fail_on_unexpected_end() {
  if (!test_body_running) return;
  std::fputs("\nThe program ended inside a test that expected no run-time error.\n", stderr);
  std::_Exit(1);
}
inline void fail_on_unexpected_report(std::string_view text) {
  if (text == "\r\n") return;  // the line end before the message
  std::fprintf(stderr, "\nA run-time error ended the test: %.*s\n", static_cast<int>(text.size()),
               text.data());
  std::_Exit(1);
}

// In a death test's child: the end is expected; the report goes to standard error, where
// the test matches it, and standard input is no console, so the report asks for no key.
inline void to_stderr(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }
inline void prepare_error_report() {
  test_body_running = false;
  set_console_writer(to_stderr);
  const int null_input = open("/dev/null", O_RDONLY);
  if (null_input >= 0) dup2(null_input, 0);
}

// The program's settings for the test, and the benchmark's unit handed back as it was found.
class ProgramSettingsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool guard_registered = std::atexit(fail_on_unexpected_end) == 0;
    ASSERT_TRUE(guard_registered);
    test_body_running = true;
    set_console_writer(fail_on_unexpected_report);
    saved_control_ = BenchmarkUnit::fnstcw();
    install_program_float_control();
  }
  void TearDown() override {
    BenchmarkUnit::fnclex();
    BenchmarkUnit::fldcw(saved_control_);
    set_console_writer(nullptr);
    test_body_running = false;
  }

 private:
  std::uint16_t saved_control_ = 0;
};

}  // namespace quillmere::testing_support
