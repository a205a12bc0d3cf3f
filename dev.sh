#!/usr/bin/env bash
# One entry for every job of this project. Each command installs what it
# needs from Debian's packages first (or says what to install when not root).
#
#   ./dev.sh run [suite options]   build, then run primer_first_run against the bundled vyrn
#   ./dev.sh test                  build, then every test through ctest
set -euo pipefail
cd "$(dirname "$0")"

BUILD_DIR=${BUILD_DIR:-build}
BASE_PACKAGES=(cmake ninja-build g++ libgtest-dev nlohmann-json3-dev)

# Installs the Debian packages named in "$@" that are missing.
need_packages() {
  local missing=()
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages; run: sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >&2
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

# Configures (once) and builds the tree in $1 with the cmake options that follow.
build_tree() {
  local dir=$1
  shift
  local werror=OFF
  [ "${CI:-}" = "true" ] && werror=ON
  [ -f "$dir/CMakeCache.txt" ] || cmake -S . -B "$dir" -G Ninja -DPFR_WERROR="$werror" "$@" >&2
  cmake --build "$dir" -j2 >&2
}

cmd=${1:-}
[ $# -gt 0 ] && shift
case "$cmd" in
  run)
    need_packages "${BASE_PACKAGES[@]}"
    build_tree "$BUILD_DIR"
    exec "$BUILD_DIR/bin/primer_first_run" "$@"
    ;;
  test)
    need_packages "${BASE_PACKAGES[@]}"
    build_tree "$BUILD_DIR"
    ctest --test-dir "$BUILD_DIR" -j2 --output-on-failure
    ;;
  *)
    sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
    ;;
esac
