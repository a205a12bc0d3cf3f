#!/usr/bin/env bash
# One entry for every job of this project, each on a preset of
# CMakePresets.json. Each job first installs the Debian packages it needs
# (as root), or names them and leaves finding them to CMake.
#
#   ./dev.sh run [suite options]   build the suite and the stand-in, run the suite against it
#   ./dev.sh test                  build everything, then every test through ctest
#   ./dev.sh bless                 the same, each golden file rewritten from what its test
#                                  now produces (after a change meant to alter it; read the diff)
#   ./dev.sh test-portable         the same with every glibc and Linux extra left out:
#                                  the plain POSIX paths that other systems take
#   ./dev.sh sanitize              every test again under ASan+UBSan, the threaded ones under TSan
#   ./dev.sh fuzz [seconds]        each libFuzzer target for that long (default 60)
#   ./dev.sh bench [--portable]    speed and memory figures, each beside its reference and goal
#                                  (--portable: on the plain POSIX paths)
#   ./dev.sh package               the downloads, in build-package/: the Debian package, a static
#                                  Linux archive, a Windows zip, and SHA256SUMS for them
#   ./dev.sh check-package         the same, then each checked: lintian, run where unpacked (the zip
#                                  under wine), installed with apt (CI as root), built again elsewhere
#   ./dev.sh test-consumer         examples/consumer through add_subdirectory and through
#                                  the installed package, with its vyrn sound and broken
#   ./dev.sh test-windows          cross-build everything for Windows (MinGW-w64) into
#                                  build-windows/, then every test through ctest under wine
#                                  (a test that fails gets one more run: wine flakes)
#   ./dev.sh coverage              every test on a coverage build; gcovr's summary of the
#                                  non-test code, and its HTML in build-coverage/coverage/
#   ./dev.sh valgrind              the suite (with a dynamically linked stand-in) and the
#                                  test programs under valgrind's memcheck; fails on any error
#   ./dev.sh --help                this text
#
# Builds and tests run CMAKE_BUILD_PARALLEL_LEVEL / CTEST_PARALLEL_LEVEL jobs
# (default: the number of processors).
set -euo pipefail
# `run` hands its arguments to the suite, which takes relative paths (a
# report, BIN_EXE_vyrn) from the folder it was started in: the caller's.
caller_dir=$PWD
cd "$(dirname "$0")"

# The comment at the top of this file.
usage() {
  awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"
}

. scripts/need_packages.sh

# The cases against the consumer's vyrn, which the consumer can build
# broken on purpose: it then acts as a guarded child on every run, so the
# cases that need the primer fail and the silent ones still pass.
CONSUMER_BROKEN_FAILS=(
  first_install_emits_primer_and_writes_sentinel
  no_sentinel_first_install_does_not_require_perch
  primer_body_contains_verbatim_blurb
  second_invocation_does_not_re_prompt
)

# consumer_way WAY SUITE: builds examples/consumer on its preset WAY and runs
# its tests: all pass; then, with vyrn broken, exactly the expected cases
# fail and the suite itself (at SUITE) exits with 101.
consumer_way() {
  local way=$1 suite=$2 dir=build-consumer/$1
  echo "== consumer through $way" >&2
  (cd examples/consumer && cmake --preset "$way" >/dev/null && cmake --build --preset "$way" >&2 &&
    ctest --preset "$way")

  echo "== consumer through $way, its vyrn broken on purpose" >&2
  local log=$dir/broken-ctest.log status=0
  (cd examples/consumer && cmake --preset "$way" -DCONSUMER_BREAK_VYRN=ON >/dev/null &&
    cmake --build --preset "$way" >&2)
  (cd examples/consumer && ctest --preset "$way") >"$log" 2>&1 || status=$?
  local failed expected
  failed=$(sed 's/^[0-9]*://' "$dir/Testing/Temporary/LastTestsFailed.log" 2>/dev/null | sort)
  expected=$(printf 'acceptance.%s\n' "${CONSUMER_BROKEN_FAILS[@]}" | sort)
  if [ "$status" -eq 0 ] || [ "$failed" != "$expected" ]; then
    cat "$log" >&2
    printf '!! with a broken vyrn, ctest exited %s; failed:\n%s\nexpected to fail:\n%s\n' \
      "$status" "$failed" "$expected" >&2
    return 1
  fi
  status=0
  BIN_EXE_vyrn=$PWD/$dir/vyrn "$suite" >"$dir/broken-suite.log" 2>&1 || status=$?
  if [ "$status" -ne 101 ]; then
    cat "$dir/broken-suite.log" >&2
    echo "!! with a broken vyrn, $suite exited $status, not 101" >&2
    return 1
  fi
  echo "   as expected: ctest failed exactly ${#CONSUMER_BROKEN_FAILS[@]} cases, the suite exited 101" >&2
  # Leave the tree built sound, as its preset says.
  (cd examples/consumer && cmake --preset "$way" >/dev/null && cmake --build --preset "$way" >&2)
}

# warm_wine PREFIX: creates the wine prefix once and starts its wineserver
# for the test run. The first start of a prefix takes longer than CTest
# gives a test binary to list its tests; a crashing test child must not
# wait for a debugger, and there is no display to show a dialog on.
warm_wine() {
  local prefix=$1
  export WINEPREFIX=$prefix WINEDEBUG=-all
  # Wine names files in the locale's charset: in the C locale the tests'
  # non-ASCII paths cannot be made at all. One locale for every caller.
  export LC_ALL=C.UTF-8
  # No display: nothing may try to open a window, Mono and Gecko included.
  unset DISPLAY WAYLAND_DISPLAY
  if [ ! -f "$prefix/system.reg" ]; then
    echo "== creating the wine prefix $prefix" >&2
    WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1
    local aedebug='HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug'
    wine reg add "$aedebug" /v Auto /t REG_SZ /d 1 /f >/dev/null 2>&1
    wine reg delete "$aedebug" /v Debugger /f >/dev/null 2>&1 || true
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    wineserver -w
  fi
  # One server for the whole run instead of one per idle gap (it refuses
  # when the prefix has one running already, which serves as well), and
  # wine's own services started now: whatever starts them hands them its
  # output, which must not be CTest's (or CI's) pipe, and the first test
  # must not wait for them.
  wineserver -p </dev/null >/dev/null 2>&1 || true
  wineboot </dev/null >/dev/null 2>&1
}

cmd=${1:-}
[ $# -gt 0 ] && shift
case "$cmd" in
  run)
    need_packages base
    configure_preset default
    build_preset run
    suite=$PWD/build/bin/primer_first_run
    if [ -n "${BIN_EXE_vyrn:-}" ] && [ "${BIN_EXE_vyrn#/}" = "$BIN_EXE_vyrn" ]; then
      export BIN_EXE_vyrn=$caller_dir/$BIN_EXE_vyrn
    fi
    cd "$caller_dir"
    exec "$suite" "$@"
    ;;
  test)
    need_packages base
    configure_preset default
    build_preset default
    ctest --preset default
    ;;
  bless)
    need_packages base
    configure_preset default
    build_preset default
    # Each golden file is written, changed or not: one older than this
    # mark is one that no test holds any more.
    mark=$(mktemp)
    status=0
    PFR_BLESS=1 ctest --preset default || status=$?
    stale=$( (find zoo/golden suite/golden vyrn/golden -type f; find contract/golden -name '*.golden') |
      while read -r file; do [ "$file" -nt "$mark" ] || echo "$file"; done)
    rm -f "$mark"
    git status --short -- '*/golden/*' >&2
    if [ -n "$stale" ]; then
      printf '!! no test wrote these golden files; remove each that no test holds any more:\n%s\n' "$stale" >&2
      status=1
    fi
    exit "$status"
    ;;
  test-portable)
    need_packages base
    configure_preset posix-portable
    build_preset posix-portable
    ctest --preset posix-portable
    ;;
  sanitize)
    need_packages base
    for preset in asan tsan; do
      configure_preset "$preset"
      build_preset "$preset"
      ctest --preset "$preset"
    done
    ;;
  fuzz)
    exec bash fuzz/run.sh "$@"
    ;;
  bench)
    exec bash bench/run.sh "$@"
    ;;
  package)
    exec bash packaging/build.sh
    ;;
  check-package)
    # The downloads checked as users meet them; the zip runs under wine.
    need_packages check-package
    warm_wine "$PWD/build-windows/wine-prefix"
    status=0
    bash packaging/check.sh || status=$?
    wineserver -k 2>/dev/null || true
    exit "$status"
    ;;
  test-consumer)
    need_packages base
    # The package as find_package sees it once installed, staged in the tree.
    configure_preset package
    build_preset package
    stage=$PWD/build-consumer/stage
    rm -rf "$stage"
    cmake --install build-package --prefix "$stage" >/dev/null
    consumer_way subdirectory "$PWD/build-consumer/subdirectory/primer_first_run/bin/primer_first_run"
    consumer_way package "$stage/bin/primer_first_run"
    echo "consumer: both ways pass with vyrn sound and fail as they should with it broken" >&2
    ;;
  test-windows)
    need_packages windows
    configure_preset windows
    build_preset windows
    warm_wine "$PWD/build-windows/wine-prefix"
    status=0
    # Now and then, under load, wine fails to start a process at all
    # (CreateProcess: "Internal error."), a fault of wine's, not of the code
    # under test: a test that fails here gets one more run.
    ctest --preset windows --repeat until-pass:2 || status=$?
    wineserver -k 2>/dev/null || true
    exit "$status"
    ;;
  coverage)
    need_packages base coverage
    configure_preset coverage
    build_preset coverage
    # Counts left by an earlier run would add up with this one's.
    find build-coverage -name '*.gcda' -delete
    ctest --preset coverage
    mkdir -p build-coverage/coverage
    # The code that ships (platform, stand-in, suite and its fixtures); not the
    # tests, their helper programs, the tests' own builds of the stand-in and
    # the suite, the zoo, fuzzers or benchmarks.
    gcovr --root . --object-directory build-coverage -j "$CMAKE_BUILD_PARALLEL_LEVEL" \
      --filter '(platform|vyrn|suite)/' \
      --exclude '.*_test\.cc$' --exclude 'testing/.*' --exclude 'vyrn/test_home\..*' \
      --exclude 'vyrn/main_without_hard_links\.cc' --exclude 'suite/interrupt_hold_for_tests\.cc' \
      --print-summary --html-details build-coverage/coverage/index.html
    echo "coverage: build-coverage/coverage/index.html" >&2
    ;;
  valgrind)
    need_packages base valgrind
    configure_preset valgrind
    build_preset valgrind
    exec bash scripts/memcheck.sh build-valgrind
    ;;
  --help | -h)
    usage
    ;;
  '')
    usage >&2
    exit 2
    ;;
  *)
    echo "unknown job '$cmd'" >&2
    usage >&2
    exit 2
    ;;
esac
