# Which terminals get pictures, on a test terminal that answers the queries as a chosen
# kind of terminal would (tests/fixtures/fake_terminal.cpp), 80x25 cells of 10x20 pixels:
# one that answers nothing and one that answers without sixel get characters, and pictures
# asked for there end the program before the run with its own message; one that answers as
# xterm does gets pictures, unless characters are asked for, when nothing is asked at all;
# one that answers as kitty does gets the kitty protocol's images; whatever a terminal
# answers (kitty's attributes with an empty parameter, mlterm's status reply) is taken as
# a reply and never left for the shell.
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

# run NAME KIND OPTIONS...: the program on the test terminal (outside any multiplexer,
# unless the caller's environment says otherwise), typing a key once the picture is written
# at the key wait; sets status, out (what it wrote), err, and typeahead (what the program
# left for the next reader: only the keys typed).
run() {
  local name=$1 kind=$2
  shift 2
  out="$work/$name.out"
  err="$work/$name.err"
  typeahead="$work/$name.typeahead"
  status=0
  TERM=${TERM_FOR_RUN:-xterm-256color} TMUX=${TMUX_FOR_RUN:-} STY= \
    "$fake" "$kind" "$out" "$work/$name.png" -- bash -c '
      "$0" "$@" 2> "'"$err"'"
      status=$?
      stty -icanon min 0 time 2
      dd bs=4096 count=1 of="'"$typeahead"'" 2> /dev/null
      exit $status' "$program" --picture "$work/$name.png" "$@" ||
    status=$?
}
only_keys() { [ -z "$(tr -d k < "$typeahead")" ]; }

has() { grep -qaF -- "$2" "$1"; }
lacks() { ! has "$@"; }
images() { grep -oaF $'\eP0;1;0q' "$1" | wc -l; }

queries=$'\e_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\e\\\e[14t\e[16t\e[?2;1;0S\e[c'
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

# A termination request while the start waits for a terminal that answers nothing: the
# terminal's mode is given back all the same.
status=0
"$fake" silent "$work/asking.out" /nonexistent -- bash -c '
  stty -g > "$0.before"
  "$1" 2> /dev/null &
  sleep 0.5
  kill -TERM $!
  wait $!
  echo $? > "$0.status"
  stty -g > "$0.after"' "$work/asking" "$program" || status=$?
expect_equal "terminated while asking: exit status" 143 "$(cat "$work/asking.status")"
expect_equal "terminated while asking: terminal mode as before" "$(cat "$work/asking.before")" \
  "$(cat "$work/asking.after")"

run sixel-auto sixel --record "$work/sixel.jsonl"
expect_equal "sixel: exit status" 0 "$status"
expect_equal "sixel: the record's protocol" sixel "$(jq -r .protocol "$work/sixel.jsonl")"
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

# xterm -b 30: the window's pixels include the border, the largest picture is the text
# area; the picture is placed on cells of 10x20, as without the border.
run sixel-border sixel-border
expect_equal "sixel, a 30-pixel border: exit status" 0 "$status"
expect "sixel, a 30-pixel border: the whole picture on cells of 10x20, at 3,9" \
  has "$out" $'\e[3;9H\eP0;1;0q"1;1;640;420#'

# mlterm answers the largest-picture query with a status: a reply, not keys.
run mlterm-auto mlterm
expect_equal "mlterm: exit status" 0 "$status"
expect "mlterm: pictures sent" test "$(images "$out")" -gt 0
expect "mlterm: nothing but the keys typed left for the shell" only_keys

# kitty: its attributes reply ends the wait; the picture goes as the kitty protocol's images,
# deleted on the way out.
kitty_images() { grep -oaF $'\e_Ga=T,f=100,q=2,C=1,i=' "$1" | wc -l; }
run kitty-auto kitty --record "$work/kitty.jsonl"
expect_equal "kitty: exit status" 0 "$status"
expect "kitty: images sent" test "$(kitty_images "$out")" -gt 0
expect_equal "kitty: no sixel image" 0 "$(images "$out")"
expect "kitty: no result as characters" lacks "$out" "Result: "
expect "kitty: the first image is the whole picture in whole cells, at 2,9" \
  has "$out" $'\e[2;9H\e_Ga=T,f=100,q=2,C=1,i=1000,m=1;'
expect "kitty: the images deleted before the screen is left" \
  has "$out" $'\e_Ga=d,d=A,q=2\e\\\x18\e[0m\e[?1049l'
expect "kitty: nothing but the keys typed left for the shell" only_keys
expect_equal "kitty: the record's protocol" '"pictures" "kitty"' \
  "$(jq -r '"\"" + .display + "\" \"" + .protocol + "\""' "$work/kitty.jsonl" 2> /dev/null)"
run kitty-text kitty --display text
expect "kitty, --display text: nothing asked" lacks "$out" $'\e_G'

# Inside tmux or screen, the graphics query is never sent: the multiplexer would take it for
# a window title.
TMUX_FOR_RUN=/tmp/tmux-0/default,1,0 run kitty-tmux kitty
expect "kitty under TMUX: no graphics query" lacks "$out" $'\e_G'
expect_equal "kitty under TMUX: no picture" 0 "$(kitty_images "$out")"
TERM_FOR_RUN=screen.xterm-256color run kitty-screen kitty
expect "kitty with TERM=screen...: no graphics query" lacks "$out" $'\e_G'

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
