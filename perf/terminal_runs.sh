#!/usr/bin/env bash
# terminal_runs.sh RUNS BASE_PROGRAM NEW_PROGRAM: RUNS runs of each, interleaved, in one
# private tmux 80x25 terminal, each with --record; prints the total_seconds of each run and
# the medians.
set -u
runs=$1; base=$(realpath "$2"); new=$(realpath "$3")
work=$(mktemp -d)
sock=terminal-runs-$$
trap 'tmux -L "$sock" kill-server 2>/dev/null; rm -rf "$work"' EXIT
printf 'set -g status off\nset -g default-terminal "xterm-256color"\n' > "$work/tmux.conf"
tmux -L "$sock" -f "$work/tmux.conf" new-session -d -s r -x 80 -y 25 \
  "env TERM=xterm-256color PS1='$ ' bash --norc --noprofile"
sleep 0.3
run() {  # run PROGRAM RECORD
  rm -f "$work/rc"
  tmux -L "$sock" send-keys -t r "clear; $1 --record $2; echo \$? > $work/rc" Enter
  local i line=""
  for ((i = 0; i < 600; i++)); do
    line=$(tmux -L "$sock" capture-pane -p -t r | grep -o 'Result: *[-.0-9D+E]*' | head -1)
    [ -n "$line" ] && break
    sleep 0.1
  done
  sleep 0.2
  tmux -L "$sock" send-keys -t r q
  for ((i = 0; i < 100; i++)); do [ -s "$work/rc" ] && break; sleep 0.1; done
}
for ((k = 0; k < runs; k++)); do
  run "$base" "$work/base.jsonl"
  run "$new" "$work/new.jsonl"
done
for which in base new; do
  jq -r .total_seconds "$work/$which.jsonl" | tr '\n' ' '
  echo " <- $which; median $(jq -r .total_seconds "$work/$which.jsonl" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')"
done
