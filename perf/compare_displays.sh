#!/usr/bin/env bash
# This machine's displays compared, as README's "Comparing machines" shows them: ROUNDS
# rounds, each one run in a terminal (tmux, which shows characters), one in a window (on a
# virtual X server, started from that terminal), one hidden (--display hidden, where the build has it) and one with
# standard output redirected to a file, in turn, so that a change in the machine's load
# falls on every display alike. Each run appends its record to OUT/runs.jsonl; then
# quillmere-report writes the table by display and work to OUT/table.txt and its chart to
# OUT/chart.png.
#
#   taskset -c 12-14 perf/compare_displays.sh build 7 /tmp/compare
#
# Pin it to cores that nothing else uses: the terminal, the X server and the program then
# share them alone. Every wait is bounded (120 s a run) and says what it waited for.
set -euo pipefail
build=$(cd "$1" && pwd)
rounds=$2
out=$3
mkdir -p "$out"
records="$out/runs.jsonl"
: > "$records"
program="$build/quillmere"
report="$build/tools/quillmere-report"
for tool in tmux Xvfb xdotool; do
  command -v "$tool" > /dev/null || { echo "compare_displays: needs $tool" >&2; exit 1; }
done
hidden=no
"$program" --help | grep -q -- 'hidden' && hidden=yes

work=$(mktemp -d "${TMPDIR:-/tmp}/quillmere-compare.XXXXXX")
socket="quillmere-compare-$$"
xvfb_pid=
cleanup() {
  tmux -L "$socket" kill-server 2> /dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$work/display" 2> "$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 600); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "compare_displays: no X display within 60 s" >&2; exit 1; }
x_display=":$(head -n 1 "$work/display")"

# Waits (at most 120 s) until the records file has $1 lines: the run has shown its Result.
wait_for_records() {
  for _ in $(seq 1200); do
    [ "$(wc -l < "$records")" -ge "$1" ] && return 0
    sleep 0.1
  done
  echo "compare_displays: no record $1 within 120 s" >&2
  exit 1
}

# Waits (at most 120 s) until the run in the terminal has ended, and its session with it.
wait_for_session_end() {
  for _ in $(seq 1200); do
    tmux -L "$socket" has-session 2> /dev/null || return 0
    sleep 0.1
  done
  echo "compare_displays: the run in the terminal did not end within 120 s" >&2
  exit 1
}

lines=0
for round in $(seq "$rounds"); do
  # A terminal: the run shows its Result, and a key ends it.
  tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 \
    "$(printf '%q ' "$program" --record "$records")"
  wait_for_records $((lines += 1))
  tmux -L "$socket" send-keys x
  wait_for_session_end

  # A window, started from a terminal as a person starts it (with standard output
  # redirected it would write the items as text instead), ended by a key sent to it.
  tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 \
    "$(printf '%q ' env DISPLAY="$x_display" "$program" --window --record "$records")"
  wait_for_records $((lines += 1))
  window=$(DISPLAY=$x_display timeout 30 xdotool search --name '^Quillmere$' | head -n 1)
  DISPLAY=$x_display timeout 30 xdotool key --window "$window" x
  wait_for_session_end

  if [ "$hidden" = yes ]; then
    timeout 120 setsid -w "$program" --display hidden --record "$records" > /dev/null 2>&1 < /dev/null
    wait_for_records $((lines += 1))
  fi

  timeout 120 setsid -w "$program" --record "$records" > /dev/null 2>&1 < /dev/null
  wait_for_records $((lines += 1))
  echo "round $round of $rounds done"
done

"$report" --by display,work --picture "$out/chart.png" "$records" | tee "$out/table.txt"
echo "hidden display: $hidden; load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
