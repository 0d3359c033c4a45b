#!/usr/bin/env bash
# quillmere-numtext as a person uses it: bit patterns in, quoted number texts out; a
# malformed line is named on standard error, the rest still converted, the status non-zero;
# faults of input and output. And every installed program answers --help.
# $1: the build directory of quillmere.
set -u
tool="$1/tools/quillmere-numtext"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/checks.bash"

[[ -x "$tool" ]] || { echo "FAILED: no program at $tool"; exit 1; }
# Each run given 120 s at most (timeout's status 124 then fails its check).
run_tool() { timeout 120 "$tool" "$@"; }

# Good lines only: a double, a single, upper and lower case, blanks around, a CR line end.
printf '%s\n' 3FF8000000000000 s3dcccccd ' bff0000000000000 ' 7FEFFFFFFFFFFFFF \
  FFF8000000000000 s7F800000 0000000000000001 $'4044200000000000\r' \
  > "$work/good.in"
run_tool < "$work/good.in" > "$work/good.out" 2> "$work/good.err"
check "good lines exit 0" 0 "$?"
check "good lines texts" \
  "$(printf '%s\n' '" 1.5"' '" .1"' '"-1"' '" 1.797693134862316D+308"' '"-1.#IND"' \
     '" 1.#INF"' '" 4.940656458412465D-324"' '" 40.25"')" \
  "$(cat "$work/good.out")"
check "good lines say nothing on stderr" "" "$(cat "$work/good.err")"

# A malformed line in the middle: reported with number and content, the rest converted.
printf '%s\n' 3FF0000000000000 3FF00000000000 'hello world' s12345 s3F800000 '' \
  > "$work/mixed.in"
run_tool < "$work/mixed.in" > "$work/mixed.out" 2> "$work/mixed.err"
status=$?
check "malformed lines exit non-zero" 1 "$status"
check "the good lines are still converted" "$(printf '%s\n' '" 1"' '" 1"')" "$(cat "$work/mixed.out")"
check "line 2 named with its content" 1 "$(grep -c 'line 2: "3FF00000000000"' "$work/mixed.err")"
check "line 3 named with its content" 1 "$(grep -c 'line 3: "hello world"' "$work/mixed.err")"
check "line 4 named with its content" 1 "$(grep -c 'line 4: "s12345"' "$work/mixed.err")"
check "an empty line is malformed" 1 "$(grep -c 'line 6: ""' "$work/mixed.err")"
check "one message a malformed line" 4 "$(wc -l < "$work/mixed.err")"

# A control byte in a malformed line does not reach the terminal raw.
printf '\033[2J\n' | run_tool > /dev/null 2> "$work/escape.err"
check "control bytes are escaped" 1 "$(grep -c 'line 1: "\\x1B\[2J"' "$work/escape.err")"

# Faults of the input and the output: each a message on standard error and status 1.
run_tool < / > /dev/null 2> "$work/read.err"
check "unreadable input: status 1" 1 "$?"
check "unreadable input: the message" "quillmere-numtext: cannot read standard input: Is a directory" \
  "$(cat "$work/read.err")"
echo 3FF0000000000000 | run_tool > /dev/full 2> "$work/full.err"
check "output that cannot be written: status 1" 1 "$?"
check "output that cannot be written: the message" \
  "quillmere-numtext: cannot write the output: No space left on device" "$(cat "$work/full.err")"

# Lines up to 4,096 bytes are looked at whole (blanks around a pattern are allowed); a
# longer one is reported with its first 64 bytes, and the lines after it still converted.
# Output and messages in one file keep their order.
{
  printf '%4080s3FF8000000000000\n' ''
  printf '%4081s3FF8000000000000\n' ''
  head -c 100000 /dev/zero | tr '\0' A
  printf '\ns3F800000\n'
} | run_tool > "$work/long.out" 2>&1
check "long lines: status 1" 1 "$?"
check "long lines: in order, the long ones named" \
  "$(printf '%s\n' '" 1.5"' \
     "quillmere-numtext: line 2: \"$(printf '%64s' '')...\" is longer than 4096 bytes" \
     "quillmere-numtext: line 3: \"$(printf 'A%.0s' $(seq 64))...\" is longer than 4096 bytes" \
     '" 1"')" \
  "$(cat "$work/long.out")"

# --help is an answer on standard output; any other argument a usage error.
for program in quillmere tools/quillmere-numtext tools/quillmere-fontsheet; do
  timeout 120 "$1/$program" --help < /dev/null > "$work/help.out" 2> "$work/help.err"
  check "$program --help: status 0" 0 "$?"
  check "$program --help: the usage on standard output" 1 "$(grep -c '^usage: ' "$work/help.out")"
  check "$program --help: nothing on standard error" "" "$(cat "$work/help.err")"
done
run_tool --no-such-option < /dev/null > /dev/null 2> "$work/usage.err"
check "an argument gives usage status" 2 "$?"
check "the usage on standard error" 1 "$(grep -c '^usage: ' "$work/usage.err")"

if (( failures > 0 )); then
  echo "$failures failed"
  exit 1
fi
echo "all numtext checks passed"
