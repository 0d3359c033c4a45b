// Run-time errors: the message table, the place and its format, the report byte for byte,
// the low-level and start-up reports, and the floating-point traps, real ones included.
#include "runtime/errors.h"
#include "runtime/errors_internal.h"

#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

#include "platform/call_chain.h"
#include "platform/fpu_trap.h"
#include "platform/x86/x87.h"
#include "runtime/messages.h"
#include "runtime/program_end.h"
#include "runtime/program_code.h"

namespace quillmere {
namespace {

using platform::FpuTrap;
using platform::FpuTrapCause;

// ---------------------------------------------------------------------------------------
// The message table.

TEST(MessageTable, RunTimeErrorTextsAndUnprintableOnes) {
  struct Case {
    int number;
    std::string_view text;
  };
  // 1-4 and 7-10 name services this system does not have; 200 and 255 name none at all;
  // 0, -1 and 256 lie outside the numbers and must not reach another family's text.
  const Case cases[] = {
      {5, "Illegal function call"}, {6, "Overflow"},          {11, "Division by zero"},
      {200, "Unprintable error"},   {1, "Unprintable error"}, {4, "Unprintable error"},
      {7, "Unprintable error"},     {12, "Unprintable error"}, {255, "Unprintable error"},
      {0, "Unprintable error"},     {-1, "Unprintable error"}, {256, "Unprintable error"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run_time_error_text(c.number), c.text) << c.number;
  }
}

TEST(MessageTable, EveryFamilyHasItsTexts) {
  struct Case {
    MessageFamily family;
    int number;
    std::string_view text;
  };
  const Case cases[] = {
      {MessageFamily::report_word, word_in, " in "},
      {MessageFamily::report_word, word_module, "module "},
      {MessageFamily::report_word, word_at_address, " at address "},
      {MessageFamily::report_word, word_hit_any_key, "Hit any key to return to system"},
      {MessageFamily::report_word, word_break, "*Break*"},
      {MessageFamily::internal_failure, internal_out_of_stack_space, "Out of stack space"},
      {MessageFamily::start_up_failure, start_up_requires_newer_system,
       "Requires DOS 2.10 or later"},
      {MessageFamily::low_level_failure, r6000, "- stack overflow"},
      {MessageFamily::low_level_failure, r6002, "- floating point not loaded"},
      {MessageFamily::low_level_failure, r6003, "- integer divide by 0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(message_text(c.family, c.number), c.text) << c.text;
  }
  EXPECT_EQ(module_field, "QUILLMR ");
}

TEST(MessageTable, AKeyIsFamilyAndNumberTogether) {
  // The same number in another family is another message, or none.
  EXPECT_EQ(message_text(MessageFamily::report_word, 5), "*Break*");
  EXPECT_EQ(message_text(MessageFamily::run_time_error, word_break), "Illegal function call");
  EXPECT_EQ(message_text(MessageFamily::internal_failure, 5), "");
  EXPECT_EQ(message_text(MessageFamily::low_level_failure, 6001), "");
  EXPECT_EQ(message_text(MessageFamily::start_up_failure, 1), "");
}

// ---------------------------------------------------------------------------------------
// The place.

TEST(PlaceFormat, FourAndFourUpperCaseHexDigits) {
  struct Case {
    std::uint32_t offset;
    std::string_view text;
  };
  const Case cases[] = {
      {0x00000000, "0000:0000"}, {0x00001234, "0000:1234"}, {0x0001000A, "0001:000A"},
      {0xABCDEF01, "ABCD:EF01"}, {0xFFFFFFFF, "FFFF:FFFF"}, {0x00C0FFEE, "00C0:FFEE"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_place(c.offset).view(), c.text);
  }
}

TEST(PlaceFormat, OffsetIsFromTheLoadBias) {
  std::uintptr_t bias = platform::executable_load_bias();
  EXPECT_EQ(place_offset(bias + 0x1234), 0x1234u);
  EXPECT_EQ(place_offset(bias), 0u);
}

// A chain as the benchmark makes it: the program's code calls a service, which calls a
// deeper one, which fails. The place is the program's call into the outer service.
std::uintptr_t recorded_return_address = 0;

__attribute__((noinline)) std::uintptr_t failing_inner_service() {
  std::uintptr_t place = program_call_place(0);
  asm volatile("");  // keeps this frame from being a tail call
  return place;
}

__attribute__((noinline)) std::uintptr_t failing_outer_service() {
  recorded_return_address = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  std::uintptr_t place = failing_inner_service();
  asm volatile("");
  return place;
}

QUILLMERE_PROGRAM_CODE std::uintptr_t program_calls_service() { return failing_outer_service(); }

QUILLMERE_PROGRAM_CODE std::uintptr_t program_finds_itself() { return program_call_place(0); }

TEST(Place, IsTheProgramsCallIntoTheFailingService) {
  std::uintptr_t place = program_calls_service();
  EXPECT_TRUE(in_program_code(place));
  // Inside the call instruction: its return address less one.
  EXPECT_EQ(place, recorded_return_address - 1);
}

TEST(Place, WithNoProgramCodeOnTheChainIsTheInnermostAddress) {
  EXPECT_EQ(program_call_place(0x1234), 0x1234u);
}

TEST(Place, CallsOfTheProgramsCodeItselfAreNotThePlace) {
  // Called from the program's code directly, the program's call is the one into
  // program_call_place: its frame is the program function's.
  std::uintptr_t place = program_finds_itself();
  EXPECT_TRUE(in_program_code(place));
}

TEST(Place, ProgramCodeIsTheMarkedFunctionsOnly) {
  EXPECT_TRUE(in_program_code(reinterpret_cast<std::uintptr_t>(&program_calls_service)));
  EXPECT_TRUE(in_program_code(reinterpret_cast<std::uintptr_t>(&program_finds_itself)));
  EXPECT_FALSE(in_program_code(reinterpret_cast<std::uintptr_t>(&failing_outer_service)));
  EXPECT_FALSE(in_program_code(reinterpret_cast<std::uintptr_t>(&raise_error)));
  EXPECT_FALSE(in_program_code(0));
}

// ---------------------------------------------------------------------------------------
// The report, byte for byte.

std::string captured;
void capture(std::string_view text) { captured += text; }

class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    captured.clear();
    set_console_writer(capture);
  }
  void TearDown() override { set_console_writer(nullptr); }
};

TEST_F(ReportTest, NumberedAndInternalFailuresCarryModuleAndPlace) {
  struct Case {
    MessageFamily family;
    int number;
    std::uint32_t place;
    std::string_view report;
  };
  using enum MessageFamily;
  // Two blanks before "at": the pad of the module field and the blank of " at address ".
  const Case cases[] = {
      {run_time_error, 5, 0x00001234,
       "\r\nIllegal function call in module QUILLMR  at address 0000:1234\r\n"},
      {run_time_error, 6, 0x0002F00D, "\r\nOverflow in module QUILLMR  at address 0002:F00D\r\n"},
      {run_time_error, 11, 0xABCD0001,
       "\r\nDivision by zero in module QUILLMR  at address ABCD:0001\r\n"},
      {run_time_error, 200, 0x00000000,
       "\r\nUnprintable error in module QUILLMR  at address 0000:0000\r\n"},
      {internal_failure, internal_out_of_stack_space, 0x00010000,
       "\r\nOut of stack space in module QUILLMR  at address 0001:0000\r\n"},
  };
  for (const Case& c : cases) {
    captured.clear();
    error_report(c.family, c.number, c.place);
    EXPECT_EQ(captured, c.report);
  }
}

TEST_F(ReportTest, StartUpFailureHasNoPlace) {
  error_report(MessageFamily::start_up_failure, start_up_requires_newer_system, 0x1234);
  EXPECT_EQ(captured, "\r\nRequires DOS 2.10 or later\r\n");
}

// ---------------------------------------------------------------------------------------
// The whole way out, in a child process: death tests match what the child writes to
// standard error, so the report goes there; standard input is taken off the console so that
// no prompt waits for a key when the tests run in a terminal.

void write_to_stderr(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }

void report_to_stderr() {
  int null_input = open("/dev/null", O_RDONLY);
  dup2(null_input, 0);
  close(null_input);
  set_console_writer(write_to_stderr);
}

const char* const place_pattern = "[0-9A-F]{4}:[0-9A-F]{4}";

std::string report_pattern(std::string_view message) {
  return "^\r\n" + std::string(message) + " in module QUILLMR  at address " + place_pattern +
         "\r\n$";
}

QUILLMERE_PROGRAM_CODE void program_raises(int number) { raise_error(number); }

QUILLMERE_PROGRAM_CODE void program_runs_out_of_stack() {
  raise_internal_error(internal_out_of_stack_space);
}

TEST(ErrorsDeathTest, RaiseErrorReportsAndEndsWithStatusOne) {
  for (int number : {5, 6, 11, 200, 255}) {
    SCOPED_TRACE(number);
    EXPECT_EXIT(
        {
          report_to_stderr();
          program_raises(number);
        },
        ::testing::ExitedWithCode(1), report_pattern(run_time_error_text(number)));
  }
}

TEST(ErrorsDeathTest, AnInternalFailureIsReportedLikeANumberedError) {
  EXPECT_EXIT(
      {
        report_to_stderr();
        program_runs_out_of_stack();
      },
      ::testing::ExitedWithCode(1), report_pattern("Out of stack space"));
}

// Writes, at the first text of the report, what the report's steps before it have done.
void write_state_then_text(std::string_view text) {
  static bool first = true;
  if (first) {
    first = false;
    std::uint16_t tags[14];  // FNSTENV: control, status, tag words at 0, 4, 8
    asm volatile("fnstenv %0" : "=m"(tags));
    std::fprintf(stderr, "[error %d control %04X tags %04X]", last_error, tags[0], tags[4]);
  }
  write_to_stderr(text);
}

QUILLMERE_PROGRAM_CODE void program_raises_with_a_full_stack_and_other_settings() {
  platform::fldcw(0x0C7F);  // rounding toward zero, all masked
  asm volatile("fld1\n\tfldz\n\tfldpi" ::: "st", "st(1)", "st(2)");
  raise_error(error_division_by_zero);
}

TEST(ErrorsDeathTest, ErrorWordIsSetAndTheUnitResetBeforeTheReport) {
  std::uint16_t program_control = [] {
    std::uint16_t saved = platform::fnstcw();
    reset_float_unit();
    std::uint16_t control = platform::fnstcw();
    platform::fninit();
    platform::fldcw(saved);
    return control;
  }();
  char expected[64];
  std::snprintf(expected, sizeof expected, "^\\[error 11 control %04X tags FFFF\\]\r\nDivision",
                program_control);
  EXPECT_EXIT(
      {
        report_to_stderr();
        set_console_writer(write_state_then_text);
        program_raises_with_a_full_stack_and_other_settings();
      },
      ::testing::ExitedWithCode(1), expected);
}

TEST(FloatUnit, ResetInstallsTheProgramsSettings) {
  std::uint16_t saved = platform::fnstcw();
  reset_float_unit();
  std::uint16_t control = platform::fnstcw();
  platform::fninit();
  platform::fldcw(saved);
  EXPECT_EQ(control & 0x3F, 0x32);    // masked: precision, underflow and denormal only
  EXPECT_EQ(control & 0x300, 0x300);  // 64-bit precision
  EXPECT_EQ(control & 0xC00, 0x000);  // rounding to nearest
}

TEST(ErrorsDeathTest, StartUpFailureHasNoPlaceNoPromptAndStatusOne) {
  EXPECT_EXIT(
      {
        report_to_stderr();
        start_up_failure(start_up_requires_newer_system);
      },
      ::testing::ExitedWithCode(1), "^\r\nRequires DOS 2.10 or later\r\n$");
}

TEST(ErrorsDeathTest, LowLevelFailureShowsItsCodeAndEndsWithStatus255) {
  struct Case {
    int code;
    const char* report;
  };
  const Case cases[] = {
      {r6000, "^\r\nrun-time error R6000\r\n- stack overflow\r\n$"},
      {r6002, "^\r\nrun-time error R6002\r\n- floating point not loaded\r\n$"},
      {r6003, "^\r\nrun-time error R6003\r\n- integer divide by 0\r\n$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EXIT(
        {
          report_to_stderr();
          low_level_failure(c.code);
        },
        ::testing::ExitedWithCode(255), c.report);
  }
}

TEST(ErrorsDeathTest, NoPromptWhenStandardInputIsNotTheConsole) {
  EXPECT_EXIT(
      {
        report_to_stderr();
        exit_prompt();
        write_to_stderr("done");
        std::fflush(stderr);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "^done$");
}

TEST(FloatUnit, IsUsableAndKeepsTheSettingsInForce) {
  std::uint16_t saved = platform::fnstcw();
  platform::fldcw(0x0E7F);
  EXPECT_TRUE(platform::fpu_usable());
  EXPECT_EQ(platform::fnstcw(), 0x0E7F);
  platform::fldcw(saved);
}

// ---------------------------------------------------------------------------------------
// Floating-point traps: the class of the exception selects the error.

TEST(TrapError, TheExceptionClassSelectsTheError) {
  constexpr std::uint16_t program_control = 0x1372;  // invalid, zero divide, overflow trap
  constexpr std::uint32_t sse_all_masked = 0x1F80;
  constexpr std::uintptr_t x87_at = 0x1000, stopped_at = 0x2000;
  struct Case {
    const char* what;
    FpuTrapCause cause;
    std::uint16_t x87_status;
    std::uint16_t x87_control;
    std::uint32_t sse;
    int number;
    std::uintptr_t address;
  };
  using enum FpuTrapCause;
  // x87 status: ES 0x80 with the flags; the precision flag rides along with an overflow.
  // clang-format off
  const Case cases[] = {
    {"x87 division by zero",   float_division, 0x0084, program_control, sse_all_masked, 11, x87_at},
    {"x87 invalid operation",  float_invalid,  0x0081, program_control, sse_all_masked, 6,  x87_at},
    {"x87 overflow",           float_overflow, 0x00A8, program_control, sse_all_masked, 6,  x87_at},
    {"x87 stack overflow",     float_invalid,  0x02C1, program_control, sse_all_masked, 5,  x87_at},
    {"x87 stack underflow",    float_invalid,  0x00C1, program_control, sse_all_masked, 5,  x87_at},
    {"x87 underflow, trapped", float_underflow, 0x0090, 0x1362,        sse_all_masked, 6,  x87_at},
    {"x87 denormal, trapped",  float_other,    0x0082, 0x1370,          sse_all_masked, 5,  x87_at},
    {"x87 inexact, trapped",   float_inexact,  0x00A0, 0x1352,          sse_all_masked, 5,  x87_at},
    {"masked flags ignored",   float_division, 0x0032, program_control, sse_all_masked, 11, stopped_at},
    {"SSE division by zero",   float_division, 0x0000, program_control, 0x1D84,         11, stopped_at},
    {"SSE invalid operation",  float_invalid,  0x0000, program_control, 0x1F01 & ~0x80u, 6, stopped_at},
    {"SSE inexact",            float_inexact,  0x0000, program_control, 0x0FA0,         5,  stopped_at},
    {"integer division",       integer_division, 0x0084, program_control, 0x1D84,       11, stopped_at},
    {"unnamed: overflow",      float_overflow, 0x0000, program_control, sse_all_masked, 6,  stopped_at},
    {"unnamed: underflow",     float_underflow, 0x0000, program_control, sse_all_masked, 6, stopped_at},
    {"unnamed: other",         float_other,    0x0000, program_control, sse_all_masked, 5,  stopped_at},
  };
  // clang-format on
  for (const Case& c : cases) {
    FpuTrap trap{c.cause, c.x87_status, c.x87_control, c.sse, x87_at, stopped_at};
    TrapError error = trap_error(trap);
    EXPECT_EQ(error.number, c.number) << c.what;
    EXPECT_EQ(error.address, c.address) << c.what;
  }
}

// The processor's overflow trap: an overflow in the program's own code, an illegal function
// call inside a service; the place follows the same rule.
TEST(TrapError, TheOverflowTrapDependsOnWhoseCodeItCameFrom) {
  const std::uintptr_t in_program = reinterpret_cast<std::uintptr_t>(&program_calls_service);
  const std::uintptr_t in_service = reinterpret_cast<std::uintptr_t>(&failing_outer_service);
  struct Case {
    std::uintptr_t stopped_at;
    int number;
  };
  const Case cases[] = {{in_program, error_overflow}, {in_service, error_illegal_function_call}};
  for (const Case& c : cases) {
    FpuTrap trap{FpuTrapCause::integer_overflow, 0, 0x1372, 0x1F80, 0, c.stopped_at};
    TrapError error = trap_error(trap);
    EXPECT_EQ(error.number, c.number) << c.number;
    EXPECT_EQ(error.address, c.stopped_at) << c.number;
  }
}

// Real traps under the program's settings, each from a function of the program's code.

QUILLMERE_PROGRAM_CODE void program_divides_by_zero() {
  volatile long double zero = 0;
  volatile long double quotient = 1.0L / zero;
  asm volatile("fwait");
  (void)quotient;
}

QUILLMERE_PROGRAM_CODE void program_takes_root_of_minus_one() {
  long double root;
  asm volatile("fsqrt\n\tfwait" : "=t"(root) : "0"(-1.0L));
  (void)root;
}

// The comparison of compare_reals, which a NaN operand makes an invalid operation.
QUILLMERE_PROGRAM_CODE void program_compares_with_nan() {
  long double nan = std::numeric_limits<long double>::quiet_NaN();
  std::uint16_t status;
  asm volatile("fcompp\n\tfnstsw %0\n\tfwait" : "=m"(status) : "t"(nan), "u"(1.0L) : "st", "st(1)");
}

// The store of a result too large for a double. The store's address is exported so that
// the test knows the place to expect.
extern "C" char quillmere_test_overflowing_store[];
QUILLMERE_PROGRAM_CODE void program_stores_too_large() {
  volatile long double large = LDBL_MAX / 2;
  long double value = large;
  volatile double stored;
  asm volatile(
      ".globl quillmere_test_overflowing_store\n"
      "quillmere_test_overflowing_store:\n\t"
      "fstpl %0\n\t"
      "fwait"
      : "=m"(stored)
      : "t"(value)
      : "st");
}

QUILLMERE_PROGRAM_CODE void program_overfills_the_register_stack() {
  asm volatile(
      "fld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\t"
      "fld1\n\t"  // the ninth push: a register-stack overflow
      "fwait\n\tfninit" ::
          : "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
}

QUILLMERE_PROGRAM_CODE void program_divides_integer_by_zero() {
  int dividend = 7;
  asm volatile("cltd\n\tidivl %1" : "+a"(dividend) : "r"(0) : "edx", "cc");
}

// The processor's division fault also covers a quotient too large for its register.
QUILLMERE_PROGRAM_CODE void program_divides_integer_too_large() {
  int dividend = std::numeric_limits<int>::min();
  asm volatile("cltd\n\tidivl %1" : "+a"(dividend) : "r"(-1) : "edx", "cc");
}

QUILLMERE_PROGRAM_CODE void program_divides_double_by_zero_unmasked() {
  std::uint32_t sse = 0x1F80 & ~0x200u;  // division by zero unmasked
  asm volatile("ldmxcsr %0" : : "m"(sse));
  double quotient = 1.0;
  asm volatile("divsd %1, %0" : "+x"(quotient) : "x"(0.0));
}

TEST(TrapsDeathTest, RealTrapsUnderTheProgramsSettings) {
  struct Case {
    const char* what;
    void (*fault)();
    std::string_view message;
  };
  const Case cases[] = {
      {"x87 division by zero", program_divides_by_zero, "Division by zero"},
      {"square root of -1", program_takes_root_of_minus_one, "Overflow"},
      {"comparison with a NaN", program_compares_with_nan, "Overflow"},
      {"store too large for a double", program_stores_too_large, "Overflow"},
      {"register-stack overflow", program_overfills_the_register_stack, "Illegal function call"},
      {"integer division by zero", program_divides_integer_by_zero, "Division by zero"},
      {"integer quotient too large", program_divides_integer_too_large, "Division by zero"},
      {"SSE division by zero", program_divides_double_by_zero_unmasked, "Division by zero"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(
        {
          report_to_stderr();
          install_error_handlers();
          reset_float_unit();
          c.fault();
        },
        ::testing::ExitedWithCode(1), report_pattern(c.message));
  }
}

// A failure while the report is being written ends the program at once, with what was
// written so far: a raise_error from the writer, or a trap in it while the report of a trap
// is being written.
void write_then_raise_at_the_message(std::string_view text) {
  write_to_stderr(text);
  if (text == "Overflow") raise_error(error_illegal_function_call);
}

void write_then_trap_at_the_message(std::string_view text) {
  write_to_stderr(text);
  if (text == "Division by zero") program_divides_by_zero();
}

TEST(TrapsDeathTest, AFailureInsideTheReportEndsAtOnce) {
  EXPECT_EXIT(
      {
        report_to_stderr();
        set_console_writer(write_then_raise_at_the_message);
        program_raises(error_overflow);
      },
      ::testing::ExitedWithCode(1), "^\r\nOverflow$");
  EXPECT_EXIT(
      {
        report_to_stderr();
        set_console_writer(write_then_trap_at_the_message);
        install_error_handlers();
        reset_float_unit();
        program_divides_by_zero();
      },
      ::testing::ExitedWithCode(1), "^\r\nDivision by zero$");
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool under_address_sanitizer = true;
#elif defined(__has_feature)
constexpr bool under_address_sanitizer = __has_feature(address_sanitizer);
#else
constexpr bool under_address_sanitizer = false;
#endif

TEST(TrapsDeathTest, ASignalSentByAProcessIsNoTrap) {
  // The host's own action follows; under the address sanitizer that is the sanitizer's
  // report of a deadly signal, not a plain end by the signal.
  if (under_address_sanitizer) GTEST_SKIP() << "the sanitizer's own SIGFPE action follows";
  EXPECT_EXIT(
      {
        report_to_stderr();
        install_error_handlers();
        raise(SIGFPE);
      },
      ::testing::KilledBySignal(SIGFPE), "^$");
}

TEST(TrapsDeathTest, TheTrappedStoreIsThePlace) {
  std::uintptr_t store = reinterpret_cast<std::uintptr_t>(quillmere_test_overflowing_store);
  ASSERT_TRUE(in_program_code(store));
  std::string expected = "^\r\nOverflow in module QUILLMR  at address " +
                         std::string(format_place(place_offset(store)).view()) + "\r\n$";
  EXPECT_EXIT(
      {
        report_to_stderr();
        install_error_handlers();
        reset_float_unit();
        program_stores_too_large();
      },
      ::testing::ExitedWithCode(1), expected);
}

}  // namespace
}  // namespace quillmere
