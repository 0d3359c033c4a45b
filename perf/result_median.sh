#!/usr/bin/env bash
# The benchmark's own figures, as a person gets them: each PROGRAM (a built quillmere) run
# RUNS times in a real terminal (tmux, 80x25) and RUNS times with standard output
# redirected to a file, the programs and the two ways interleaved round by round so that
# all see the same machine. Each run appends its record (--record); the figures are the
# records' total_seconds (the eight phases, in nanoseconds of the monotonic clock) and
# the Result the screen showed.
#
#   perf/result_median.sh [-n RUNS] PROGRAM [PROGRAM...]
#
# Prints each run's total_seconds and, for each program and way, the median of
# total_seconds and of the Result; with two programs, the second's median as a change from
# the first's (a before/after pair). RUNS is 7 by default. Measure on quiet cores:
#
#   taskset -c 12-14 perf/result_median.sh build-a/quillmere build-b/quillmere
#
# Needs tmux and jq. Ends only the tmux server it started. Status 1 when a run did not
# end with its record, 2 for a usage mistake.
set -uo pipefail

runs=7
usage() {
  echo "usage: $0 [-n RUNS] PROGRAM [PROGRAM...]" >&2
  exit 2
}
if [ "${1:-}" = "-n" ]; then
  [[ "${2:-}" =~ ^[1-9][0-9]*$ ]] || usage
  runs=$2
  shift 2
fi
[ $# -ge 1 ] || usage
programs=()
for program in "$@"; do
  [ -x "$program" ] || { echo "$0: no program at $program" >&2; exit 2; }
  programs+=("$(realpath "$program")")
done
for tool in tmux jq; do
  command -v "$tool" > /dev/null || { echo "$0: needs $tool" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/result-median.XXXXXX")
socket="result-median-$$-0"
trap 'tmux -L "$socket" kill-server 2> /dev/null; rm -rf "$work"' EXIT
terminal_runs=0
printf '%s\n' 'set -g status off' 'set -g history-limit 0' > "$work/tmux.conf"

fail() {
  echo "$0: $1" >&2
  exit 1
}

# The lines of FILE so far: its records.
records_in() { if [ -f "$1" ]; then wc -l < "$1"; else echo 0; fi; }

# One run in the terminal: the program in a fresh 80x25 window, a key once the record is
# written (the program writes it as the Result appears, then waits for the key).
terminal_run() {  # program, record file, its lines before the run
  local program=$1 record=$2 i
  rm -f "$work/status"
  # A server of its own for each run: the last one, told to end, may still be ending, and
  # a new session on its socket would end with it.
  tmux -L "$socket" kill-server 2> /dev/null
  terminal_runs=$((terminal_runs + 1))
  socket="result-median-$$-$terminal_runs"
  tmux -L "$socket" -f "$work/tmux.conf" new-session -d -s run -x 80 -y 25 \
    "TERM=tmux-256color '$program' --record '$record'; echo \$? > '$work/status'; sleep 60" ||
    fail "no tmux session for $program"
  local lines_before=$3
  for ((i = 0; i < 1200; i++)); do  # 120 s at most
    [ "$(records_in "$record")" -gt "$lines_before" ] && break
    sleep 0.1
  done
  [ "$(records_in "$record")" -gt "$lines_before" ] ||
    fail "$program in the terminal: no record within 120 s"
  tmux -L "$socket" send-keys -t run x
  for ((i = 0; i < 300; i++)); do  # 30 s at most
    [ -s "$work/status" ] && break
    sleep 0.1
  done
  [ "$(cat "$work/status" 2> /dev/null)" = 0 ] ||
    fail "$program in the terminal: status '$(cat "$work/status" 2> /dev/null)' after the key"
}

# One run with standard output a file and no terminal at all.
redirected_run() {  # program, record file
  timeout 120 setsid -w "$1" --record "$2" < /dev/null > "$work/out.txt" 2> "$work/err.txt" ||
    fail "$1 redirected: status $? ($(head -c 200 "$work/err.txt"))"
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for ((round = 1; round <= runs; round++)); do
  for p in "${!programs[@]}"; do
    for way in terminal redirected; do
      record="$work/$p.$way.jsonl"
      lines=$(records_in "$record")
      if [ "$way" = terminal ]; then
        terminal_run "${programs[$p]}" "$record" "$lines"
      else
        redirected_run "${programs[$p]}" "$record"
      fi
      [ "$(records_in "$record")" -gt "$lines" ] || fail "${programs[$p]} $way: no record"
    done
  done
done

declare -A medians
for p in "${!programs[@]}"; do
  echo "${programs[$p]}"
  for way in terminal redirected; do
    mapfile -t seconds < <(jq -r '.total_seconds' "$work/$p.$way.jsonl")
    mapfile -t results < <(jq -r '.result' "$work/$p.$way.jsonl")
    medians[$p.$way]=$(median "${seconds[@]}")
    printf '  %-10s total_seconds %s  median %s; Result median %s\n' "$way" "${seconds[*]}" \
      "${medians[$p.$way]}" "$(median "${results[@]}")"
  done
done
if [ "${#programs[@]}" -eq 2 ]; then
  for way in terminal redirected; do
    awk -v a="${medians[0.$way]}" -v b="${medians[1.$way]}" -v w="$way" \
      'BEGIN { printf "%s: the second median is %+.1f%% of the first\n", w, (b - a) / a * 100 }'
  done
fi
