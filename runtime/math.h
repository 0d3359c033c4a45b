// The math functions and the exact comparison, on the benchmark's unit and its extended
// format (platform::BenchmarkReal: long double on the x87).
//
// Every function runs in math_frame: it saves the caller's settings and installs the
// function's own, sorts each operand into an OperandClass, lets the function's handler
// table answer that class, and then either restores the caller's settings exactly (with
// the exception flags cleared) and returns, or ends the program with run-time error 5
// "Illegal function call" or 6 "Overflow".
//
// These are the inline functions of runtime/math_inline.h on the benchmark's unit, compiled
// once; the benchmark's own calls are the inline ones.
//
// Arguments and results are extended; the caller rounds a result when it stores it. The
// frame and its handler tables are in runtime/math_internal.h, the methods in
// runtime/math_inline.h.
#pragma once

#include "platform/benchmark_unit.h"
#include "runtime/comparison.h"

namespace quillmere {

using platform::BenchmarkReal;

// ---- The functions ----

BenchmarkReal sin(BenchmarkReal x);  // radians
BenchmarkReal cos(BenchmarkReal x);
BenchmarkReal tan(BenchmarkReal x);
BenchmarkReal atan(BenchmarkReal x);  // in [-pi/2, pi/2]
BenchmarkReal log(BenchmarkReal x);   // natural logarithm
BenchmarkReal exp(BenchmarkReal x);
BenchmarkReal pow(BenchmarkReal base, BenchmarkReal exponent);

// Compares a with b exactly (+0 equals -0). A NaN raises invalid operation, which
// program_float_control traps (run-time error 6 "Overflow" through the trap handler);
// under settings that mask invalid operation it ends the program with error 6 directly.
Comparison compare_reals(BenchmarkReal a, BenchmarkReal b);

}  // namespace quillmere
