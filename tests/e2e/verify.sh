#!/usr/bin/env bash
# quillmere --verify as a person runs it: the check of this machine's unit against the
# model, its report on standard output, the verdict in the last line and the exit status;
# and the usage mistakes. $1: the build directory of quillmere.
set -u
program="$1/quillmere"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/checks.bash"

check_match() {  # name, extended regular expression, text
  if grep -Eq -- "$2" <<< "$3"; then
    echo "ok: $1"
  else
    echo "FAILED: $1: no line matches $2"
    failures=$((failures + 1))
  fi
}

[[ -x "$program" ]] || { echo "FAILED: no program at $program"; exit 1; }

# The check, redirected, with no terminal and no standard input (it takes neither). A real
# unit is within its accuracy: values may differ from the correctly rounded model by the
# last bit of a transcendental instruction, never more.
timeout 110 setsid -w "$program" --verify > "$work/report" 2> "$work/stderr" < /dev/null
status=$?
[[ $status -eq 124 ]] && echo "FAILED: quillmere --verify did not end within 110 s"
check "exit status of the check" 0 "$status"
report=$(cat "$work/report")
last=$(tail -n 1 "$work/report")
check_match "the last line, for scripts" \
  '^verify: [0-9]+ of 1200000 values differ from the model, [0-9]+ of 400000 lines print differently: (exact|within the unit.s accuracy)$' \
  "$last"
check "nothing on standard error without a terminal" "" "$(cat "$work/stderr")"
check_match "the primitive table" '^primitive +calls +correctly rounded +within one ulp +beyond$' "$report"
check_match "every primitive the methods use is counted" '^FPTAN +[0-9]+' "$report"
check_match "the phase table" '^phase +values +differ +lines +largest ulps +first differing pass$' "$report"
check_match "all values compared" '^all +1200000 ' "$report"
# Every x87 result correctly rounded or within one ulp: no primitive shows a beyond count.
beyond=$(awk '/^primitive/ {t = 1; next} t && NF == 0 {t = 0} t {print $NF}' "$work/report" | sort -u)
check "no primitive beyond one ulp" "0" "$beyond"
check_match "no trap" '^Traps or run-time errors on the unit where the model has none: none\.$' "$report"
screen_bytes=$(grep -c $'\e' "$work/report")
check "no terminal control in the report" 0 "$screen_bytes"

# A reader that is gone: the report cannot be written, which is no success. The FIFO's one
# reader opens it and closes it again before the check starts, so the write end it is
# given has no reader left.
mkfifo "$work/pipe"
( exec 3< "$work/pipe" ) &
exec 4> "$work/pipe"
wait $!
timeout 110 setsid -w "$program" --verify >&4 2> "$work/pipe_err" < /dev/null
check "a closed pipe: exit status" 1 "$?"
exec 4>&-
check "a closed pipe: the message" "quillmere: cannot write standard output: Broken pipe" \
  "$(cat "$work/pipe_err")"

# --verify takes no other option, and is a usage mistake with one: status 2.
for other in --window "--picture x.png"; do
  # shellcheck disable=SC2086
  timeout 20 "$program" --verify $other > "$work/out" 2> "$work/err" < /dev/null
  check "--verify $other: usage status" 2 "$?"
  check "--verify $other: says why" 'quillmere: --verify combines with no other option' \
    "$(head -n 1 "$work/err")"
done
timeout 20 "$program" --window --verify > /dev/null 2> "$work/err" < /dev/null
check "--window --verify: usage status" 2 "$?"
timeout 20 "$program" --verify extra > /dev/null 2> "$work/err" < /dev/null
check "--verify extra: usage status" 2 "$?"
check "--verify extra: names the operand" "quillmere: unexpected operand 'extra' (quillmere takes none)" \
  "$(head -n 1 "$work/err")"
# --help wherever it comes answers before anything runs.
timeout 20 "$program" --verify --help > "$work/out" 2> "$work/err" < /dev/null
check "--verify --help: status 0" 0 "$?"
check "--verify --help: the usage" "usage: quillmere" "$(head -n 1 "$work/out" | cut -d' ' -f1-2)"

echo "$failures failed"
[[ $failures -eq 0 ]]
