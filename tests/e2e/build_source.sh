# The record's `source`, as the build finds it: the commit of the checkout the sources are
# the top of, "-dirty" when a file that git tracks has changes (a file git does not track
# does not count), and "unknown" for sources that are no checkout of their own, even inside
# some other one.
set -uo pipefail
script="$(cd "$(dirname "$0")/../../cmake" && pwd)/build_info_source.cmake"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/checks.bash"

source_of() {  # directory: the source the build would name
  cmake -DSOURCE_DIR="$1" -DOUTPUT="$work/out.cpp" -DGIT="$(command -v git)" -P "$script" &&
    sed -n 's/.*return "\(.*\)";.*/\1/p' "$work/out.cpp"
}

git_in() { git -C "$1" -c user.name=test -c user.email=test@example.invalid "${@:2}"; }

mkdir -p "$work/plain" "$work/checkout/inner"
check "no checkout: unknown" unknown "$(source_of "$work/plain")"

git_in "$work/checkout" init -q
echo one > "$work/checkout/tracked"
git_in "$work/checkout" add tracked
git_in "$work/checkout" commit -qm first
commit=$(git_in "$work/checkout" rev-parse HEAD)
check "a clean checkout: its commit" "$commit" "$(source_of "$work/checkout")"
echo new > "$work/checkout/untracked"
check "a file git does not track: still clean" "$commit" "$(source_of "$work/checkout")"
echo two > "$work/checkout/tracked"
check "a tracked file changed: -dirty" "$commit-dirty" "$(source_of "$work/checkout")"
check "sources inside another checkout: unknown" unknown "$(source_of "$work/checkout/inner")"
check "without git: unknown" unknown \
  "$(cmake -DSOURCE_DIR="$work/checkout" -DOUTPUT="$work/out.cpp" -P "$script" &&
     sed -n 's/.*return "\(.*\)";.*/\1/p' "$work/out.cpp")"

if [ "$failures" -gt 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "all build source checks passed"
