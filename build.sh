#!/usr/bin/env bash
# Sets up, builds, runs and tests Quillmere on a Debian 12 machine.
#
#   ./build.sh run    install what the programs need, build them (no tests), run the benchmark
#   ./build.sh test   install what is missing, build, run every test (ctest -j, all cores)
#   ./build.sh sanitize | tsan   the test suite under ASan+UBSan, or what has threads under TSan
#   ./build.sh package   build/package/quillmere{,-dbgsym}_<version>_<arch>.deb, made and checked
#   ./build.sh cross     the software unit: built for aarch64 (tested under emulation) and
#                        natively, both runs checked against the model's lines
#   ./build.sh fuzz   the fuzz targets (clang, libFuzzer), each run 30 s from its seed corpus
#                     (QUILLMERE_FUZZ_SECONDS for longer); a finding fails
set -euo pipefail
cd "$(dirname "$0")"

# What the programs need to be built: the compiler, the build tools, and the libraries they
# are linked against (the PNG pictures, the window, the software model of --verify) or
# include (the results record).
program_packages=(cmake ninja-build g++ pkg-config libpng-dev zlib1g-dev libsdl2-dev libmpfr-dev
                  libgmp-dev nlohmann-json3-dev)
# What only the tests, the benchmarks in perf/ and the package need.
test_packages=(clang libgtest-dev libgmock-dev libbenchmark-dev tmux binutils xvfb xdotool
               x11-apps jq dpkg-dev file groff-base x11-utils xterm xfonts-base libsixel-dev
               screen lintian libclang-rt-14-dev kitty fonts-dejavu-core libgl1-mesa-dri
               qemu-user g++-aarch64-linux-gnu)

# What the aarch64 build needs beyond the host's: the cross compiler, the emulator, and the
# arm64 libraries it links, installed beside the host's (multiarch).
cross_packages=(g++-aarch64-linux-gnu qemu-user libmpfr-dev:arm64 libgmp-dev:arm64
                libpng-dev:arm64 zlib1g-dev:arm64 libgtest-dev:arm64)

install_missing_packages() {  # install_missing_packages PACKAGE...
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q "${missing[@]}"
}

build() {  # build <dir> [cmake options...]
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  ninja -C "$dir"
}

run_tests() {  # run_tests <dir> [ctest options...]: as many tests at once as there are cores
  local dir=$1
  shift
  ctest --test-dir "$dir" --output-on-failure --timeout 900 -j "$(nproc)" "$@"
}

fuzz_targets=(terminal_input_fuzz numtext_reader_fuzz)

# Each target from its seed corpus in tests/fuzz/corpus (left as it is: what a run finds
# goes into build-fuzz/corpus), for QUILLMERE_FUZZ_SECONDS each; a crash, a leak or a
# failed check stops it with a non-zero status and its input in build-fuzz/findings.
run_fuzz_targets() {
  local seconds=${QUILLMERE_FUZZ_SECONDS:-30}
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMERE_FUZZ=ON \
    -DCMAKE_CXX_COMPILER=clang++ -DBUILD_TESTING=OFF -DQUILLMERE_PERF=OFF > /dev/null
  ninja -C build-fuzz "${fuzz_targets[@]}"
  mkdir -p build-fuzz/findings
  local target name
  for target in "${fuzz_targets[@]}"; do
    name=${target%_fuzz}
    mkdir -p "build-fuzz/corpus/$name"
    echo "fuzzing $name for $seconds s"
    "build-fuzz/tests/fuzz/$target" -max_total_time="$seconds" -max_len=8192 \
      -artifact_prefix=build-fuzz/findings/"$name"- -print_final_stats=1 \
      "build-fuzz/corpus/$name" "tests/fuzz/corpus/$name"
  done
}

install_for_tests() { install_missing_packages "${program_packages[@]}" "${test_packages[@]}"; }

install_for_cross() {
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" dpkg --add-architecture arm64  # install_missing_packages updates the lists
  fi
  install_missing_packages "${program_packages[@]}" "${test_packages[@]}" "${cross_packages[@]}"
}

build_targets() {  # build_targets <dir> "<targets>" [cmake options...]
  local dir=$1 targets=$2
  shift 2
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  # shellcheck disable=SC2086
  ninja -C "$dir" $targets
}

case "${1:-}" in
  run)
    install_missing_packages "${program_packages[@]}"
    build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DQUILLMERE_PERF=OFF
    exec ./build/quillmere
    ;;
  test)
    install_for_tests
    build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DQUILLMERE_PERF=ON
    run_tests build
    ;;
  sanitize)
    install_for_tests
    build build-sanitize -DCMAKE_BUILD_TYPE=Debug -DQUILLMERE_SANITIZE=ON -DQUILLMERE_PERF=OFF
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 run_tests build-sanitize
    ;;
  tsan)
    install_for_tests
    build build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMERE_TSAN=ON -DQUILLMERE_PERF=OFF
    # A fault the program has handled and raised again ends it by the signal, as it does
    # anywhere: the race detector's own report of it may hang, taking locks the fault
    # interrupted.
    TSAN_OPTIONS=halt_on_error=1:handle_segv=0:handle_sigbus=0 run_tests build-tsan -L threads
    ;;
  fuzz)
    install_for_tests
    run_fuzz_targets
    ;;
  package)
    install_for_tests
    build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DQUILLMERE_PERF=ON
    rm -rf build/package
    packaging/make_packages.sh build build/package
    bash tests/package/check.sh build build/package
    ;;
  cross)
    install_for_cross
    build_targets build-software "quillmere model_lines" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DQUILLMERE_UNIT=software -DBUILD_TESTING=ON -DQUILLMERE_PERF=OFF
    build_targets build-aarch64 "quillmere quillmere_tests" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DBUILD_TESTING=ON -DQUILLMERE_PERF=OFF
    bash tests/cross/check.sh build-aarch64 build-software build-software/tests/model_lines
    ;;
  *)
    echo "usage: $0 run | test | sanitize | tsan | package | cross | fuzz" >&2
    exit 2
    ;;
esac
