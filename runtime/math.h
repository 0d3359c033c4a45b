// The math functions and the exact comparison, on the x87 unit's extended format.
//
// Every function runs in math_frame: it saves the caller's settings and installs the
// function's own, sorts each operand into an OperandClass, lets the function's handler
// table answer that class, and then either restores the caller's settings exactly (with
// the exception flags cleared) and returns, or ends the program with run-time error 5
// "Illegal function call" or 6 "Overflow".
//
// These are the functions on the x87 unit, whose extended format long double is; the
// benchmark's own calls are the inline ones of runtime/math_inline.h, on its unit.
//
// Arguments and results are extended; the caller rounds a result when it stores it. The
// frame and its handler tables are in runtime/math_internal.h, the methods in
// runtime/math_inline.h.
#pragma once

#include "runtime/comparison.h"

#if QUILLMERE_HAS_X87
namespace quillmere {

// ---- The functions ----

long double sin(long double x);  // radians
long double cos(long double x);
long double tan(long double x);
long double atan(long double x);  // in [-pi/2, pi/2]
long double log(long double x);   // natural logarithm
long double exp(long double x);
long double pow(long double base, long double exponent);

// Compares a with b exactly (+0 equals -0). A NaN raises invalid operation, which
// program_float_control traps (run-time error 6 "Overflow" through the trap handler);
// under settings that mask invalid operation it ends the program with error 6 directly.
Comparison compare_reals(long double a, long double b);

}  // namespace quillmere
#endif
