# quillmere-fontsheet as a person uses it: byte values in decimal (a leading zero changes
# nothing) or after 0x, the glyphs in the order given; all 256 without any; the picture;
# and an output or picture that cannot be written, told with its reason, status 1.
# $1: the build directory of quillmere.
set -uo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/checks.bash"
tool=$1/tools/quillmere-fontsheet

run() {  # arguments...: sets status, out, err
  status=0
  timeout 60 "$tool" "$@" > "$work/out" 2> "$work/err" < /dev/null || status=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}
labels() { grep -oE '^[0-9A-F]{2} |  [0-9A-F]{2} ' <<< "$out" | tr -d ' ' | paste -sd ' '; }

# The argument, then the byte its glyph is labelled with.
for case in 65:41 0x41:41 0X41:41 065:41 010:0A 09:09 0:00 255:FF 0xff:FF 00255:FF; do
  run "${case%%:*}"
  check "${case%%:*}: status 0" 0 "$status"
  check "${case%%:*}: the glyph of byte ${case##*:}" "${case##*:}" "$(labels)"
done

run 66 65 0x43 -- 68
check "the glyphs in the order given, -- before a byte" "42 41 43 44" "$(labels)"
run
check "without bytes: status 0" 0 "$status"
check "without bytes: all 256, eight to a band" 32 "$(grep -cE '^[0-9A-F]{2} ' <<< "$out")"
check "without bytes: from 00 to FF" "00 FF" "$(labels | awk '{ print $1, $NF }')"

run --png "$work/font.png"
check "--png: status 0" 0 "$status"
check "--png: a 640x200 picture" "PNG image data, 640 x 200" \
  "$(file -b "$work/font.png" | cut -d, -f1-2)"

# Failures of the output: the reason, status 1.
status=0
timeout 60 "$tool" > /dev/full 2> "$work/err" < /dev/null || status=$?
check "standard output full: status 1" 1 "$status"
check "standard output full: the reason" \
  "quillmere-fontsheet: cannot write standard output: No space left on device" "$(cat "$work/err")"
run --png "$work/no/such/dir/font.png"
check "a picture that cannot be written: status 1" 1 "$status"
check "a picture that cannot be written: names it" yes \
  "$(grep -qF "$work/no/such/dir/font.png" <<< "$err" && echo yes)"

if [ "$failures" -gt 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "all fontsheet checks passed"
