# Which terminals get pictures, on a test terminal that answers the queries as a chosen
# kind of terminal would (tests/fixtures/fake_terminal.cpp), 80x25 cells of 10x20 pixels:
# one that answers nothing and one that answers without sixel get characters, and pictures
# asked for there end the program before the run with its own message; one that answers as
# xterm does gets pictures, unless characters are asked for, when nothing is asked at all.
set -u
export LC_ALL=C.UTF-8

bin_dir=$1
program=${QUILLMERE_E2E_PROGRAM:-$bin_dir/quillmere}
fake=$bin_dir/tests/fake_terminal
passed=0
failed=0
pass() { passed=$((passed + 1)); echo "ok: $1"; }
fail() { failed=$((failed + 1)); echo "FAILED: $1"; }
expect_equal() { if [ "$2" = "$3" ]; then pass "$1"; else fail "$1: expected [$2], got [$3]"; fi; }
expect() { local what=$1; shift; if "$@"; then pass "$what"; else fail "$what"; fi; }

for file in "$program" "$fake"; do
  [ -x "$file" ] || { echo "no program at $file" >&2; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/quillmere-choice.XXXXXX")
trap 'rm -rf "$work"' EXIT

# run NAME KIND OPTIONS...: the program on the test terminal, typing a key once the
# picture is written at the key wait; sets status, out (what it wrote) and err.
run() {
  local name=$1 kind=$2
  shift 2
  out="$work/$name.out"
  err="$work/$name.err"
  status=0
  "$fake" "$kind" "$out" "$work/$name.png" -- \
    bash -c 'exec "$0" "$@" 2> "'"$err"'"' "$program" --picture "$work/$name.png" "$@" ||
    status=$?
}

has() { grep -qaF -- "$2" "$1"; }
lacks() { ! has "$@"; }
images() { grep -oaF $'\eP0;1;0q' "$1" | wc -l; }

queries=$'\e[14t\e[?2;1;0S\e[c'
for kind in silent text; do
  run "$kind-auto" "$kind"
  expect_equal "$kind: exit status" 0 "$status"
  expect "$kind: the queries were sent" has "$out" "$queries"
  expect_equal "$kind: no picture sent" 0 "$(images "$out")"
  expect "$kind: the result as characters" has "$out" "Result: "
  expect_equal "$kind: nothing on standard error" "" "$(cat "$err")"

  run "$kind-pictures" "$kind" --display pictures
  expect_equal "$kind, --display pictures: exit status" 1 "$status"
  expect_equal "$kind, --display pictures: the message" \
    "quillmere: this terminal cannot show pictures" "$(cat "$err")"
  expect "$kind, --display pictures: no screen taken" lacks "$out" $'\e[?1049h'
  expect "$kind, --display pictures: no run" test ! -e "$work/$kind-pictures.png"
done

run sixel-auto sixel
expect_equal "sixel: exit status" 0 "$status"
expect "sixel: pictures sent" test "$(images "$out")" -gt 0
expect "sixel: no result as characters" lacks "$out" "Result: "
expect "sixel: the first image is the whole picture, 640x420 at 3,9" \
  has "$out" $'\e[3;9H\eP0;1;0q"1;1;640;420#'

# xterm's default 6x13 font: 480x325, too small for 640x400.
run sixel-small-auto sixel-small
expect_equal "sixel, text area 480x325: exit status" 0 "$status"
expect_equal "sixel, text area 480x325: no picture sent" 0 "$(images "$out")"
expect "sixel, text area 480x325: the result as characters" has "$out" "Result: "
run sixel-small-pictures sixel-small --display pictures
expect_equal "sixel, text area 480x325, --display pictures: exit status" 1 "$status"

run sixel-pictures sixel --display=pictures
expect_equal "sixel, --display=pictures: exit status" 0 "$status"
expect "sixel, --display=pictures: pictures sent" test "$(images "$out")" -gt 0

run sixel-text sixel --display text
expect_equal "sixel, --display text: exit status" 0 "$status"
expect "sixel, --display text: nothing asked" lacks "$out" $'\e[c'
expect_equal "sixel, --display text: no picture sent" 0 "$(images "$out")"
expect "sixel, --display text: the result as characters" has "$out" "Result: "

# tmux (3.3, Debian 12's) answers the device attributes query itself, without sixel, and
# passes no pictures through.
if command -v tmux > /dev/null; then
  socket="quillmere-choice-$$"
  tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 \
    "'$program' --display pictures 2> '$work/tmux.err'; echo \$? > '$work/tmux.status'"
  for _ in $(seq 300); do [ -e "$work/tmux.status" ] && break; sleep 0.1; done
  tmux -L "$socket" kill-server 2> /dev/null
  expect_equal "tmux, --display pictures: exit status" 1 "$(cat "$work/tmux.status" 2> /dev/null)"
  expect_equal "tmux, --display pictures: the message" \
    "quillmere: this terminal cannot show pictures" "$(cat "$work/tmux.err" 2> /dev/null)"
else
  fail "this test needs tmux (build.sh installs it)"
fi

# GNU screen answers for itself too, on the test terminal that would show pictures.
if command -v screen > /dev/null; then
  status=0
  TERM=xterm "$fake" sixel "$work/screen.out" /nonexistent -- screen -D -m bash -c \
    "'$program' --display pictures 2> '$work/screen.err'; echo \$? > '$work/screen.status'" ||
    status=$?
  expect_equal "screen: ended" 0 "$status"
  expect_equal "screen, --display pictures: exit status" 1 "$(cat "$work/screen.status" 2> /dev/null)"
  expect_equal "screen, --display pictures: the message" \
    "quillmere: this terminal cannot show pictures" "$(cat "$work/screen.err" 2> /dev/null)"
else
  fail "this test needs screen (build.sh installs it)"
fi

# No terminal at all.
status=0
setsid -w "$program" --display pictures < /dev/null > "$work/none.out" 2> "$work/none.err" ||
  status=$?
expect_equal "no terminal, --display pictures: exit status" 1 "$status"
expect_equal "no terminal, --display pictures: the message" \
  "quillmere: this terminal cannot show pictures" "$(cat "$work/none.err")"
expect_equal "no terminal, --display pictures: no run" "" "$(cat "$work/none.out")"

status=0
"$program" --display sideways < /dev/null > "$work/bad.out" 2> "$work/bad.err" || status=$?
expect_equal "--display sideways: exit status" 2 "$status"
expect "--display sideways: the message" grep -q "^quillmere: --display needs auto, text, pictures, window or hidden" "$work/bad.err"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
