# Every installed program as a person first tries it: --version and --help answer on
# standard output with status 0; a usage mistake says what was wrong on standard error,
# prints nothing else, and ends with status 2.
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
for program in quillmere quillmere-numtext quillmere-fontsheet; do
  run "$program" --version
  check "$program --version: status" 0 "$status"
  check "$program --version: name and version" "$program $version" "$(head -n 1 <<< "$out")"
  check "$program --version: what the build holds" \
    "built with|window: |terminal pictures: " \
    "$(sed -n '2p; 3p; 4p' <<< "$out" | sed 's/^\(built with\|window: \|terminal pictures: \).*/\1/' | paste -sd '|')"
  check "$program --version: nothing on standard error" "" "$err"

  for help in --help -h; do
    run "$program" "$help"
    check "$program $help: status" 0 "$status"
    check "$program $help: the usage first" "usage: $program" "$(head -n 1 <<< "$out" | cut -d' ' -f1-2)"
    check "$program $help: nothing on standard error" "" "$err"
  done
done

# Mistakes: the program, its arguments, and the first line it must say.
mistakes=(
  "quillmere|--bogus|quillmere: unknown option '--bogus'"
  "quillmere|--record|quillmere: --record needs a FILE"
  "quillmere|--record=|quillmere: --record needs a FILE"
  "quillmere|--picture|quillmere: --picture needs a FILE"
  "quillmere|extra|quillmere: unexpected operand 'extra' (quillmere takes none)"
  "quillmere|--ver|quillmere: ambiguous option '--ver' (--verify, --version)"
  "quillmere|--verify=yes|quillmere: --verify takes no value"
  "quillmere|--display=x|quillmere: --display needs auto, text, pictures or window"
  "quillmere-numtext|x|quillmere-numtext: unexpected argument 'x' (the lines come on standard input)"
  "quillmere-numtext|--bogus|quillmere-numtext: unknown option '--bogus'"
  "quillmere-numtext|--help x|quillmere-numtext: --help takes no other argument"
  "quillmere-fontsheet|256|quillmere-fontsheet: not a byte value (0 to 255): 256"
  "quillmere-fontsheet|65 x|quillmere-fontsheet: not a byte value (0 to 255): x"
  "quillmere-fontsheet|--bogus|quillmere-fontsheet: unknown option '--bogus'"
  "quillmere-fontsheet|65 --version|quillmere-fontsheet: --version goes alone, not among byte values"
  "quillmere-fontsheet|--png|quillmere-fontsheet: --png needs a FILE"
  "quillmere-fontsheet|--png a b|quillmere-fontsheet: --png takes one FILE and nothing else"
)
for mistake in "${mistakes[@]}"; do
  IFS='|' read -r program arguments message <<< "$mistake"
  # shellcheck disable=SC2086  # the arguments are words
  run "$program" $arguments
  check "$program $arguments: status 2" 2 "$status"
  check "$program $arguments: says what was wrong" "$message" "$(head -n 1 <<< "$err")"
  check "$program $arguments: nothing on standard output" "" "$out"
done

if [ "$failures" -gt 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "all usage checks passed"
