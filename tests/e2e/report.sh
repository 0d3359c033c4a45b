#!/usr/bin/env bash
# quillmere-report as a person uses it, installed as the package installs it: the records
# of real runs of the installed quillmere compared as a table; the fixture records of both
# schemas as a table, as JSON and as a chart; bad lines, files that cannot be read, no
# records, output that cannot be written, and usage mistakes, each with its status.
# $1: the build directory of quillmere.
set -u
build="$1"
data="$(cd "$(dirname "$0")/../data/report" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/quillmere-report.XXXXXX")"
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/checks.bash"
command -v jq > /dev/null || { echo "these tests need jq" >&2; exit 1; }

# Installed into a directory of its own, as `cmake --install` puts it under a prefix.
timeout 120 cmake --install "$build" --prefix "$work/usr" > "$work/install.log" 2>&1 ||
  { cat "$work/install.log"; echo "FAILED: cmake --install"; exit 1; }
tool="$work/usr/bin/quillmere-report"
[[ -x "$tool" ]] || { echo "FAILED: no program at $tool"; exit 1; }
check "the man page is installed" yes "$([[ -f "$work/usr/share/man/man1/quillmere-report.1.gz" ]] && echo yes)"
# Each run given 120 s at most (timeout's status 124 then fails its check).
report() { timeout 120 "$tool" "$@"; }

# The installed benchmark's own records: a series of two hidden runs and one run redirected
# to a file, in one file. The report puts them in two groups, named by the fields in which
# they differ, the faster first.
timeout 120 setsid -w "$work/usr/bin/quillmere" --display hidden --runs 2 --record "$work/runs.jsonl" \
  > /dev/null 2> "$work/series.err" < /dev/null
check "real runs: the series' summary" "quillmere: 2 runs:" "$(cut -d' ' -f1-3 "$work/series.err")"
timeout 120 setsid -w "$work/usr/bin/quillmere" --record "$work/runs.jsonl" > /dev/null 2>&1 < /dev/null
report "$work/runs.jsonl" > "$work/real.out" 2> "$work/real.err"
check "real runs: status 0" 0 "$?"
check "real runs: nothing on standard error" "" "$(cat "$work/real.err")"
check "real runs: three runs in two groups" "3 runs in 2 groups;" \
  "$(head -n 1 "$work/real.out" | cut -d' ' -f1-5)"
check "real runs: the groups named by work and display" "work display runs" \
  "$(grep -m 1 '  runs  ' "$work/real.out" | awk '{ print $1, $2, $3 }')"
check "real runs: the two groups" "screen hidden 2|text none 1" \
  "$(tail -n 2 "$work/real.out" | awk '{ print $1, $2, $3 }' | sort | paste -sd '|')"
check "real runs: the faster first" yes \
  "$(tail -n 2 "$work/real.out" | awk 'NR == 1 { first = $4 } NR == 2 { print (first <= $4 ? "yes" : "no") }')"
median=$(jq -s 'map(select(.display == "hidden") | .total_seconds) | add / 2' "$work/runs.jsonl")
shown=$(grep ' hidden ' "$work/real.out" | awk '{ print $4 }')
check "real runs: the series' median ($shown), the mean of its two totals ($median) to 4 decimals" yes \
  "$(awk -v a="$median" -v b="$shown" 'BEGIN { d = a - b; print (d < 0 ? -d : d) <= 0.00005001 ? "yes" : "no" }')"

# Records of both schemas, a bad line among them: the table of every good line, the bad
# one named with its file and line, status 1.
report --by display "$data/three_displays.jsonl" "$data/mixed.jsonl" > "$work/table.out" 2> "$work/table.err"
check "a bad line: status 1" 1 "$?"
check "a bad line: named with its file and line" \
  "quillmere-report: $data/mixed.jsonl:3: not JSON" "$(cat "$work/table.err")"
check "a bad line: the rest in the table, fastest first" \
  "$(printf '%s\n' \
     '12 runs in 3 groups; seconds: total_seconds, and the median of each phase (p1-p8)' \
     'display  runs  median     MAD     min     max      p1      p2      p3      p4      p5      p6      p7      p8' \
     'hidden      5  0.1480  0.0050  0.1000  0.1530  0.0160  0.0180  0.0160  0.0170  0.0200  0.0200  0.0210  0.0210' \
     'text        4  0.1605  0.0010  0.1500  0.1620  0.0180  0.0195  0.0190  0.0195  0.0205  0.0210  0.0210  0.0215' \
     'window      3  0.1750  0.0040  0.1710  0.1900  0.0200  0.0210  0.0200  0.0200  0.0230  0.0240  0.0230  0.0240')" \
  "$(cat "$work/table.out")"

# Standard input as -, the same table as JSON, and the chart.
report --json --picture "$work/chart.png" - < "$data/three_displays.jsonl" > "$work/json.out" 2> "$work/json.err"
check "--json --picture: status 0" 0 "$?"
check "--json --picture: nothing on standard error" "" "$(cat "$work/json.err")"
check "--json: three groups, fastest first, every figure" "3 true true" \
  "$(jq -r '[(.groups | length), ([.groups[].median] == ([.groups[].median] | sort)),
             all(.groups[]; (.phase_medians | length) == 8 and .min <= .median and .median <= .max)]
            | map(tostring) | join(" ")' "$work/json.out")"
check "--json: the groups' displays" "hidden text window" \
  "$(jq -r '[.groups[].fields.display] | join(" ")' "$work/json.out")"
check "--picture: a 640x200 two-colour PNG" "PNG image data, 640 x 200, 1-bit grayscale, non-interlaced" \
  "$(file -b "$work/chart.png")"

# No records at all, a file that cannot be read, output that cannot be written: status 1,
# each said on standard error.
printf '\n  \n' > "$work/empty.jsonl"
report "$work/empty.jsonl" > "$work/none.out" 2> "$work/none.err"
check "no records: status 1" 1 "$?"
check "no records: said on standard error" "quillmere-report: no records to compare" "$(cat "$work/none.err")"
check "no records: no table" "" "$(cat "$work/none.out")"
report "$work/missing.jsonl" "$data/three_displays.jsonl" > "$work/missing.out" 2> "$work/missing.err"
check "a missing file: status 1" 1 "$?"
check "a missing file: its reason" \
  "quillmere-report: cannot read $work/missing.jsonl: No such file or directory" "$(cat "$work/missing.err")"
check "a missing file: the other file's table" "8 runs in 3 groups;" "$(head -n 1 "$work/missing.out" | cut -d' ' -f1-5)"
report "$data/three_displays.jsonl" > /dev/full 2> "$work/full.err"
check "output that cannot be written: status 1" 1 "$?"
check "output that cannot be written: the reason" \
  "quillmere-report: cannot write the output: No space left on device" "$(cat "$work/full.err")"
report --picture "$work/no/such/dir/chart.png" "$data/three_displays.jsonl" > /dev/null 2> "$work/picture.err"
check "a picture that cannot be written: status 1" 1 "$?"
check "a picture that cannot be written: the reason" \
  "quillmere-report: picture not written: cannot open $work/no/such/dir/chart.png: No such file or directory" \
  "$(cat "$work/picture.err")"

# Usage mistakes: status 2, the mistake and the usage on standard error, nothing else.
for case in "no record file named (- for standard input)|" \
            "--by: no record has a field 'cpy'|--by cpy $data/three_displays.jsonl" \
            "unknown option '--bogus'|--bogus $data/three_displays.jsonl"; do
  mistake=${case%%|*}
  read -r -a arguments <<< "${case#*|}"
  report "${arguments[@]}" < /dev/null > "$work/usage.out" 2> "$work/usage.err"
  check "usage ($mistake): status 2" 2 "$?"
  check "usage ($mistake): the mistake first" "quillmere-report: $mistake" "$(head -n 1 "$work/usage.err")"
  check "usage ($mistake): the usage" 1 "$(grep -c '^usage: ' "$work/usage.err")"
  check "usage ($mistake): nothing on standard output" "" "$(cat "$work/usage.out")"
done

if (( failures > 0 )); then
  echo "$failures failed"
  exit 1
fi
echo "all report checks passed"
