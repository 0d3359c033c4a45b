#!/usr/bin/env bash
# The Debian packages as a user gets them: lintian finds no error and no warning in them;
# their control fields and dependencies; the files they install, the programs stripped
# and their debug information in the debug package by build id; and the installed
# programs run from an unpacked copy, which must do what the build's own programs do.
#
#   tests/package/check.sh BUILD_DIR [PACKAGE_DIR]
#
# Without PACKAGE_DIR, the packages are made from BUILD_DIR with packaging/make_packages.sh
# first.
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
  packages=$2
else
  # dpkg-shlibdeps takes a few seconds; 120 s is far more than the whole needs.
  packages=$work/packages
  timeout 120 bash "$(dirname "$0")/../../packaging/make_packages.sh" "$build" "$packages" \
    > "$work/make.log" 2>&1 || { cat "$work/make.log" >&2; give_up "no packages made (within 120 s)"; }
fi
package=$(ls "$packages"/quillmere_*.deb 2> /dev/null | head -n 1)
debug_package=$(ls "$packages"/quillmere-dbgsym_*.deb 2> /dev/null | head -n 1)
[ -f "$package" ] || give_up "no package in '$packages'"
[ -f "$debug_package" ] || give_up "no debug package in '$packages'"

# lintian, its informational tags shown too; only errors and warnings fail.
for deb in "$package" "$debug_package"; do
  if timeout 300 lintian --display-info --fail-on error,warning "$deb" > "$work/lintian.out" 2>&1; then
    ok "lintian: no error or warning in $(basename "$deb")"
  else
    failed "lintian: $(basename "$deb")"
  fi
  grep -v 'running with root privileges' "$work/lintian.out" | sed 's/^/  /'
done

version=$("$build/quillmere" --version | head -n 1 | cut -d' ' -f2)
window=$("$build/quillmere" --version | sed -n 's/^window: //p')
field() { dpkg-deb -f "$package" "$1"; }
expect_equal "package name" quillmere "$(field Package)"
expect_equal "package version is the build's" "$version" "$(field Version)"
expect_equal "architecture" "$(dpkg --print-architecture)" "$(field Architecture)"

expect_equal "maintainer" "Quillmere developers <quillmere@users.noreply.invalid>" "$(field Maintainer)"
expect_equal "no maintainer scripts" "control md5sums" \
  "$(dpkg-deb --ctrl-tarfile "$package" | tar -t | sed -n 's|^\./\(.\)|\1|p' | sort | paste -sd ' ')"

# The files it installs, the window module where the build has one.
expected_files=(usr/bin/quillmere usr/bin/quillmere-fontsheet usr/bin/quillmere-numtext
                usr/bin/quillmere-report
                usr/share/doc/quillmere/changelog.gz usr/share/doc/quillmere/copyright
                usr/share/man/man1/quillmere-fontsheet.1.gz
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

# Each program and the module stripped, its debug information in the debug package under
# its build id, with the lines of the source: what a report's address is looked up in.
debug_root="$work/debug_root"
dpkg-deb -x "$debug_package" "$debug_root" || give_up "dpkg-deb -x could not unpack the debug package"
expect_equal "debug package depends on the package" "quillmere (= $version)" \
  "$(dpkg-deb -f "$debug_package" Depends)"
for binary in "$root"/usr/bin/* ${module:+"$root/$module"}; do
  name=$(basename "$binary")
  expect_equal "$name is stripped" 0 "$(readelf -S "$binary" | grep -c -e '\.debug_' -e '\.symtab')"
  id=$(readelf -n "$binary" | sed -n 's/^ *Build ID: *//p')
  debug_file="$debug_root/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug"
  if [ -n "$id" ] && [ -f "$debug_file" ] && readelf -S "$debug_file" 2> /dev/null | grep -q '\.debug_line'; then
    ok "$name: its debug information by build id $id"
  else
    failed "$name: no debug information at ${debug_file#"$debug_root"}"
  fi
done
# A report's address, looked up as a user does once the debug package is installed
# (addr2line finds the debug file by the program's build id; here under the current
# directory, as it looks there before /usr/lib/debug): the stack's own check, for a run
# under a stack limit too small for it.
(ulimit -s 64 && exec timeout 60 setsid -w "$root/usr/bin/quillmere") < /dev/null \
  > "$work/stack.out" 2> /dev/null
address=$(grep -ao 'at address [0-9A-F]\{4\}:[0-9A-F]\{4\}' "$work/stack.out" | tr -d ':' |
  sed 's/at address /0x/')
expect_equal "the report's address names its line with the debug package" "run.cpp" \
  "$(cd "$debug_root/usr/lib/debug" && addr2line -e "$root/usr/bin/quillmere" "$address" |
     sed 's|:.*||; s|.*/||')"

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
