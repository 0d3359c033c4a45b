#!/usr/bin/env bash
# The Debian package as a user gets it: its control fields and dependencies, the files it
# installs, and the installed programs run from an unpacked copy, which must do what the
# build's own programs do.
#
#   tests/package/check.sh BUILD_DIR [PACKAGE]
#
# Without PACKAGE, one is made from BUILD_DIR with cpack first.
set -uo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quillmere-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

ok() { echo "ok: $1"; }
failed() {
  echo "FAILED: $1"
  failures=$((failures + 1))
}
expect_equal() {  # description, expected, actual
  if [ "$2" = "$3" ]; then
    ok "$1"
  else
    failed "$1"
    diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") | sed 's/^/  /'
  fi
}
give_up() {
  echo "FAILED: $1" >&2
  exit 1
}

if [ $# -ge 2 ]; then
  package=$2
else
  # cpack runs dpkg-shlibdeps, which takes a few seconds; 120 s is far more than it needs.
  timeout 120 cpack --config "$build/CPackConfig.cmake" -B "$work/cpack" > "$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; give_up "cpack did not make the package (within 120 s)"; }
  package=$(ls "$work"/cpack/*.deb 2> /dev/null | head -n 1)
fi
[ -f "$package" ] || give_up "no package at '$package'"

version=$("$build/quillmere" --version | head -n 1 | cut -d' ' -f2)
window=$("$build/quillmere" --version | sed -n 's/^window: //p')
field() { dpkg-deb -f "$package" "$1"; }
expect_equal "package name" quillmere "$(field Package)"
expect_equal "package version is the build's" "$version" "$(field Version)"
expect_equal "architecture" "$(dpkg --print-architecture)" "$(field Architecture)"

# The files it installs, the window module where the build has one.
expected_files=(usr/bin/quillmere usr/bin/quillmere-fontsheet usr/bin/quillmere-numtext
                usr/bin/quillmere-report usr/share/man/man1/quillmere-fontsheet.1.gz
                usr/share/man/man1/quillmere-numtext.1.gz usr/share/man/man1/quillmere-report.1.gz
                usr/share/man/man1/quillmere.1.gz)
files=$(dpkg-deb -c "$package" | awk '$1 ~ /^-/ { sub(/^\.\//, "", $6); print $6 }' | sort)
module=$(grep -E '^usr/lib/.*\.so$' <<< "$files")
if [ "$window" = yes ] && [ -n "$module" ]; then
  expected_files+=("$module")
fi
expect_equal "the files installed" "$(printf '%s\n' "${expected_files[@]}" | sort)" "$files"

root="$work/root"
dpkg-deb -x "$package" "$root" || give_up "dpkg-deb -x could not unpack the package"

# Every shared library a program or the module needs comes from a package that the
# package depends on (or from the package itself).
depends=" $(field Depends | sed 's/ ([^)]*)//g; s/,/ /g') "
for binary in "$root"/usr/bin/* ${module:+"$root/$module"}; do
  for library in $(objdump -p "$binary" | awk '$1 == "NEEDED" { print $2 }'); do
    path=$(ldconfig -p | awk -v l="$library" '$1 == l && /x86-64/ { print $NF; exit }')
    owner=$(dpkg -S "$path" 2> /dev/null || dpkg -S "$(realpath "$path")" 2> /dev/null)
    owner=${owner%%:*}
    if [ -n "$owner" ] && [[ "$depends" == *" $owner "* ]]; then
      ok "$(basename "$binary") needs $library: depends on $owner"
    else
      failed "$(basename "$binary") needs $library (from '${owner:-no package}'), not in Depends:$depends"
    fi
  done
done

# The unpacked programs: the same answer to --version as the build's...
for program in quillmere quillmere-numtext quillmere-fontsheet quillmere-report; do
  built=$build/$program
  [ -x "$built" ] || built=$build/tools/$program
  status=0
  answer=$("$root/usr/bin/$program" --version 2> "$work/err") || status=$?
  expect_equal "$program --version from the package, status 0" 0 "$status"
  expect_equal "$program --version from the package is the build's" \
    "$("$built" --version)" "$answer"
done

# ...and a redirected run whose phase rows are the build's, byte for byte.
run_redirected() {  # program, output file
  local status=0
  timeout 120 setsid -w "$1" > "$2" 2> "$work/run.err" < /dev/null || status=$?
  [ "$status" -eq 0 ] || failed "$1 redirected: status $status (124: no end within 120 s): $(cat "$work/run.err")"
}
run_redirected "$root/usr/bin/quillmere" "$work/package.txt"
run_redirected "$build/quillmere" "$work/build.txt"
rows() { grep -av '^Result:' "$1" | sha256sum | cut -d' ' -f1; }
expect_equal "the package's phase rows are the build's" "$(rows "$work/build.txt")" \
  "$(rows "$work/package.txt")"
expect_equal "the package's run shows its Result" 1 "$(grep -ac '^Result:' "$work/package.txt")"
expect_equal "the run has 400,000 phase rows or more" yes \
  "$([ "$(wc -l < "$work/package.txt")" -gt 400000 ] && echo yes)"

# The unpacked program finds its window module beside itself and loads it: with no window
# system to open a window on, what it says is the window system's reason, not a missing or
# broken module.
if [ -n "$module" ]; then
  status=0
  timeout 60 env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/quillmere" --window \
    > /dev/null 2> "$work/window.err" < /dev/null || status=$?
  expect_equal "the module loads: --window without a display ends with status 1" 1 "$status"
  if grep -q '^quillmere: cannot open a window: ' "$work/window.err" &&
     ! grep -qiE 'module|\.so' "$work/window.err"; then
    ok "the module loads: $(cat "$work/window.err")"
  else
    failed "the module loads: $(cat "$work/window.err")"
  fi
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "the package $(basename "$package") passed"
