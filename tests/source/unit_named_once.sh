#!/usr/bin/env bash
# The floating-point unit and the processor are named in the processor folders alone
# (platform/x86/, platform/soft/) and in the one header that chooses the benchmark's unit
# (platform/benchmark_unit.h); the build files choose which processor folder's sources are
# built. Everywhere else (the rest of platform/, runtime/, bench/, display/, verify/, tools/,
# main.cpp) the code names no processor architecture: no architecture's macro,
# instruction-set header, identification instruction or x87 type, wrapper or header.
# Comments and the program's own texts (string literals) may still say "x87": they describe
# what the unit computes.
#
# usage: unit_named_once.sh SOURCE_ROOT   (then it checks itself on a small planted tree)
set -euo pipefail

# What names an architecture in code.
pattern='\b(X87[A-Za-z0-9_]*|[A-Za-z0-9_]*_x87[A-Za-z0-9_]*|x87_[A-Za-z0-9_]*|QUILLMERE_HAS_X87'
pattern+='|__x86_64__|__amd64__|__i386__|__aarch64__|__arm__|__cpuid[A-Za-z_]*)\b'
pattern+='|<[a-z0-9]*intrin\.h>|<cpuid\.h>|<arm_neon\.h>|"platform/x86/(x87|fpu_trap)[a-z_]*\.h"'

# The lines of the C++ files under ROOT outside those places that name one, as
# FILE:LINE: CODE, with string literals and comments taken out (an include keeps its path).
named_in() {  # named_in ROOT
  local root=$1
  cd "$root"
  local files
  files=$(find platform runtime bench display verify tools main.cpp \
            \( -path platform/x86 -o -path platform/soft -o -path platform/benchmark_unit.h \) \
            -prune -o \( -name '*.cpp' -o -name '*.h' -o -name '*.inc' \) -print 2>/dev/null |
          sort || true)
  [ -n "$files" ] || return 0
  # shellcheck disable=SC2086
  PATTERN=$pattern perl -ne '
    unless (/^\s*#\s*include\b/) { s/"(?:[^"\\]|\\.)*"/""/g; s/\x27(?:[^\x27\\]|\\.)+\x27/0/g; }
    s{//.*}{};
    print "$ARGV:$.: $_" if /$ENV{PATTERN}/;
    close ARGV if eof;' $files
}

found=$(named_in "$1")

if [ -n "$found" ]; then
  echo "FAIL: the unit or the processor is named outside the processor folders (name it"
  echo "through platform/benchmark_unit.h or an interface of platform/):"
  echo "$found"
  exit 1
fi

# The check itself: a tree with one such line in each way it can be named, and the same
# names where they are allowed (comments, texts), must give exactly the planted lines.
plant=$(mktemp -d)
trap 'rm -rf "$plant"' EXIT
mkdir -p "$plant/runtime" "$plant/verify" "$plant/display"
cat > "$plant/runtime/a.cpp" <<'CODE'
// x87 wrappers and X87Unit, named in a comment: allowed
const char* text = "eight phases of x87 arithmetic; X87Unit";  // a text: allowed
using Unit = X87Unit;
#if QUILLMERE_HAS_X87
#include "platform/x86/x87.h"
CODE
cat > "$plant/verify/b.h" <<'CODE'
#include "platform/benchmark_unit.h"
#if defined(__x86_64__)
#include <immintrin.h>
unsigned x87_pending = 0;
CODE
cat > "$plant/display/c.cpp" <<'CODE'
#include "platform/x86/glyph_kernels.h"
CODE
mkdir -p "$plant/platform/x86" "$plant/platform/soft"
cat > "$plant/platform/cpu.cpp" <<'CODE'
#if defined(__aarch64__)
CODE
printf '#if defined(__x86_64__)\n' > "$plant/platform/x86/k.cpp"
printf 'struct X87Instructions;\n' > "$plant/platform/soft/s.h"
printf '#if QUILLMERE_HAS_X87\n' > "$plant/platform/benchmark_unit.h"
expected='platform/cpu.cpp:1: #if defined(__aarch64__)
runtime/a.cpp:3: using Unit = X87Unit;
runtime/a.cpp:4: #if QUILLMERE_HAS_X87
runtime/a.cpp:5: #include "platform/x86/x87.h"
verify/b.h:2: #if defined(__x86_64__)
verify/b.h:3: #include <immintrin.h>
verify/b.h:4: unsigned x87_pending = 0;'
got=$(named_in "$plant")
if [ "$got" != "$expected" ]; then
  echo "FAIL: the check itself finds other lines in its planted tree than those planted:"
  diff <(echo "$expected") <(echo "$got") || true
  exit 1
fi
echo "PASS: the processor is named in the processor folders and platform/benchmark_unit.h alone"
