#!/usr/bin/env bash
# The suite and the tests under valgrind's memcheck, from a build of the
# valgrind preset, whose stand-in is linked dynamically (memcheck cannot
# follow a static program through glibc's start-up):
#   1. primer_first_run against that stand-in, every vyrn it starts checked too;
#   2. each test program whole (its children run unchecked).
# Any memcheck error, or memory definitely or indirectly lost, fails the
# run; each process writes its findings to DIR/memcheck/<pid>.log.
#
#   scripts/memcheck.sh [DIR]     DIR: the build tree (default build-valgrind)
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${1:-build-valgrind}
logs=$dir/memcheck
rm -rf "$logs"
mkdir -p "$logs"
memcheck=(valgrind --tool=memcheck -q --error-exitcode=99 --leak-check=full
  --errors-for-leak-kinds=definite,indirect --show-leak-kinds=definite,indirect
  --num-callers=30 "--log-file=$logs/%p.log")

status=0
echo "== primer_first_run and every vyrn it starts, under memcheck" >&2
BIN_EXE_vyrn=$PWD/$dir/bin/vyrn "${memcheck[@]}" --trace-children=yes "$dir/bin/primer_first_run" --gtest_brief=1 ||
  status=$?
# Left out, and run everywhere else: under valgrind, posix_spawn's child is
# a plain fork, so a program that can't be run shows as exit status 127, no
# longer as a spawn error; and valgrind runs one thread at a time, so the
# races of 64 runs at once (each with three threads of its own) crawl.
declare -A unchecked=(
  [fixtures_test]=HookRunnerTest.UnusableVyrnStopsTheCaseWithItsReason
  [platform_test]=RunProcessTest.SpawnFailureCarriesTheSystemError:RunProcessTest.MissingProgramGivesTheSystemsReason
  [vyrn_test]=*VyrnRace.*
)
for program in fixtures_test vyrn_test platform_test; do
  echo "== $program under memcheck" >&2
  "${memcheck[@]}" "$dir/bin/$program" --gtest_brief=1 "--gtest_filter=-${unchecked[$program]}" || status=$?
done

found=$(find "$logs" -type f -size +0 | sort)
if [ -n "$found" ]; then
  for log in $found; do
    echo "-- $log" >&2
    cat "$log" >&2
  done
  echo "!! memcheck found errors in the processes above" >&2
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "!! a program failed under memcheck (exit $status)" >&2
  exit "$status"
fi
echo "memcheck: clean" >&2
