#!/usr/bin/env bash
# Sets up, builds, runs and tests Quillmere on a Debian 12 machine.
#
#   ./build.sh run    install what is missing, build, run the benchmark
#   ./build.sh test   install what is missing, build, run every test
#   ./build.sh sanitize | tsan   the test suite under ASan+UBSan, or the display under TSan
#   ./build.sh package   build/package/quillmere_<version>_<arch>.deb, made and checked
set -euo pipefail
cd "$(dirname "$0")"

packages=(cmake ninja-build g++ clang libgtest-dev libgmock-dev libbenchmark-dev libpng-dev
          pkg-config tmux binutils libsdl2-dev xvfb xdotool x11-apps nlohmann-json3-dev jq
          dpkg-dev file groff-base x11-utils xterm xfonts-base libsixel-dev libmpfr-dev screen
          zlib1g-dev kitty fonts-dejavu-core libgl1-mesa-dri)

install_missing_packages() {
  local missing=()
  for package in "${packages[@]}"; do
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

run_tests() {  # run_tests <dir> [ctest options...]
  local dir=$1
  shift
  ctest --test-dir "$dir" --output-on-failure --timeout 900 "$@"
}

case "${1:-}" in
  run)
    install_missing_packages
    build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
    exec ./build/quillmere
    ;;
  test)
    install_missing_packages
    build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
    run_tests build
    ;;
  sanitize)
    install_missing_packages
    build build-sanitize -DCMAKE_BUILD_TYPE=Debug -DQUILLMERE_SANITIZE=ON
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 run_tests build-sanitize
    ;;
  tsan)
    install_missing_packages
    build build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMERE_TSAN=ON
    TSAN_OPTIONS=halt_on_error=1 run_tests build-tsan -L e2e
    ;;
  package)
    install_missing_packages
    build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
    rm -rf build/package
    cpack --config build/CPackConfig.cmake -B build/package
    bash tests/package/check.sh build build/package/quillmere_*.deb
    ;;
  *)
    echo "usage: $0 run | test | sanitize | tsan | package" >&2
    exit 2
    ;;
esac
