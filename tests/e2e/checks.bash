# The comparisons of the end-to-end tests that run a program without a terminal and look at
# what it gave: each prints "ok: NAME" or "FAILED: NAME" with both sides, and counts the
# failures in $failures for the script's own last lines.
failures=0

# check NAME EXPECTED ACTUAL
check() {
  if [[ "$2" == "$3" ]]; then
    echo "ok: $1"
  else
    echo "FAILED: $1"
    echo "  expected: $(printf '%q' "$2")"
    echo "  actual:   $(printf '%q' "$3")"
    failures=$((failures + 1))
  fi
}
