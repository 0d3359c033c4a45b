#!/usr/bin/env bash
# The software model of --verify computes without the x87 unit, so that it is right even
# where the unit is emulated: its compiled code (verify/model.cpp, verify/model_unit.cpp in
# the verify library) holds no x87 instruction. $1: the build directory of quillmere.
set -u
library="$1/libquillmere_verify.a"
[[ -f "$library" ]] || { echo "FAILED: no library at $library"; exit 1; }
failures=0
# Every x87 mnemonic begins with f and names the unit's stack or state; SSE's do not.
x87='^(f2xm1|fabs|fadd|faddp|fbld|fbstp|fchs|fclex|fcmov|fcom|fcomi|fcomip|fcomp|fcompp|fcos|fdecstp|fdiv|fdivp|fdivr|fdivrp|ffree|fiadd|ficom|fidiv|fild|fimul|fincstp|finit|fist|fistp|fisttp|fisub|fld|fld1|fldcw|fldenv|fldl2e|fldl2t|fldlg2|fldln2|fldpi|fldz|fmul|fmulp|fnclex|fninit|fnop|fnsave|fnstcw|fnstenv|fnstsw|fpatan|fprem|fprem1|fptan|frndint|frstor|fscale|fsin|fsincos|fsqrt|fst|fstp|fsub|fsubp|fsubr|fsubrp|ftst|fucom|fucomi|fucomip|fucomp|fucompp|fwait|fxam|fxch|fxtract|fyl2x|fyl2xp1|wait)[a-z]*$'
for member in model.cpp.o model_unit.cpp.o; do
  code=$(objdump -d --no-show-raw-insn "$library" 2> /dev/null |
         awk -v m="$member" '/^In archive/ {next} /file format/ {p = index($0, m) == 1} p')
  if [[ -z "$code" ]]; then
    echo "FAILED: $member not in $library"
    failures=$((failures + 1))
    continue
  fi
  found=$(awk -F'\t' 'NF >= 2 {split($2, w, " "); print w[1]}' <<< "$code" | grep -E "$x87" | sort -u | tr '\n' ' ')
  if [[ -z "$found" ]]; then
    echo "ok: $member has no x87 instruction"
  else
    echo "FAILED: $member has x87 instructions: $found"
    failures=$((failures + 1))
  fi
done
echo "$failures failed"
[[ $failures -eq 0 ]]
