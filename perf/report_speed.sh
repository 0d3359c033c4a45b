#!/usr/bin/env bash
# quillmere-report on many records: COUNT lines made by repeating the test fixture's records
# (schema 2, about 550 bytes a line), then the table and the chart of them, timed three times
# with /usr/bin/time (seconds and peak memory).
#
#   taskset -c 13 perf/report_speed.sh build 100000
set -euo pipefail
build=$(cd "$1" && pwd)
count=$2
fixture="$(cd "$(dirname "$0")/../tests/data/report" && pwd)/three_displays.jsonl"
work=$(mktemp -d "${TMPDIR:-/tmp}/quillmere-report-speed.XXXXXX")
trap 'rm -rf "$work"' EXIT
for _ in $(seq $(((count + 7) / 8))); do cat "$fixture"; done | head -n "$count" > "$work/runs.jsonl"
echo "$count records, $(stat -c %s "$work/runs.jsonl") bytes"
for _ in 1 2 3; do
  /usr/bin/time -f "%e s, %M KB" "$build/tools/quillmere-report" --picture "$work/chart.png" \
    "$work/runs.jsonl" > /dev/null
done
