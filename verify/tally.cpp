/*
 * Turns the counts held in a Tally into a verdict, an exit status and a printed report. The
 * agreement functions class a single unit result against the model's, in extended or double
 * format. verdict_of weighs the totals for the whole run, and report_text calls it before laying
 * out the tables and the closing line. The Tally is only read here and no state is kept between
 * calls, so the report depends on nothing but the Tally passed in.
 */
#include "verify/tally.h"

#include <cinttypes>
#include <cstdio>

#include "verify/model.h"

namespace quillmere::verify {
namespace {

// Indexed by the numeric value of Primitive, so the order must follow that enum exactly. A name
// left off the end would still compile and leave a null pointer, which would then reach a %s.
constexpr const char* primitive_names[primitive_count] = {
    "FADD",   "FSUB",   "FMUL",    "FDIV",    "FCHS",   "FSQRT",  "FPREM",
    "FRNDINT", "FSCALE", "F2XM1",  "FYL2X",   "FPATAN", "FPTAN",  "FLDLN2",
    "FLDL2E", "FLD m32", "FLD m64", "FST m64", "FCOMI",  "FCOMPP", "FXAM",
};

// Used only as the denominator of the closing line. It is not derived from the tally, so a change
// to the phases or passes must be made here as well.
constexpr std::uint64_t values_in_run = 1200000;  // 8 phases * 50000 passes * 3 values
// One printed line for each pass, 8 * 50000, which is a third of values_in_run.
constexpr std::uint64_t lines_in_run = 400000;

// Indexed by a phase's first_value, which must therefore be 0, 1 or 2.
constexpr const char* value_names[3] = {"value_a", "value_b", "value_c"};

const char* verdict_name(Verdict v) {
  switch (v) {
    case Verdict::exact: return "exact";
    case Verdict::within_accuracy: return "within the unit's accuracy";
    case Verdict::outside_accuracy: return "outside the unit's accuracy";
  }
  return "";
}

// The arguments go through C varargs, so each must match its conversion: PRIu64 for 64-bit counts,
// c_str() for strings. The result is cut at 511 characters; the report's long fixed paragraphs are
// appended directly instead.
template <class... Args>
std::string format(const char* pattern, Args... args) {
  char text[512];
  std::snprintf(text, sizeof text, pattern, args...);
  return text;
}

std::uint64_t total_values_differ(const Tally& t) {
  std::uint64_t n = 0;
  for (const PhaseTally& p : t.phases) n += p.values_differ;
  return n;
}

std::uint64_t total_lines_differ(const Tally& t) {
  std::uint64_t n = 0;
  for (const PhaseTally& p : t.phases) n += p.lines_differ;
  return n;
}

// One ulp is forgiven only where allowed_one_ulp says so, and anything further is forgiven
// nowhere. A single FADD one ulp off makes this false, while any number of such FYL2X results
// leaves it true.
bool primitives_within_accuracy(const Tally& t) {
  for (int i = 0; i < primitive_count; ++i) {
    const PrimitiveTally& p = t.primitives[i];
    if (p.beyond != 0) return false;
    if (p.within_one_ulp != 0 && !allowed_one_ulp(static_cast<Primitive>(i))) return false;
  }
  return true;
}

std::string primitive_table(const Tally& t) {
  std::string text = format("%-9s %10s %18s %15s %8s\n", "primitive", "calls",
                            "correctly rounded", "within one ulp", "beyond");
  for (int i = 0; i < primitive_count; ++i) {
    const PrimitiveTally& p = t.primitives[i];
    // A primitive that was never called gets no row, so a missing row means untested rather than
    // correct.
    if (p.calls == 0) continue;
    text += format("%-9s %10" PRIu64 " %18" PRIu64 " %15" PRIu64 " %8" PRIu64 "\n",
                   primitive_names[i], p.calls, p.correctly_rounded, p.within_one_ulp, p.beyond);
  }
  return text;
}

std::string first_beyond_cases(const Tally& t) {
  std::string text;
  for (int i = 0; i < primitive_count; ++i) {
    const PrimitiveTally& p = t.primitives[i];
    const auto primitive = static_cast<Primitive>(i);
    // The same test as in primitives_within_accuracy, so the cases printed are those that push the
    // verdict outside the accuracy. Change the two together.
    const bool strayed = p.beyond != 0 || (p.within_one_ulp != 0 && !allowed_one_ulp(primitive));
    if (!strayed || !p.has_first_beyond) continue;
    const PrimitiveCase& c = p.first_beyond;
    text += format("\n%s %s first in phase %d, x = %.0f:\n", primitive_names[i],
                   p.beyond != 0 ? "beyond one ulp" : "not correctly rounded", c.phase,
                   static_cast<double>(c.x));
    for (int k = 0; k < c.operand_count; ++k) {
      text += format("  operand %d  %s\n", k + 1, describe(c.operands[k]).c_str());
    }
    text += "  unit       " + c.unit_result + "\n";
    text += "  model      " + c.model_result + "\n";
  }
  return text;
}

// The phases are stored from 0 and printed from 1. The last row sums the counts, but takes the
// maximum of the ulps, since a sum of largest distances would mean nothing.
std::string phase_table(const Tally& t) {
  std::string text = format("%-5s %8s %7s %6s %13s  %s\n", "phase", "values", "differ", "lines",
                            "largest ulps", "first differing pass");
  PhaseTally all;
  for (int i = 0; i < 8; ++i) {
    const PhaseTally& p = t.phases[i];
    all.values += p.values;
    all.values_differ += p.values_differ;
    all.lines_differ += p.lines_differ;
    if (p.largest_ulps > all.largest_ulps) all.largest_ulps = p.largest_ulps;
    std::string first = "-";
    // The first_* fields are read only under this flag; a phase without a difference shows "-".
    if (p.has_first_difference) {
      first = format("x = %.0f, %s: unit \"%s\", model \"%s\"", static_cast<double>(p.first_x),
                     value_names[p.first_value], p.first_unit_text.c_str(),
                     p.first_model_text.c_str());
    }
    text += format("%-5d %8" PRIu64 " %7" PRIu64 " %6" PRIu64 " %13" PRIu64 "  %s\n", i + 1,
                   p.values, p.values_differ, p.lines_differ, p.largest_ulps, first.c_str());
  }
  text += format("%-5s %8" PRIu64 " %7" PRIu64 " %6" PRIu64 " %13" PRIu64 "\n", "all", all.values,
                 all.values_differ, all.lines_differ, all.largest_ulps);
  return text;
}

std::string trap_list(const Tally& t) {
  if (t.trap_count == 0) return "Traps or run-time errors on the unit where the model has none: none.\n";
  std::string text = format("Traps or run-time errors on the unit where the model has none: %" PRIu64
                            " (a pass that traps counts its three values as differing)\n",
                            t.trap_count);
  for (const UnitTrap& trap : t.traps) {
    text += format("  phase %d, x = %.0f: %s\n", trap.phase, static_cast<double>(trap.x),
                   trap.what.c_str());
  }
  // trap_count may exceed the number of traps kept in the list; the heading gives the full count
  // and the dots mark those not listed.
  if (t.trap_count > t.traps.size()) text += "  ...\n";
  return text;
}

std::string verdict_explanation(Verdict v) {
  switch (v) {
    case Verdict::exact:
      return "Every stored value and every printed line is the model's.";
    case Verdict::within_accuracy:
      return "Values differ from the model's correctly rounded run, but every transcendental\n"
             "instruction was within one extended ulp and everything else correctly rounded,\n"
             "which is what a real unit guarantees.";
    case Verdict::outside_accuracy:
      return "The unit computed something that a working x87 unit does not: a result beyond\n"
             "what it is specified to, or a trap the model has none for. This machine's\n"
             "values are not the benchmark's values.";
  }
  return "";
}

}  // namespace

const char* primitive_name(Primitive p) { return primitive_names[static_cast<int>(p)]; }

bool allowed_one_ulp(Primitive p) {
  return p == Primitive::two_to_x || p == Primitive::y_log2_x || p == Primitive::arctangent ||
         p == Primitive::tangent;
}

// Identical bits agree whatever they encode, NaNs included. Otherwise the unit's result passes
// only as the other neighbour of the exact value. If the model rounded up, a step of -1 is within
// one ulp, while +1 lies more than one ulp from the exact value and is beyond. +0 against -0 gives
// step 0, so it is beyond too.
Agreement agreement_of(ExtendedBits unit, ExtendedBits model, std::int8_t model_rounded) {
  if (unit == model) return Agreement::correctly_rounded;
  const model::Kind ku = model::kind_of(unit);
  const model::Kind km = model::kind_of(model);
  const auto is_number = [](model::Kind k) {
    return k == model::Kind::zero || k == model::Kind::denormal || k == model::Kind::normal ||
           k == model::Kind::infinity;
  };
  // NaNs and unsupported encodings have no place in the ordinal order and must be turned away
  // before the subtraction. Infinities stay, being one step past the largest finite value. When
  // the model's result was exact, no other result can be a valid rounding.
  if (!is_number(ku) || !is_number(km) || model_rounded == 0) return Agreement::beyond;
  // The model's result is above the exact value (rounded up): the unit's may be the one
  // below it, and the other way round.
  const __int128 step = model::extended_ordinal(unit) - model::extended_ordinal(model);
  return step == (model_rounded > 0 ? -1 : 1) ? Agreement::within_one_ulp : Agreement::beyond;
}

// The same rule as agreement_of, on the raw bits of doubles. A NaN has an all-ones exponent and a
// nonzero fraction; 0x7FF0000000000000 has a zero fraction, so it is infinity and still gets an
// ordinal.
Agreement agreement_of_doubles(std::uint64_t unit, std::uint64_t model, std::int8_t model_rounded) {
  if (unit == model) return Agreement::correctly_rounded;
  const bool unit_nan = (unit & 0x7FF0000000000000) == 0x7FF0000000000000 &&
                        (unit & 0xFFFFFFFFFFFFF) != 0;
  const bool model_nan = (model & 0x7FF0000000000000) == 0x7FF0000000000000 &&
                         (model & 0xFFFFFFFFFFFFF) != 0;
  if (unit_nan || model_nan || model_rounded == 0) return Agreement::beyond;
  const std::int64_t step = model::double_ordinal(unit) - model::double_ordinal(model);
  return step == (model_rounded > 0 ? -1 : 1) ? Agreement::within_one_ulp : Agreement::beyond;
}

// Failures are tested first, so they outrank everything else. Exact speaks of stored values and
// printed lines, not of intermediate results: an FYL2X result one ulp off that vanishes when
// stored as a double still leaves the verdict exact.
Verdict verdict_of(const Tally& tally) {
  // The software unit is the model's equal by construction: any difference is a fault.
  const bool soft_differs = tally.software_unit && total_values_differ(tally) != 0;
  if (!primitives_within_accuracy(tally) || tally.trap_count != 0 ||
      tally.benchmark_mismatches != 0 || soft_differs) {
    return Verdict::outside_accuracy;
  }
  if (total_values_differ(tally) == 0 && total_lines_differ(tally) == 0) return Verdict::exact;
  return Verdict::within_accuracy;
}

// Differences within the accuracy still count as success; only outside_accuracy gives a nonzero
// status.
int exit_status_of(Verdict verdict) { return verdict == Verdict::outside_accuracy ? 1 : 0; }

// Sign, exponent and significand in hex, then the decimal value. Pi/4 reads
// 0:3FFE:C90FDAA22168C235 (7.85398163397448309616e-1).
std::string describe(ExtendedBits x) {
  return format("%d:%04X:%016" PRIX64 " (%s)", x.negative() ? 1 : 0, x.exponent_field(),
                x.significand, model::decimal_text(x).c_str());
}

// Widening to extended is exact, so the decimal shown is the double's own value; the hex shows the
// bits as given, before a signalling NaN is made quiet.
std::string describe_double(std::uint64_t bits) {
  const model::Result wide = model::load_double(bits);
  return format("double %016" PRIX64 " (%s)", bits, model::decimal_text(wide.value).c_str());
}

std::string report_text(const Tally& tally) {
  const Verdict verdict = verdict_of(tally);
  std::string text;
  // The software unit's report leaves out the primitive table and its cases, though verdict_of
  // still checks those counts.
  if (tally.software_unit) {
    text =
        "Quillmere --verify: this build's software unit, which the benchmark runs on here\n"
        "(integer arithmetic and GNU MPFR, every primitive correctly rounded), against the\n"
        "software model (GNU MPFR; a 64-bit significand, every primitive correctly rounded\n"
        "to nearest). The two must agree in every value.\n";
  } else {
    text =
        "Quillmere --verify: this machine's floating-point unit against a software model\n"
        "(GNU MPFR; a 64-bit significand, every primitive correctly rounded to nearest).\n\n"
        "The eight phases as the benchmark runs them, each x87 result against the model's\n"
        "for the same operands (the transcendental F2XM1, FYL2X, FPATAN and FPTAN are\n"
        "specified to within one ulp, everything else to the correctly rounded result):\n\n";
    text += primitive_table(tally);
    text += first_beyond_cases(tally);
  }
  text += "\nThe phases run on the model, and the unit's stored doubles against its\n"
          "(\"lines\": passes whose printed line differs; ulps of a double):\n\n";
  text += phase_table(tally);
  // Any such mismatch also forces the verdict outside the accuracy, so this paragraph explains a
  // failure that the tables above may not show.
  if (tally.benchmark_mismatches != 0) {
    text += format("\nThe benchmark's own code, run on the same unit, stored %" PRIu64
                   " values that the checked run did not.\n",
                   tally.benchmark_mismatches);
  }
  text += "\n" + trap_list(tally);
  text += "\nVerdict: " + std::string(verdict_name(verdict)) + ".\n" +
          verdict_explanation(verdict) + "\n";
  text += format("verify: %" PRIu64 " of %" PRIu64 " values differ from the model, %" PRIu64
                 " of %" PRIu64 " lines print differently: %s\n",
                 total_values_differ(tally), values_in_run, total_lines_differ(tally),
                 lines_in_run, verdict_name(verdict));
  return text;
}

}  // namespace quillmere::verify
