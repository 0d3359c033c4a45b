#!/usr/bin/env bash
# The software unit on another processor and on this one: the aarch64 build's unit tests
# under user-mode emulation, then its whole benchmark run with standard output redirected,
# and the native software-unit build's run; both runs must print exactly the phase lines
# that the model of the unit computes (tests/fixtures/model_lines).
#
#   tests/cross/check.sh AARCH64_BUILD SOFTWARE_BUILD MODEL_LINES_PROGRAM
set -uo pipefail
cross=$1
software=$2
model_lines=$3
emulator=(qemu-aarch64 -L /usr/aarch64-linux-gnu)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# The unit tests, in as many shards at once as there are cores, but for those that end in a
# child process (death tests) or talk to a terminal or a display thread: under the emulator
# those wait without end for what the host's kernel would give them. The whole run's values
# are compared below, once, as printed lines.
left_out='-*WholeRun*:*Death*:AskTerminal.*:TerminalDisplay.*:VideoHandOver.*'
shards=$(nproc)
for ((shard = 0; shard < shards; shard++)); do
  GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard \
    timeout 300 "${emulator[@]}" "$cross/tests/quillmere_tests" --gtest_brief=1 \
    --gtest_filter="$left_out" >"$work/unit.$shard.txt" 2>&1 &
done
failed=0
for ((shard = 0; shard < shards; shard++)); do
  wait -n || failed=1
done
passed=$(cat "$work"/unit.*.txt | sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\./\1/p' | paste -sd+ | bc)
if [ "$failed" -ne 0 ]; then
  cat "$work"/unit.*.txt | grep -v '^\[  PASSED' | head -50
  fail "the unit tests on aarch64"
fi
echo "ok: aarch64: $passed unit tests passed under the emulator"

"$model_lines" >"$work/model.txt" </dev/null || fail "model_lines"
[ "$(wc -l <"$work/model.txt")" -ge 400000 ] || fail "the model printed $(wc -l <"$work/model.txt") lines"

# A redirected run: the banner (3 lines), the phase lines, the result.
check_run() {  # check_run NAME COMMAND...
  local name=$1 out="$work/$1.txt" status=0
  shift
  timeout 300 "$@" >"$out" 2>"$work/$name.err" </dev/null || status=$?
  [ "$status" -eq 0 ] || fail "$name: exit status $status: $(head -c 500 "$work/$name.err")"
  sed '1,3d;$d' "$out" | cmp -s - "$work/model.txt" ||
    fail "$name: the phase lines are not the model's: $(sed '1,3d;$d' "$out" | diff - "$work/model.txt" | head -5)"
  echo "ok: $name: every phase line is the model's; $(tail -1 "$out" | tr -d '\r')"
}
check_run aarch64 "${emulator[@]}" "$cross/quillmere"
check_run software "$software/quillmere"

"${emulator[@]}" "$cross/quillmere" --version | grep -qx 'unit: software, correctly rounded' ||
  fail "aarch64 --version names no software unit"
echo "ok: aarch64 --version: unit: software, correctly rounded"

# The check on a software-unit build: the software unit against the model, which must agree
# in every value (natively: under the emulator it would take minutes).
verify_out=$("$software/quillmere" --verify 2>/dev/null) || fail "software --verify: status $?"
grep -q "this build's software unit" <<< "$verify_out" || fail "software --verify names no software unit"
last=$(tail -n 1 <<< "$verify_out")
[ "$last" = "verify: 0 of 1200000 values differ from the model, 0 of 400000 lines print differently: exact" ] ||
  fail "software --verify: $last"
echo "ok: software --verify: $last"
