#!/usr/bin/env bash
# One entry for every job of this project. Each command installs what it
# needs from Debian's packages first (or says what to install when not root).
#
#   ./dev.sh run [suite options]   build, then run primer_first_run against the bundled vyrn
#   ./dev.sh test                  build, then every test through ctest
#   ./dev.sh sanitize              every test again under ASan+UBSan, the threaded ones under TSan
set -euo pipefail
cd "$(dirname "$0")"

BASE_PACKAGES=(cmake ninja-build g++ libgtest-dev nlohmann-json3-dev)

. scripts/need_packages.sh

# Configures and builds the tree of a CMake preset (see CMakePresets.json).
# Warnings are errors in CI.
build_preset() {
  local werror=OFF
  [ "${CI:-}" = "true" ] && werror=ON
  cmake --preset "$1" -DPFR_WERROR="$werror" >/dev/null
  cmake --build --preset "$1" >&2
}

cmd=${1:-}
[ $# -gt 0 ] && shift
case "$cmd" in
  run)
    need_packages "${BASE_PACKAGES[@]}"
    build_preset default
    exec build/bin/primer_first_run "$@"
    ;;
  test)
    need_packages "${BASE_PACKAGES[@]}"
    build_preset default
    ctest --preset default
    ;;
  sanitize)
    need_packages "${BASE_PACKAGES[@]}"
    build_preset asan
    ctest --preset asan
    build_preset tsan
    ctest --preset tsan
    ;;
  *)
    sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
    ;;
esac
