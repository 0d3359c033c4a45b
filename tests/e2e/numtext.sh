#!/usr/bin/env bash
# quillmere-numtext as a person uses it: bit patterns in, quoted number texts out; a
# malformed line is named on standard error, the rest still converted, the status non-zero.
# $1: the build directory of quillmere.
set -u
tool="$1/tools/quillmere-numtext"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

check() {  # name, expected, actual
  if [[ "$2" == "$3" ]]; then
    echo "ok: $1"
  else
    echo "FAILED: $1"
    echo "  expected: $(printf '%q' "$2")"
    echo "  actual:   $(printf '%q' "$3")"
    failures=$((failures + 1))
  fi
}

[[ -x "$tool" ]] || { echo "FAILED: no program at $tool"; exit 1; }

# Good lines only: a double, a single, upper and lower case, blanks around, a CR line end.
printf '%s\n' 3FF8000000000000 s3dcccccd ' bff0000000000000 ' 7FEFFFFFFFFFFFFF \
  FFF8000000000000 s7F800000 0000000000000001 $'4044200000000000\r' \
  > "$work/good.in"
"$tool" < "$work/good.in" > "$work/good.out" 2> "$work/good.err"
check "good lines exit 0" 0 "$?"
check "good lines texts" \
  "$(printf '%s\n' '" 1.5"' '" .1"' '"-1"' '" 1.797693134862316D+308"' '"-1.#IND"' \
     '" 1.#INF"' '" 4.940656458412465D-324"' '" 40.25"')" \
  "$(cat "$work/good.out")"
check "good lines say nothing on stderr" "" "$(cat "$work/good.err")"

# A malformed line in the middle: reported with number and content, the rest converted.
printf '%s\n' 3FF0000000000000 3FF00000000000 'hello world' s12345 s3F800000 '' \
  > "$work/mixed.in"
"$tool" < "$work/mixed.in" > "$work/mixed.out" 2> "$work/mixed.err"
status=$?
check "malformed lines exit non-zero" 1 "$status"
check "the good lines are still converted" "$(printf '%s\n' '" 1"' '" 1"')" "$(cat "$work/mixed.out")"
check "line 2 named with its content" 1 "$(grep -c 'line 2: "3FF00000000000"' "$work/mixed.err")"
check "line 3 named with its content" 1 "$(grep -c 'line 3: "hello world"' "$work/mixed.err")"
check "line 4 named with its content" 1 "$(grep -c 'line 4: "s12345"' "$work/mixed.err")"
check "an empty line is malformed" 1 "$(grep -c 'line 6: ""' "$work/mixed.err")"
check "one message a malformed line" 4 "$(wc -l < "$work/mixed.err")"

# A control byte in a malformed line does not reach the terminal raw.
printf '\033[2J\n' | "$tool" > /dev/null 2> "$work/escape.err"
check "control bytes are escaped" 1 "$(grep -c 'line 1: "\\x1B\[2J"' "$work/escape.err")"

# An argument is a usage error.
"$tool" --help < /dev/null > /dev/null 2>&1
check "an argument gives usage status" 2 "$?"

if (( failures > 0 )); then
  echo "$failures failed"
  exit 1
fi
echo "all numtext checks passed"
