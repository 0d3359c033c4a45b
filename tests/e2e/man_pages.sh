# The man pages as a reader gets them: each installed program's page renders without a
# warning, carries the build's version, has the sections a reader looks for, and describes
# every option that the program's --help names.
set -uo pipefail
build=$1
failures=0

check() {  # description, command...
  local description=$1
  shift
  if "$@"; then
    echo "ok: $description"
  else
    echo "FAILED: $description"
    failures=$((failures + 1))
  fi
}

path_of() {
  if [ -x "$build/$1" ]; then echo "$build/$1"; else echo "$build/tools/$1"; fi
}

version=$("$build/quillmere" --version | head -n 1 | cut -d' ' -f2)
for program in quillmere quillmere-numtext quillmere-fontsheet quillmere-report; do
  page="$build/man/$program.1"
  if [ ! -f "$page" ] || [ ! -f "$page.gz" ]; then
    echo "FAILED: no page $page (and its .gz) in the build"
    failures=$((failures + 1))
    continue
  fi
  warnings=$(groff -man -ww -z -Tutf8 "$page" 2>&1)
  check "$program.1 renders without warnings${warnings:+: $warnings}" test -z "$warnings"
  check "$program.1 carries version $version" grep -q "\"quillmere $version\"" "$page"
  text=$(groff -man -Tutf8 -P-cbou "$page" 2> /dev/null)
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES "SEE ALSO"; do
    check "$program.1 has $section" grep -qx "$section" <<< "$text"
  done
  for option in $("$(path_of "$program")" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
    check "$program.1 describes $option" grep -qE -- "^ {7}$option( |,|$)" <<< "$text"
  done
done

if [ "$failures" -gt 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "all man page checks passed"
