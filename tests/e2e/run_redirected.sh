#!/usr/bin/env bash
# The whole benchmark with standard output in a file and no terminal at all: the file holds
# the banner, the 400,000 phase lines and the result as text with CR LF line ends, and the
# program ends at once with status 0.
set -uo pipefail
bin="$1/quillmere"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out="$work/out.txt"

fail() { echo "FAIL: $*" >&2; exit 1; }

status=0
setsid -w "$bin" >"$out" 2>"$work/err.txt" </dev/null || status=$?
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$work/err.txt")"
[ ! -s "$work/err.txt" ] || fail "standard error: $(cat "$work/err.txt")"

# Every line ends in CR LF, the last one included.
[ "$(tail -c 2 "$out" | od -An -c | tr -d ' ')" = '\r\n' ] || fail "no CR LF at the end"
bare=$(grep -c -v $'\r$' "$out")
[ "$bare" -eq 0 ] || fail "$bare lines end without CR"

tr -d '\r' <"$out" >"$work/lines.txt"
lines="$work/lines.txt"

[ "$(sed -n 1p "$lines")" = "Quillmere" ] || fail "banner line 1: $(sed -n 1p "$lines")"

# Phase 1, x = 1: sin 1, cos 1 and tan 1 in zones 1, 3 and 5, then the four closing blanks.
item_gap="         "  # the trailing blank of an item, then blanks up to the next zone
expected=" .8414709848078965 ${item_gap} .5403023058681398 ${item_gap} 1.557407724654902     "
[ "$(sed -n 4p "$lines")" = "$expected" ] || fail "first phase line: '$(sed -n 4p "$lines")'"

# One line of three numbers per pass: 8 phases of 50,000.
items=$(awk 'NR > 3 && NF == 3' "$lines" | wc -l)
[ "$items" -eq 400000 ] || fail "$items lines of three numbers, not 400000"

# The layout of every line, rebuilt from its three numbers by the print rules: 80 columns,
# 14-column zones that a comma reaches only with a whole zone left, an item that does not
# fit in the rest of its row starts the next. The closing text is four blanks in phase 1 and
# one blank after; a 16-digit value with a three-digit exponent fills columns 57-80, so in
# phase 2 exp x from x = 231 on pushes the closing blank onto a row of its own.
layout=$(awk '
  function place(item) {
    if (length(item) > 80 - (col - 1) && col > 1) { rows[++n] = ""; col = 1 }
    rows[n] = rows[n] item; col += length(item)
  }
  function comma(  used, blanks) {
    used = col - 1; blanks = 14 - used % 14
    if (80 - used >= blanks + 14) place(sprintf("%" blanks "s", ""))
    else { rows[++n] = ""; col = 1 }
  }
  function item_of(field) { return (field ~ /^-/ ? "" : " ") field " " }
  NR <= 3 { next }
  pending > 0 {
    if ($0 != rows[n - pending + 1]) { print "row " NR ": [" $0 "] not [" rows[n - pending + 1] "]"; exit }
    pending--; next
  }
  NF == 3 {
    lines++
    n = 1; rows[1] = ""; col = 1
    place(item_of($1)); comma(); place(item_of($2)); comma(); place(item_of($3))
    place(lines <= 50000 ? "    " : " ")
    if ($0 != rows[1]) { print "row " NR ": [" $0 "] not [" rows[1] "]"; exit }
    if (n > 1) two_rows++
    pending = n - 1
  }
  END { if (lines == 400000) print "ok " two_rows + 0 }' "$lines")
[[ "$layout" == ok* ]] || fail "layout: $layout"
[ "$(grep -c '^ $' "$lines")" -gt 400 ] || fail "phase 2 shows too few two-row lines"
[ "$(grep -c '^    $' "$lines")" -gt 0 ] || fail "no phase 1 line took two rows"
two_row_lines=${layout#ok }
[ "$(grep -c '^ $' "$lines")" -gt 400 ] || fail "phase 2 shows too few two-row lines"
[ "$(grep -c '^    $' "$lines")" -gt 0 ] || fail "no phase 1 line took two rows"

# Phase 2 begins with atan 1 + r and r (log 1 is 0), and x = 709 gives 709 squared.
grep -q '^ 1.49094567497505[0-9]* \+ \.5334240198135376 ' "$lines" || fail "first phase 2 line"
[ "$(awk '$3 == "502681"' "$lines" | wc -l)" -eq 1 ] || fail "709 squared"

last=$(tail -n 1 "$lines")
[[ "$last" =~ ^Result:\ \ [0-9]*\.?[0-9]+\ $ ]] || fail "last line: '$last'"
echo "ok: $items phase lines, $two_row_lines of them on two rows; $last"
