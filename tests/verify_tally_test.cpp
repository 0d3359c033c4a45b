// The check's bookkeeping: how a unit's result is sorted against the model's, the verdict
// that the counts give, and the report's last line.
#include <gtest/gtest.h>

#include <string>

#include "verify/model.h"
#include "verify/tally.h"

namespace quillmere::verify {
namespace {

// The first member is the 64-bit significand with its explicit leading bit, the second the sign
// and exponent, so 1.0 is 8000000000000000 with exponent 3FFF. The value just below 1.0 has the
// next lower exponent and a significand of all ones, so that neighbour also exercises a step
// across a power of two.
constexpr ExtendedBits one_bits{0x8000000000000000, 0x3FFF};
constexpr ExtendedBits above_one{0x8000000000000001, 0x3FFF};
constexpr ExtendedBits two_above_one{0x8000000000000002, 0x3FFF};
constexpr ExtendedBits below_one{0xFFFFFFFFFFFFFFFF, 0x3FFE};
constexpr ExtendedBits nan_bits{0xC000000000000000, 0xFFFF};

// The exact value lies between the model's result and one of its neighbours. If the model rounded
// up to 1.0, the exact value is below 1.0, so below_one is less than one ulp from it while
// above_one is more than one ulp away. A direction of 0 means the model is exact, which leaves no
// acceptable neighbour.
TEST(VerifyAgreement, TheUnitsNeighbourCountsOnlyOnTheSideOfTheExactValue) {
  constexpr std::int8_t up = 1;     // the model's result lies above the exact value
  constexpr std::int8_t down = -1;  // below it
  struct Case {
    const char* what;
    ExtendedBits unit, model;
    std::int8_t rounded;
    Agreement expected;
  };
  const Case cases[] = {
      {"the same bits", one_bits, one_bits, up, Agreement::correctly_rounded},
      {"model rounded up, unit the value below", below_one, one_bits, up,
       Agreement::within_one_ulp},
      {"model rounded up, unit the value above", above_one, one_bits, up, Agreement::beyond},
      {"model rounded down, unit the value above", above_one, one_bits, down,
       Agreement::within_one_ulp},
      {"model rounded down, unit the value below", below_one, one_bits, down, Agreement::beyond},
      {"model exact: any other value", above_one, one_bits, 0, Agreement::beyond},
      {"two ulps", two_above_one, one_bits, down, Agreement::beyond},
      {"a NaN for a number", nan_bits, one_bits, up, Agreement::beyond},
      {"the same NaN", nan_bits, nan_bits, 0, Agreement::correctly_rounded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(agreement_of(c.unit, c.model, c.rounded), c.expected);
  }
  // Doubles the same way, across the sign: -0 and +0 are distinct stores but 0 ulps apart.
  EXPECT_EQ(agreement_of_doubles(0x3FF0000000000001, 0x3FF0000000000000, -1),
            Agreement::within_one_ulp);
  EXPECT_EQ(agreement_of_doubles(0x3FF0000000000001, 0x3FF0000000000000, 1), Agreement::beyond);
  // Identical bits are required when the model is exact, so a distance of 0 ulps does not make the
  // two zeros agree.
  EXPECT_EQ(agreement_of_doubles(0x8000000000000000, 0x0000000000000000, 0), Agreement::beyond);
}

// A baseline with no differences, which the tests then alter. The 150000 values in each of the
// eight phases make the 1200000 in the report's last line.
Tally clean_run() {
  Tally t;
  for (PhaseTally& p : t.phases) p.values = 150000;
  t.primitives[static_cast<int>(Primitive::add)].calls = 10;
  t.primitives[static_cast<int>(Primitive::add)].correctly_rounded = 10;
  return t;
}

TEST(VerifyVerdict, FollowsTheValuesAndThePrimitives) {
  struct Case {
    const char* what;
    void (*change)(Tally&);
    Verdict expected;
  };
  const Case cases[] = {
      {"nothing differs", [](Tally&) {}, Verdict::exact},
      {"an FPTAN within one ulp, the values the same",
       [](Tally& t) { t.primitives[static_cast<int>(Primitive::tangent)].within_one_ulp = 1; },
       Verdict::exact},
      {"values differ, every primitive within its accuracy",
       [](Tally& t) {
         // One ulp is allowed for this primitive but not for add, so it is the differing values
         // that move the verdict from exact to within accuracy.
         t.primitives[static_cast<int>(Primitive::y_log2_x)].within_one_ulp = 3;
         t.phases[1].values_differ = 2;
         t.phases[1].lines_differ = 1;
       },
       Verdict::within_accuracy},
      {"an FADD one ulp off",
       [](Tally& t) { t.primitives[static_cast<int>(Primitive::add)].within_one_ulp = 1; },
       Verdict::outside_accuracy},
      {"an F2XM1 two ulps off",
       [](Tally& t) { t.primitives[static_cast<int>(Primitive::two_to_x)].beyond = 1; },
       Verdict::outside_accuracy},
      {"a trap on the unit alone", [](Tally& t) { t.trap_count = 1; }, Verdict::outside_accuracy},
      {"the benchmark's code not the checked run's",
       [](Tally& t) { t.benchmark_mismatches = 1; }, Verdict::outside_accuracy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh tally for each case keeps one case's change from deciding the next one's verdict.
    Tally t = clean_run();
    c.change(t);
    EXPECT_EQ(verdict_of(t), c.expected);
    // Differing values alone still exit with 0; only a result outside the accuracy gives 1.
    EXPECT_EQ(exit_status_of(verdict_of(t)), c.expected == Verdict::outside_accuracy ? 1 : 0);
  }
}

// Expects text that ends in a newline. For "a\nb\n" the newlines found are at 3 and 1, so one
// character from position 2 is returned: "b". With a single line, start is npos and start + 1
// wraps to 0, which returns that line whole.
std::string last_line(const std::string& text) {
  const std::size_t end = text.find_last_of('\n');
  const std::size_t start = text.find_last_of('\n', end - 1);
  return text.substr(start + 1, end - start - 1);
}

TEST(VerifyReport, EndsWithTheLineForScripts) {
  Tally t = clean_run();
  EXPECT_EQ(last_line(report_text(t)),
            "verify: 0 of 1200000 values differ from the model, 0 of 400000 lines print "
            "differently: exact");
  // The last line adds up the phases: 3 + 1 values make 4. No primitive strays here, so the
  // differing values alone change the verdict's wording.
  t.phases[0].values_differ = 3;
  t.phases[7].values_differ = 1;
  t.phases[7].lines_differ = 2;
  EXPECT_EQ(last_line(report_text(t)),
            "verify: 4 of 1200000 values differ from the model, 2 of 400000 lines print "
            "differently: within the unit's accuracy");
  // The count and the list are set separately: the count alone is enough to change the verdict,
  // while the list carries the text looked for below.
  t.trap_count = 1;
  t.traps.push_back({3, 17, "overflow trap at FST m64"});
  const std::string report = report_text(t);
  EXPECT_EQ(last_line(report),
            "verify: 4 of 1200000 values differ from the model, 2 of 400000 lines print "
            "differently: outside the unit's accuracy");
  EXPECT_NE(report.find("  phase 3, x = 17: overflow trap at FST m64\n"), std::string::npos);
}

TEST(VerifyReport, NamesTheFirstCaseOfAPrimitiveThatStrays) {
  Tally t = clean_run();
  PrimitiveTally& fyl2x = t.primitives[static_cast<int>(Primitive::y_log2_x)];
  fyl2x.calls = 5;
  fyl2x.correctly_rounded = 4;
  fyl2x.beyond = 1;
  fyl2x.has_first_beyond = true;
  // Only the first of the two operand slots is filled, and the expected text goes straight from
  // operand 1 to the unit's result, so a line for the empty slot would fail the test.
  fyl2x.first_beyond = {2, 1000, 1, {one_bits, {}}, "unit text", "model text"};
  const std::string report = report_text(t);
  EXPECT_NE(report.find("FYL2X beyond one ulp first in phase 2, x = 1000:\n"
                        "  operand 1  0:3FFF:8000000000000000 (1.00000000000000000000e+00)\n"
                        "  unit       unit text\n"
                        "  model      model text\n"),
            std::string::npos)
      << report;
}

}  // namespace
}  // namespace quillmere::verify
