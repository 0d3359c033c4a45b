#!/usr/bin/env python3
"""How the expected values of tests/model_test.cpp were derived, independently of the model.

Exact values come from Python's rational arithmetic (fractions.Fraction); the transcendental
ones from mpmath at 400 bits. Each is rounded here to the extended format (64-bit
significand, to nearest with ties to even, denormals on the 2^-16445 grid), or to double or
single, by integer arithmetic on the exact rational. The script prints the C++ table rows;
run it with python3 (mpmath installed) and paste them in.
"""
from fractions import Fraction as F
import mpmath

mpmath.mp.prec = 400

def exact(x):
    """An mpmath number (or int/Fraction) as an exact Fraction."""
    if isinstance(x, (int, F)):
        return F(x)
    sign, man, exp, _ = mpmath.mpf(x)._mpf_  # man_exp drops the sign
    v = F(man) * (F(2) ** exp) if exp >= 0 else F(man, 2 ** -exp)
    return -v if sign else v

def round_to_grid(x, precision, min_exponent):
    """x rounded to `precision` bits, not below 2^min_exponent units; (value, direction)."""
    if x == 0:
        return F(0), 0
    sign = -1 if x < 0 else 1
    a = abs(x)
    e = a.numerator.bit_length() - a.denominator.bit_length()
    if F(2) ** e > a:
        e -= 1
    unit_exp = max(e - precision + 1, min_exponent)
    unit = F(2) ** unit_exp
    q, r = divmod(a, unit)
    q = int(q)
    if r * 2 > unit or (r * 2 == unit and q % 2 == 1):
        q += 1
    v = sign * q * unit
    return v, (0 if v == x else (1 if v > x else -1))

def extended(x):
    """Exact Fraction -> (sign_exponent, significand) of its extended rounding, direction."""
    v, d = round_to_grid(x, 64, -16445)
    if v == 0:
        return (0x8000 if x < 0 else 0, 0), d
    sign = 0x8000 if v < 0 else 0
    a = abs(v)
    if a >= F(2) ** 16384:
        return (sign | 0x7FFF, 1 << 63), d
    e = a.numerator.bit_length() - a.denominator.bit_length()
    if F(2) ** e > a:
        e -= 1
    if e < -16382:  # denormal
        return (sign, int(a / F(2) ** -16445)), d
    return (sign | (e + 16383), int(a / F(2) ** (e - 63))), d

def bits(x):
    (se, sig), d = extended(x)
    return f"X(0x{se:04X}, 0x{sig:016X})", d

def value_of(se, sig):
    field = se & 0x7FFF
    v = F(sig) * F(2) ** ((field if field else 1) - 16383 - 63)
    return -v if se & 0x8000 else v

def row(name, args, result, negative_zero=False):
    text, d = bits(result)
    if negative_zero:
        text = "X(0x8000, 0x0000000000000000)"
    rounded = {-1: "Rounded::down", 0: "Rounded::exact", 1: "Rounded::up"}[d]
    print(f'    {{"{name}", {{{", ".join(bits(a)[0] for a in args)}}}, {text}, {rounded}}},')

quarter_pi = value_of(0x3FFE, 0xC90FDAA22168C235)
ln2 = value_of(0x3FFE, 0xB17217F7D1CF79AC)
two = F(2)

def rounded(x):
    """The extended value nearest x (an exact Fraction): what an argument holds."""
    return value_of(*extended(x)[0])

def mp(x):
    return mpmath.mpf(x.numerator) / x.denominator

def exact_rows():
    print("// exact arithmetic and rounding rows")
    tiny = two ** -16382  # the smallest normal
    one_ulp = two ** -63  # of values in [1, 2)
    for a, b in [(F(1), two ** -64), (1 + one_ulp, two ** -64), (F(1), 3 * two ** -65),
                 (F(50000), F(11837123, 2 ** 24)), (tiny, -tiny / 2), (two ** -16445, two ** -16445),
                 (F(5), F(-5)), (F(3, 10), F(7, 10))]:
        a, b = rounded(a), rounded(b)
        row("add", [a, b], a + b)
    for a, b in [(F(1), two ** -65), (F(100000), F(1, 3)), (tiny, two ** -16445)]:
        a, b = rounded(a), rounded(b)
        row("subtract", [a, b], a - b)
    for a, b in [(1 + one_ulp, 1 + one_ulp), (tiny, F(1, 2)), (tiny, F(3, 4) + two ** -64),
                 (F(50000), F(50000)), (rounded(F(1, 3)), F(3))]:
        a, b = rounded(a), rounded(b)
        row("multiply", [a, b], a * b)
    for a, b in [(F(1), F(3)), (F(2), F(3)), (F(1), rounded(1 + one_ulp)), (tiny, F(3)),
                 (F(10), F(4))]:
        a, b = rounded(a), rounded(b)
        row("divide", [a, b], a / b)
    for a, b in [(F(1), quarter_pi), (F(100000), quarter_pi), (two ** 31, quarter_pi),
                 (F(2), quarter_pi), (F(-7), F(2))]:
        q = int(a / b)  # truncated toward zero
        row(f"fprem q={abs(q) % 8}", [a, b], a - q * b)
    for a in [F(5, 2), F(7, 2), F(-5, 2), F(1, 2), F(3, 2), F(-3, 10), two ** 62 + F(1, 2),
              F(1410, 1000)]:
        a = rounded(a)
        n = int(a)  # toward zero, then to nearest even
        frac = a - n
        if abs(frac) * 2 > 1 or (abs(frac) * 2 == 1 and n % 2 != 0):
            n += 1 if a > 0 else -1
        row("frndint", [a], F(n), negative_zero=(n == 0 and a < 0))
    for a, n in [(F(3, 2), F(3)), (F(1), F(-16445)), (F(1), F(-16446)), (F(3, 2), F(-16446)),
                 (F(1), F(16383)), (F(3), F(29, 10)), (F(3), F(-29, 10))]:
        t = int(n)
        row("fscale", [a, n], a * two ** t)

exact_rows()
print("// transcendental rows")

for t in [F(1, 2), F(1, 4), two ** -20, F(123456, 10 ** 6), F(-1, 2), F(3, 10)]:
    t = rounded(t)
    row("f2xm1", [t], exact(mpmath.power(2, mp(t)) - 1))
for y, x in [(ln2, F(3)), (ln2, F(50000)), (ln2, F(709)), (F(2), F(709)), (F(1), F(3, 4)),
             (F(1, 2), F(10)), (ln2, F(100001))]:
    v = mpmath.mpf(y.numerator) / y.denominator * mpmath.log(mpmath.mpf(x.numerator) / x.denominator, 2)
    row("fyl2x", [y, x], exact(v))
for y, x in [(F(1, 2), F(1)), (F(1), F(1)), (F(1), F(3)), (F(1), F(50000)), (F(-1), F(-1)),
             (F(7, 8), F(1))]:
    v = mpmath.atan2(mpmath.mpf(y.numerator) / y.denominator, mpmath.mpf(x.numerator) / x.denominator)
    row("fpatan", [y, x], exact(v))
for t in [F(1, 2), F(1, 1000), two ** -30, F(7853981, 10 ** 7), 2 * quarter_pi - 1, quarter_pi]:
    t = rounded(t)
    row("fptan", [t], exact(mpmath.tan(mp(t))))
for t in [F(2), F(3), F(1, 2), F(50000 ** 2 + 1), two ** -16445, two ** -16444 * 3]:
    row("fsqrt", [t], exact(mpmath.sqrt(mpmath.mpf(t.numerator) / t.denominator)))
row("fldln2", [], exact(mpmath.log(2)))
row("fldl2e", [], exact(1 / mpmath.log(2)))
