# Every installed program as a person first tries it: --version and --help answer on
# standard output with status 0, the help within 80 columns; a usage mistake says what was
# wrong on standard error, then the usage, prints nothing on standard output, and ends
# with status 2. The options read the same way in every program.
set -uo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/checks.bash"

path_of() {
  if [ -x "$build/$1" ]; then echo "$build/$1"; else echo "$build/tools/$1"; fi
}

run() {  # program, arguments...: sets status, out, err
  local program
  program=$(path_of "$1")
  shift
  status=0
  timeout 60 "$program" "$@" > "$work/out" 2> "$work/err" < /dev/null || status=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}

version=$("$build/quillmere" --version | head -n 1 | cut -d' ' -f2)
# What each program's --version says after its name and version: how it was built, and
# for the benchmark the displays it holds and the unit it computes on.
declare -A holds=(
  [quillmere]="built with|window: |terminal pictures: |unit: "
  [quillmere-numtext]="built with"
  [quillmere-fontsheet]="built with"
  [quillmere-report]="built with"
)
run quillmere --version
check "quillmere --version: the unit" "unit: x87" "$(tail -n 1 <<< "$out")"
for program in quillmere quillmere-numtext quillmere-fontsheet quillmere-report; do
  run "$program" --version
  check "$program --version: status" 0 "$status"
  check "$program --version: name and version" "$program $version" "$(head -n 1 <<< "$out")"
  check "$program --version: what the program holds" "${holds[$program]}" \
    "$(sed -n '2,$p' <<< "$out" | sed 's/^\(built with\|window: \|terminal pictures: \|unit: \).*/\1/' | paste -sd '|')"
  check "$program --version: nothing on standard error" "" "$err"

  for help in --help -h --he; do
    run "$program" "$help"
    check "$program $help: status" 0 "$status"
    check "$program $help: the usage first" "usage: $program" "$(head -n 1 <<< "$out" | cut -d' ' -f1-2)"
    check "$program $help: nothing on standard error" "" "$err"
  done
  check "$program --help: every line within 80 columns" "" \
    "$(LC_ALL=C.UTF-8 awk 'length($0) > 80 { print length($0) ": " $0 }' <<< "$out")"
  check "$program --help: lists -h, --help and --version" "-h, --help|--version" \
    "$(grep -oE -- '^  -h, --help|^      --version' <<< "$out" | sed 's/^ *//' | paste -sd '|')"
  check "$program --help: the exit statuses" "0|1|2|143|255" \
    "$(sed -n '/^Exit status/,$p' <<< "$out" | grep -oE '^  [0-9]+' | tr -d ' ' | paste -sd '|')"

  # The first of --help and --version answers, whatever follows it.
  run "$program" --help --version
  check "$program --help --version: the help" "usage: $program" "$(head -n 1 <<< "$out" | cut -d' ' -f1-2)"
  run "$program" --version --help --bogus
  check "$program --version --help --bogus: the version, status 0" "0|$program $version" \
    "$status|$(head -n 1 <<< "$out")"
done

# Mistakes: the program, its arguments, and the first line it must say.
mistakes=(
  "quillmere|--bogus|quillmere: unknown option '--bogus'"
  "quillmere|--record|quillmere: --record needs a FILE"
  "quillmere|--record=|quillmere: --record needs a FILE"
  "quillmere|--picture|quillmere: --picture needs a FILE"
  "quillmere|extra|quillmere: unexpected operand 'extra' (quillmere takes none)"
  "quillmere|-- --help|quillmere: unexpected operand '--help' (quillmere takes none)"
  "quillmere|--ver|quillmere: ambiguous option '--ver' (--verify, --version)"
  "quillmere|--verify=yes|quillmere: --verify takes no value"
  "quillmere|--display=x|quillmere: --display needs auto, text, pictures, window or hidden"
  "quillmere|--runs|quillmere: --runs needs a COUNT"
  "quillmere|--runs 0|quillmere: --runs needs a whole number from 1 to 100000"
  "quillmere|--runs=-1|quillmere: --runs needs a whole number from 1 to 100000"
  "quillmere|--runs 1.5|quillmere: --runs needs a whole number from 1 to 100000"
  "quillmere|--runs 3x|quillmere: --runs needs a whole number from 1 to 100000"
  "quillmere|--runs 100001|quillmere: --runs needs a whole number from 1 to 100000"
  "quillmere|--runs 99999999999|quillmere: --runs needs a whole number from 1 to 100000"
  "quillmere|--warmup -1|quillmere: --warmup needs a whole number from 0 to 100000"
  "quillmere|--warmup= |quillmere: --warmup needs a COUNT"
  "quillmere|--runs 99999 --warmup 2|quillmere: --runs and --warmup together ask for more than 100000 runs"
  "quillmere|--verify --runs 3|quillmere: --verify combines with no other option"
  "quillmere|--warmup=1 --verify|quillmere: --verify combines with no other option"
  "quillmere|--bogus --help|quillmere: unknown option '--bogus'"
  "quillmere-numtext|x|quillmere-numtext: unexpected operand 'x' (the lines come on standard input)"
  "quillmere-numtext|--bogus|quillmere-numtext: unknown option '--bogus'"
  "quillmere-numtext|-x|quillmere-numtext: unknown option '-x'"
  "quillmere-numtext|--version=1|quillmere-numtext: --version takes no value"
  "quillmere-fontsheet|256|quillmere-fontsheet: not a byte value (0 to 255, or 0x00 to 0xFF): 256"
  "quillmere-fontsheet|65 x|quillmere-fontsheet: not a byte value (0 to 255, or 0x00 to 0xFF): x"
  "quillmere-fontsheet|0x|quillmere-fontsheet: not a byte value (0 to 255, or 0x00 to 0xFF): 0x"
  "quillmere-fontsheet|0x100|quillmere-fontsheet: not a byte value (0 to 255, or 0x00 to 0xFF): 0x100"
  "quillmere-fontsheet|-- -1|quillmere-fontsheet: not a byte value (0 to 255, or 0x00 to 0xFF): -1"
  "quillmere-fontsheet|--bogus|quillmere-fontsheet: unknown option '--bogus'"
  "quillmere-fontsheet|--png|quillmere-fontsheet: --png needs a FILE"
  "quillmere-fontsheet|--png a b|quillmere-fontsheet: --png writes the whole font: no byte values with it ('b')"
  "quillmere-report||quillmere-report: no record file named (- for standard input)"
  "quillmere-report|--by|quillmere-report: --by needs a FIELDS"
  "quillmere-report|--by cpu,,display x|quillmere-report: --by: an empty field name in 'cpu,,display'"
  "quillmere-report|--by=cpy x|quillmere-report: --by: no record has a field 'cpy'"
  "quillmere-report|--pic|quillmere-report: --picture needs a FILE"
  "quillmere-report|--json=yes x|quillmere-report: --json takes no value"
)
for mistake in "${mistakes[@]}"; do
  IFS='|' read -r program arguments message <<< "$mistake"
  # shellcheck disable=SC2086  # the arguments are words
  run "$program" $arguments
  check "$program $arguments: status 2" 2 "$status"
  check "$program $arguments: says what was wrong" "$message" "$(head -n 1 <<< "$err")"
  check "$program $arguments: then the usage" "usage: $program" "$(sed -n '2p' <<< "$err" | cut -d' ' -f1-2)"
  check "$program $arguments: nothing on standard output" "" "$out"
done

# The same options in each of their forms.
run quillmere-fontsheet --png="$work/a.png"
check "quillmere-fontsheet --png=FILE: status 0" 0 "$status"
run quillmere-fontsheet --pn "$work/b.png"
check "quillmere-fontsheet --pn FILE: status 0" 0 "$status"
check "the two pictures are the same" "$(cksum < "$work/a.png")" "$(cksum < "$work/b.png")"

if [ "$failures" -gt 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "all usage checks passed"
