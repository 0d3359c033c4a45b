#!/usr/bin/env bash
# The Debian packages of a build, as Debian's own tools would make them:
#
#   quillmere         the programs and the window module, stripped; the man pages; the
#                     copyright and changelog
#   quillmere-dbgsym  their debug information, as .debug files named by build id under
#                     /usr/lib/debug/.build-id, where debuggers and addr2line look
#
#   packaging/make_packages.sh BUILD_DIR OUT_DIR
#
# Writes OUT_DIR/quillmere_<version>_<arch>.deb and quillmere-dbgsym_<version>_<arch>.deb,
# and prints their paths. The version is the build's project version, and must be the
# changelog's latest. Needs binutils, file and dpkg-dev.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
[ $# -eq 2 ] || { echo "usage: $0 BUILD_DIR OUT_DIR" >&2; exit 2; }
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)

fail() {
  echo "$0: $1" >&2
  exit 1
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
changelog_version=$(dpkg-parsechangelog -l "$here/changelog" -S Version)
[ "$version" = "$changelog_version" ] ||
  fail "the build is version $version, the changelog's latest entry $changelog_version"
arch=$(dpkg --print-architecture)
maintainer="Quillmere developers <quillmere@users.noreply.invalid>"

stage=$(mktemp -d "${TMPDIR:-/tmp}/quillmere-packages.XXXXXX")
trap 'rm -rf "$stage"' EXIT
root=$stage/quillmere
debug_root=$stage/quillmere-dbgsym

DESTDIR=$root cmake --install "$build" --prefix /usr > /dev/null
doc=$root/usr/share/doc/quillmere
install -d "$doc"
install -m 644 "$here/copyright" "$doc/copyright"
gzip -9n < "$here/changelog" > "$doc/changelog.gz"  # -n: the same bytes every time
chmod 644 "$doc/changelog.gz"

# Every ELF file: its debug information kept aside by build id, then stripped as Debian
# strips (the notes that carry the build id stay).
elf_files=()
build_ids=()
while IFS= read -r -d '' file; do
  kind=$(file -b "$file")
  [[ "$kind" == ELF* ]] || continue
  id=$(readelf -n "$file" | sed -n 's/^ *Build ID: *//p')
  [ -n "$id" ] || fail "${file#"$root"} has no build id"
  debug_file=$debug_root/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
  install -d "$(dirname "$debug_file")"
  objcopy --only-keep-debug --compress-debug-sections "$file" "$debug_file"
  chmod 644 "$debug_file"
  unneeded=()
  [[ "$kind" == *"shared object"* ]] && unneeded=(--strip-unneeded)
  strip --remove-section=.comment --remove-section=.note "${unneeded[@]}" "$file"
  elf_files+=("$file")
  build_ids+=("$id")
done < <(find "$root" -type f -print0 | sort -z)
[ ${#elf_files[@]} -gt 0 ] || fail "no programs installed from $build"

# The debug package's documents are the program's, as Debian links them.
install -d "$debug_root/usr/share/doc"
ln -s quillmere "$debug_root/usr/share/doc/quillmere-dbgsym"

# The libraries' packages, from the libraries that the files are linked with.
mkdir -p "$stage/shlibs/debian"
printf 'Source: quillmere\n\nPackage: quillmere\nArchitecture: any\n' > "$stage/shlibs/debian/control"
depends=$(cd "$stage/shlibs" && dpkg-shlibdeps -O "${elf_files[@]/#/-e}" 2> "$stage/shlibs.err" |
  sed -n 's/^shlibs:Depends=//p') || { cat "$stage/shlibs.err" >&2; fail "dpkg-shlibdeps failed"; }
[ -n "$depends" ] || fail "dpkg-shlibdeps found no dependencies"

# control_file ROOT FIELDS...: DEBIAN/control with the fields given and the size, and the
# files' checksums.
finish_package() {
  local package_root=$1
  shift
  install -d "$package_root/DEBIAN"
  {
    printf '%s\n' "$@"
    echo "Installed-Size: $(du -sk "$package_root" | cut -f1)"
  } > "$package_root/DEBIAN/control"
  (cd "$package_root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) \
    > "$package_root/DEBIAN/md5sums"
  chmod 644 "$package_root/DEBIAN/control" "$package_root/DEBIAN/md5sums"
}

finish_package "$root" \
  "Package: quillmere" \
  "Version: $version" \
  "Architecture: $arch" \
  "Maintainer: $maintainer" \
  "Depends: $depends" \
  "Section: utils" \
  "Priority: optional" \
  "Description: floating-point benchmark on a 640x200 two-colour screen" \
  " Quillmere runs eight phases of 50,000 passes of x87 80-bit arithmetic, prints" \
  " every value in its own exact number format into the 8x8 text cells of a" \
  " 640x200 screen, shown in the terminal or in a window, and shows the elapsed" \
  " seconds at the end. A results record (JSON Lines) helps compare machines."

finish_package "$debug_root" \
  "Package: quillmere-dbgsym" \
  "Source: quillmere" \
  "Version: $version" \
  "Auto-Built-Package: debug-symbols" \
  "Architecture: $arch" \
  "Maintainer: $maintainer" \
  "Depends: quillmere (= $version)" \
  "Section: debug" \
  "Priority: optional" \
  "Description: debug symbols for quillmere" \
  "Build-Ids: ${build_ids[*]}"

for package in quillmere quillmere-dbgsym; do
  deb=$out/${package}_${version}_${arch}.deb
  dpkg-deb --root-owner-group --build "$stage/$package" "$deb" > /dev/null
  echo "$deb"
done
