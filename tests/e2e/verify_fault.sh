#!/usr/bin/env bash
# The check sees a unit that computes wrongly: a test build of the program whose unit side
# is altered on purpose (QUILLMERE_VERIFY_FAULTS, compiled only into tests/), one
# transcendental result two ulps off and one addition rounded to 53 bits. The report names
# each primitive with its phase, pass and values, the verdict is `outside`, the status 1.
# $1: the build directory of quillmere.
set -u
program="$1/tests/quillmere_verify_faults"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/checks.bash"

[[ -x "$program" ]] || { echo "FAILED: no program at $program"; exit 1; }

# FYL2X, the first call of phase 2's pass at x = 2039 (log x, for value_b): two ulps up,
# which takes log x + r across a rounding boundary of the double (derived with exact
# fractions from the generator's sequence: value_b becomes 7.803759287137871, not ...87).
# FADD, the second call of phase 5's pass at x = 123 (cos's sum of squares): to 53 bits.
# FMUL, phase 3's one multiplication at x = 10 (x * x, for value_c), made 2^16000: a trap on
# the unit where the model has none, below.
QUILLMERE_VERIFY_FAULTS="FYL2X:2:2039:1:ulp2,FADD:5:123:2:round53,FMUL:3:10:1:huge" \
  timeout 110 setsid -w "$program" --verify > "$work/report" 2> /dev/null < /dev/null
status=$?
[[ $status -eq 124 ]] && echo "FAILED: the check did not end within 110 s"
check "exit status" 1 "$status"
check "the verdict in the last line" "outside the unit's accuracy" \
  "$(tail -n 1 "$work/report" | sed 's/.*: //')"

# The first case of each primitive: its phase and pass, the operand, both results.
fyl2x=$(grep -A4 '^FYL2X beyond one ulp first' "$work/report")
check "FYL2X named with its phase and pass" "FYL2X beyond one ulp first in phase 2, x = 2039:" \
  "$(head -n 1 <<< "$fyl2x")"
check "FYL2X's operands: ln 2 and 2039" \
  "$(printf '%s\n' '  operand 1  0:3FFE:B17217F7D1CF79AC (6.93147180559945309429e-01)' \
                   '  operand 2  0:4009:FEE0000000000000 (2.03900000000000000000e+03)')" \
  "$(sed -n 2,3p <<< "$fyl2x")"
# The fault adds 2 to the unit's result, which the model's correctly rounded one equals.
unit_sig=$(sed -n 4p <<< "$fyl2x" | sed -E 's/.*:([0-9A-F]{16}) .*/\1/')
model_sig=$(sed -n 5p <<< "$fyl2x" | sed -E 's/.*:([0-9A-F]{16}) .*/\1/')
check "FYL2X's unit result is the model's plus two ulps" \
  "$(printf '%016X' $((0x$model_sig + 2)))" "$unit_sig"
fadd=$(grep '^FADD .* first in phase' "$work/report")
check "FADD named as not correctly rounded, with its phase and pass" \
  "FADD beyond one ulp first in phase 5, x = 123:" "$fadd"
check "no other primitive strays" "3" "$(grep -c ' first in phase ' "$work/report")"

# The stored value that the fault changed, in the phase table, and the benchmark's own code
# (which has no fault switch) disagreeing with the checked run there.
check "phase 2's first differing pass" \
  '2       150000       1      1             1  x = 2039, value_b: unit " 7.803759287137871", model " 7.80375928713787"' \
  "$(grep '^2 ' "$work/report")"
check "the benchmark's own code against the checked run" \
  "The benchmark's own code, run on the same unit, stored 1 values that the checked run did not." \
  "$(grep "^The benchmark's own code" "$work/report")"

# The trap: its store into a double traps (overflow is unmasked). It is named with its pass
# and operand, that pass's three values count as differing, and the check goes on with the
# generator where the model's run has it: nothing else in phase 3 differs.
check "the trap named with its pass and operand" \
  "  phase 3, x = 10: overflow trap at FST m64, operand 0:7E7F:8000000000000000 (3.01946933723922757953e+4816)" \
  "$(grep '^  phase 3, x = 10: ' "$work/report")"
check "the trapped pass's values, and no others, differ in phase 3" \
  "3       150000       3      1             0  x = 10, value_a: unit \"(trapped)\", model \" 20.41884207725525\"" \
  "$(grep '^3 ' "$work/report")"

echo "$failures failed"
[[ $failures -eq 0 ]]
