#!/usr/bin/env bash
# The figures of README's "Measured figures", each measured the way the README names:
# the Google Benchmark programs of BUILD_DIR/perf, each benchmark pinned to one core (the
# first this script may use), medians of 5 repetitions; then the benchmark's own result
# (perf/result_median.sh) and the time of --verify.
#
#   perf/figures.sh BUILD_DIR
#
# Run it on cores that nothing else uses, e.g. `taskset -c 12-14 perf/figures.sh build`;
# it takes about three minutes. Prints one line per figure.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
command -v jq > /dev/null || { echo "$0: needs jq" >&2; exit 1; }
core=$(taskset -pc $$ | sed 's/.*: *//; s/[-,].*//')
work=$(mktemp -d "${TMPDIR:-/tmp}/figures.XXXXXX")
trap 'rm -rf "$work"' EXIT

# bench PROGRAM FILTER: the medians of the benchmarks FILTER selects, as "name value unit",
# or "name counter=value" for a benchmark's own counters.
bench() {
  taskset -c "$core" "$build/perf/$1" --benchmark_filter="$2" --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_out="$work/out.json" \
    --benchmark_out_format=json > /dev/null 2>&1
  jq -r '.benchmarks[] | select(.aggregate_name == "median") |
         "\(.run_name) \(.real_time * 1000 | round / 1000) \(.time_unit)" +
         ([to_entries[] | select(.key | test("_ms$|_over_")) | " \(.key)=\(.value * 1000 | round / 1000)"] | join(""))' \
    "$work/out.json"
}

echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg); core $core"
bench perf_number_text_perf 'BM_WorkloadMix$|BM_RunValues$'
bench perf_screen_perf 'BM_PhaseLineItems/path:0$|BM_PhaseLineToOutput$|BM_InMemoryRun'
bench perf_values_perf 'BM_values_only_run$|BM_values_floor$|BM_values_run_over_floor'
"$here/result_median.sh" -n 7 "$build/quillmere"
start=$(date +%s.%N)
taskset -c "$core" "$build/quillmere" --verify > "$work/verify.txt"
echo "--verify: $(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f s", e - s }'); $(tail -n 1 "$work/verify.txt")"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
