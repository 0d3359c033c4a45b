# A hostile terminal, as tests/fixtures/fake_terminal.cpp plays one: signals while the
# start waits for the terminal's replies, floods of keys and replies, a reply that comes
# late, keys typed among the replies, a key typed while the program is stopped at its key
# wait, a terminal far larger than any picture. Each row: the terminal, what it does at
# which stage, the exit status, and what the shell finds typed after the program; every
# row also wants the terminal's mode given back and nothing on standard error.
source "$(dirname "$0")/lib.bash"
qm_setup "$1"
fake=$1/tests/fake_terminal
[ -x "$fake" ] || { echo "no program at $fake" >&2; exit 1; }
work=$QM_DIR

# Long values are shown by their length and ends.
shown() { if [ ${#1} -le 120 ]; then echo "$1"; else echo "${1:0:40} ... ${1: -40} (${#1} characters)"; fi; }
expect_equal() { if [ "$2" = "$3" ]; then qm_pass "$1"; else qm_fail "$1: expected [$(shown "$2")], got [$(shown "$3")]"; fi; }

hex() { od -An -tx1 -v | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }
# What a flood of keys (the digits over and over) leaves for the shell: the type-ahead holds
# its first 4,096 bytes, and the terminal's own input queue takes back one less.
flood_held=$(yes 0123456789 | tr -d '\n' | head -c 4095 | hex)

# The extra checks some rows make, on the run's files $out and $report.
still_running_after_the_reply() { grep -qx "alive yes" "$report"; }
picture_as_wide_as_the_encoder_allows() { grep -qaF $'\eP0;1;0q"1;1;3840;' "$out"; }

# name | kind | steps (fake_terminal's --at options) | status | type-ahead (hex) | check
cases=(
  "SIGTERM while the replies are awaited|silent|--at queried:sleep=500,signal=TERM|143||"
  "SIGHUP while the replies are awaited|silent|--at queried:sleep=500,signal=HUP|129||"
  "SIGINT while the replies are awaited|silent|--at queried:sleep=500,signal=INT|130||"
  "SIGQUIT while the replies are awaited|silent|--at queried:sleep=500,signal=QUIT|131||"
  "5,000 bytes typed during the run, then a key|text|--at started:flood=5000 --at waiting:type=k|0|$flood_held|"
  "a 10 MB reply, then a key|text|--at queried:reply-flood=10000000 --at waiting:type=k|0|6b|"
  "a reply after the time limit, at the key wait|sixel|--at queried:hold --at waiting:answer,sleep=1000,alive,type=k|0|6b|still_running_after_the_reply"
  "keys between the replies|sixel|--at queried:type=ab,answer=1,type=\\e[A,answer=1,type=xy --at waiting:type=k|0|61 62 1b 5b 41 78 79 6b|"
  "a key typed while stopped at the key wait|text|--at waiting:signal=TSTP,stopped,type=k,signal=CONT|0|6b|"
  "a key typed right after the continue|text|--at waiting:signal=TSTP,stopped,signal=CONT,type=k|0|6b|"
  "a sixel terminal of 7680x4320 pixels|sixel-huge||0|6b 6b|picture_as_wide_as_the_encoder_allows"
)

number=0
for row in "${cases[@]}"; do
  IFS='|' read -r name kind steps status typed check <<< "$row"
  number=$((number + 1))
  out="$work/$number.out"
  report="$work/$number.report"
  err="$work/$number.err"
  actual=0
  # shellcheck disable=SC2086  # the steps are separate options
  "$fake" $steps --report "$report" --limit 60 "$kind" "$out" "$work/$number.png" -- \
    bash -c 'exec "$0" "$@" 2> "'"$err"'"' "$QM_BIN" --picture "$work/$number.png" ||
    actual=$?
  expect_equal "$name: exit status" "$status" "$actual"
  expect_equal "$name: the terminal's mode given back" "mode given-back" \
    "$(grep '^mode' "$report" 2> /dev/null)"
  if [ "$kind" = sixel-huge ]; then
    # The default keys, one every half second from the result on: one or more.
    given=$(sed -n 's/^typeahead //p' "$report" 2> /dev/null)
    if [[ $given =~ ^6b( 6b)*$ ]]; then qm_pass "$name: keys given back"; else qm_fail "$name: keys given back: [$given]"; fi
  else
    expect_equal "$name: what the shell reads next" "$typed" \
      "$(sed -n 's/^typeahead //p' "$report" 2> /dev/null)"
  fi
  expect_equal "$name: nothing on standard error" "" "$(cat "$err" 2> /dev/null)"
  if [ -n "$check" ]; then
    qm_expect "$name: $check" "$check"
  fi
done

qm_finish
