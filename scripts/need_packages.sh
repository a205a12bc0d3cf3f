# Sourced by the project's scripts. The Debian packages that each job needs
# are listed here and nowhere else.
#
# need_packages JOB...: as root on a Debian system, installs what the jobs
# need and is missing. Elsewhere (not root, or no dpkg) it names what is
# missing and goes on: the compiler and libraries may come from somewhere
# else, and CMake's configure step says clearly what it cannot find.

# packages_for JOB: the Debian packages of one job (base: every C++ build).
packages_for() {
  case "$1" in
    base) echo cmake ninja-build g++ libgtest-dev nlohmann-json3-dev ;;
    fuzz) echo clang libclang-rt-14-dev ;;
    bench) echo libbenchmark-dev hyperfine time ;;
    coverage) echo gcovr ;;
    valgrind) echo valgrind ;;
    # dpkg-shlibdeps (dpkg-dev) and file work out the package's Depends.
    # zip packs the Windows download.
    package) echo dpkg-dev file zip ;;
    # lintian judges the Debian package; unzip opens the Windows download.
    check-package) echo lintian unzip ;;
    # The cross compiler, wine to run its programs, GoogleTest's sources to
    # build for the target, and the header-only JSON library.
    windows) echo cmake ninja-build g++-mingw-w64-x86-64-posix wine wine64 googletest nlohmann-json3-dev ;;
    *) echo "packages_for: unknown job '$1'" >&2; return 1 ;;
  esac
}

# packages_why JOB: what a job's packages are for, in a few words.
packages_why() {
  case "$1" in
    base) echo "to build and test the C++ code (CMake, Ninja, g++, GoogleTest, JSON)" ;;
    fuzz) echo "to build and run the libFuzzer targets (clang and its runtime)" ;;
    bench) echo "to measure speed and memory (Google Benchmark, hyperfine, GNU time)" ;;
    coverage) echo "to summarise coverage (gcovr)" ;;
    valgrind) echo "to run the programs under memcheck" ;;
    package) echo "to build the Debian package and the Windows zip (dpkg-dev, file, zip)" ;;
    check-package) echo "to check the downloads as users meet them (lintian, unzip)" ;;
    windows) echo "to cross-build the Windows programs (MinGW-w64) and run them here (wine; a large download)" ;;
    *) echo "for the job $1" ;;
  esac
}

# The packages of JOB that dpkg does not list as installed.
missing_packages_of() {
  local pkg
  for pkg in $(packages_for "$1"); do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || echo "$pkg"
  done
}

need_packages() {
  local wanted=() missing=() job
  for job in "$@"; do
    # shellcheck disable=SC2207
    wanted+=($(packages_for "$job"))
  done
  if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "note: this needs (as Debian packages): ${wanted[*]}; no dpkg here, so CMake will look for them" >&2
    return 0
  fi
  # Each job's missing packages, with what they are for, said before
  # anything is installed.
  local reasons="" of_job
  for job in "$@"; do
    of_job=$(missing_packages_of "$job" | tr '\n' ' ')
    of_job=${of_job% }
    [ -z "$of_job" ] && continue
    # shellcheck disable=SC2206
    missing+=($of_job)
    reasons+="  ${of_job}: $(packages_why "$job")"$'\n'
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "note: packages not installed:" >&2
    printf '%s' "$reasons" >&2
    echo "      install them with: sudo apt-get install -y ${missing[*]}" >&2
    echo "      (going on: CMake will look for what it needs elsewhere)" >&2
    return 0
  fi
  echo "installing these Debian packages with apt-get (as root):" >&2
  printf '%s' "$reasons" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >&2
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

# Builds run as many jobs as the machine has processors unless the caller
# chose otherwise; the presets pin no number.
: "${CMAKE_BUILD_PARALLEL_LEVEL:=$(nproc 2>/dev/null || getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)}"
: "${CTEST_PARALLEL_LEVEL:=$CMAKE_BUILD_PARALLEL_LEVEL}"
export CMAKE_BUILD_PARALLEL_LEVEL CTEST_PARALLEL_LEVEL

# configure_preset PRESET: runs the configure step of a preset every time, so
# a changed preset or flag takes effect on an existing cache.
configure_preset() { cmake --preset "$1" >/dev/null; }

# build_preset PRESET [TARGET...]: builds the preset's targets, or the ones given.
build_preset() {
  local preset=$1
  shift
  if [ $# -gt 0 ]; then
    cmake --build --preset "$preset" --target "$@" >&2
  else
    cmake --build --preset "$preset" >&2
  fi
}
