#!/usr/bin/env bash
# display_seconds.sh [-n RUNS] PROGRAM [ARGS...]
# The record's total_seconds of whole runs shown in two ways, interleaved so that both see
# the same machine: in a real terminal (a private tmux server, 80x25, a key after each
# Result) and with --display hidden (no terminal, standard output a file). Prints every
# run's total_seconds and the median of each way, and the load average before and after.
# For README's figures, under the shared measurement lock and the measurement cores:
#   taskset -c 12-14 perf/display_seconds.sh -n 7 build/quillmere
# Needs tmux and jq. Ends only the tmux server it started.
set -u
runs=7
if [ "${1:-}" = "-n" ]; then runs=$2; shift 2; fi
[ $# -ge 1 ] || { echo "usage: $0 [-n RUNS] PROGRAM [ARGS...]" >&2; exit 2; }
program=$(realpath "$1"); shift
args=("$@")
work=$(mktemp -d)
socket=display-seconds-$$
trap 'tmux -L "$socket" kill-server 2> /dev/null; rm -rf "$work"' EXIT
printf 'set -g status off\n' > "$work/tmux.conf"
tmux -L "$socket" -f "$work/tmux.conf" new-session -d -s m -x 80 -y 25 "bash --norc --noprofile"
sleep 0.3

# The last line's total_seconds of a record file, waiting at most 60 s for it.
last_total() {
  local i
  for ((i = 0; i < 600; i++)); do
    [ -s "$1" ] && { jq -r .total_seconds "$1" | tail -n 1; return; }
    sleep 0.1
  done
  echo "no record in $1" >&2
  exit 1
}

terminal_run() {
  rm -f "$work/terminal.jsonl" "$work/done"
  tmux -L "$socket" send-keys -t m \
    "clear; '$program' ${args[*]:-} --record '$work/terminal.jsonl'; touch '$work/done'" Enter
  local total i
  total=$(last_total "$work/terminal.jsonl")
  tmux -L "$socket" send-keys -t m q
  for ((i = 0; i < 100; i++)); do [ -e "$work/done" ] && break; sleep 0.1; done
  echo "$total"
}

hidden_run() {
  rm -f "$work/hidden.jsonl"
  setsid -w "$program" "${args[@]}" --display hidden --record "$work/hidden.jsonl" \
    < /dev/null > /dev/null 2>&1
  last_total "$work/hidden.jsonl"
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
terminal=() hidden=()
for ((k = 0; k < runs; k++)); do
  terminal+=("$(terminal_run)")
  hidden+=("$(hidden_run)")
done
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"
echo "terminal 80x25:   ${terminal[*]}  median $(median "${terminal[@]}")"
echo "--display hidden: ${hidden[*]}  median $(median "${hidden[@]}")"
