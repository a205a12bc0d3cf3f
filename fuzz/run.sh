#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (the fuzz preset, build-fuzz/) and
# runs each one for the given number of seconds on a scratch copy of its seed
# corpus, so the committed corpus does not grow. Exits non-zero when any
# target finds a crash, a sanitizer report, a timeout or a broken property;
# the input that did it lands in build-fuzz/artifacts/.
#
#   ./dev.sh fuzz [seconds per target, default 60]   (or bash fuzz/run.sh ...)
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_PER_TARGET=${1:-60}
BUILD_DIR=build-fuzz  # the fuzz preset's binaryDir
TARGETS=(fuzz_envelope fuzz_output_text fuzz_debug_form)
. scripts/need_packages.sh

build() {
  configure_preset fuzz
  build_preset fuzz "${TARGETS[@]}"
}

# Runs one target; returns libFuzzer's status. Its log is kept beside the
# artifacts for a failed run.
run_target() {
  local target=$1 work=$2
  local dict=fuzz/$target.dict log=$BUILD_DIR/fuzz-logs/$target.log
  local args=(-max_total_time="$SECONDS_PER_TARGET" -max_len=65536 -timeout=10 -rss_limit_mb=2048
    -artifact_prefix="$BUILD_DIR/artifacts/$target-" -print_final_stats=1)
  [ -f "$dict" ] && args+=(-dict="$dict")
  cp -R "fuzz/corpus/$target/." "$work/"
  echo "== $target: ${SECONDS_PER_TARGET}s"
  local status=0
  "$BUILD_DIR/bin/$target" "${args[@]}" "$work" >"$log" 2>&1 || status=$?
  grep -E '(DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
  if [ "$status" -ne 0 ]; then
    echo "!! $target failed (exit $status); log: $log" >&2
    grep -E -A12 'PROPERTY VIOLATED|ERROR: (AddressSanitizer|libFuzzer|UndefinedBehaviorSanitizer)|runtime error|Test unit written' "$log" | head -60 >&2 || true
  fi
  return "$status"
}

need_packages base fuzz
build
mkdir -p "$BUILD_DIR/artifacts" "$BUILD_DIR/fuzz-logs"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failed=()
for target in "${TARGETS[@]}"; do
  mkdir "$scratch/$target"
  run_target "$target" "$scratch/$target" || failed+=("$target")
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzzing found problems in: ${failed[*]}" >&2
  exit 1
fi
echo "fuzzing: ${#TARGETS[@]} targets ran ${SECONDS_PER_TARGET}s each, nothing found"
