#!/usr/bin/env bash
# The whole benchmark with standard output in a file and no terminal at all: the file holds
# the banner, the 400,000 phase lines and the result as text with CR LF line ends, and the
# program ends at once with status 0; --picture writes the final screen. Then a run across
# midnight: its result is the true elapsed time, not a negative one.
set -uo pipefail
bin="$1/quillmere"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out="$work/out.txt"

fail() { echo "FAIL: $*" >&2; exit 1; }

# Each run is given 120 s at most: timeout's status 124 says it did not end.
status=0
timeout 120 setsid -w "$bin" --picture "$work/final.png" >"$out" 2>"$work/err.txt" </dev/null ||
  status=$?
[ "$status" -ne 124 ] || fail "the run did not end within 120 s"
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$work/err.txt")"
[ ! -s "$work/err.txt" ] || fail "standard error: $(cat "$work/err.txt")"

# Every line ends in CR LF, the last one included.
[ "$(tail -c 2 "$out" | od -An -c | tr -d ' ')" = '\r\n' ] || fail "no CR LF at the end"
bare=$(grep -c -v $'\r$' "$out")
[ "$bare" -eq 0 ] || fail "$bare lines end without CR"

tr -d '\r' <"$out" >"$work/lines.txt"
lines="$work/lines.txt"

[ "$(sed -n 1p "$lines")" = "Quillmere" ] || fail "banner line 1: $(sed -n 1p "$lines")"
for n in 2 3; do  # a credit line and a notice line, one row each
  banner_line=$(sed -n ${n}p "$lines")
  [ -n "$banner_line" ] && [ ${#banner_line} -le 80 ] || fail "banner line $n: '$banner_line'"
done

# The picture: a PNG of 640x200 pixels, one bit each.
[ "$(head -c 8 "$work/final.png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] ||
  fail "the picture is no PNG"
[ "$(od -An -tx1 -j 16 -N 9 "$work/final.png" | tr -d ' ')" = 00000280000000c801 ] ||
  fail "the picture is not 640x200 with one bit a pixel"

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
two_row_lines=${layout#ok }
[ "$(grep -c '^ $' "$lines")" -gt 400 ] || fail "phase 2 shows too few two-row lines"
[ "$(grep -c '^    $' "$lines")" -gt 0 ] || fail "no phase 1 line took two rows"

# Phase 2 begins with atan 1 + r and r (log 1 is 0), and x = 709 gives 709 squared.
grep -q '^ 1.49094567497505[0-9]* \+ \.5334240198135376 ' "$lines" || fail "first phase 2 line"
[ "$(awk '$3 == "502681"' "$lines" | wc -l)" -eq 1 ] || fail "709 squared"

last=$(tail -n 1 "$lines")
[[ "$last" =~ ^Result:\ \ [0-9]*\.?[0-9]+\ $ ]] || fail "last line: '$last'"
echo "ok: $items phase lines, $two_row_lines of them on two rows; $last"

# Across midnight. The clock is the local time of day, so a time zone whose offset puts the
# local time at 23:59:59.9 now starts the run a moment before midnight and ends it after.
for ((tries = 0; ; tries++)); do
  ((tries < 3000)) || fail "no start in the last tenth of a second within 3000 tries"
  t0=$(date +%s%N)
  fraction=$((10#${t0: -9}))
  ((fraction >= 900000000 && fraction < 940000000)) && break
  sleep 0.01
done
offset=$(((${t0:0:-9} + 1) % 86400))  # local = UTC - offset: 23:59:59 in this second
zone=$(printf 'QMT+%02d:%02d:%02d' $((offset / 3600)) $((offset / 60 % 60)) $((offset % 60)))
status=0
TZ=$zone timeout 120 setsid -w "$bin" >"$work/midnight.txt" 2>"$work/err.txt" </dev/null ||
  status=$?
t1=$(date +%s%N)
[ "$status" -ne 124 ] || fail "across midnight: the run did not end within 120 s"
[ "$status" -eq 0 ] || fail "across midnight: exit status $status: $(cat "$work/err.txt")"
last=$(tail -n 1 "$work/midnight.txt" | tr -d '\r')
[[ "$last" =~ ^Result:\ \ ([0-9]*\.?[0-9]+)\ $ ]] || fail "across midnight: '$last'"
result=${BASH_REMATCH[1]}
# The readings are hundredths of a second in single precision, a step of 1/128 s near
# midnight, so the result may exceed the true time by up to 0.02 s. The run's first reading
# came at most (t1 - t0) - (result - 0.02 s) after t0: surely before midnight, 1e9 - fraction
# ns after t0, if that is less (a slow start may miss midnight; the run still counts).
slack=20000000
awk -v r="$result" -v d="$((t1 - t0))" -v s="$slack" 'BEGIN { exit !(r > 0 && r * 1e9 <= d + s) }' ||
  fail "across midnight: a result of $result s in a run of $((t1 - t0)) ns"
crossed=$(awk -v d="$((t1 - t0))" -v r="$result" -v s="$slack" -v m="$((1000000000 - fraction))" \
  'BEGIN { print (d - r * 1e9 + s < m) ? "across midnight" : "not surely across midnight" }')
echo "ok: $last ($crossed)"
