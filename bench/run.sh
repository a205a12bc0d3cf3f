#!/usr/bin/env bash
# Builds the benchmark programs (the bench preset: Release, build-bench/) and
# prints each figure next to its reference, the ratio and the goal:
#   1. primer_first_run against the floor: floor_launcher doing the same
#      `vyrn hook-check` launches with no fixtures and no time bound
#      (goal: <= 1.1x: the suite's bound, containment and fixtures cost
#      nothing measurable);
#   2. `vyrn hook-check` start-up against /bin/true, through
#      bench/vyrn_latency.sh (goal: <= 1.5x);
#   3. pfr::run_process capturing 256 MiB of stdout against the same stream
#      piped to `cat > /dev/null` (goal: throughput >= 0.7x; peak RSS
#      < 2.5x the output);
#   4. pfr::extract_additional_context over 64 MiB of mixed lines against a
#      plain line count of the same text (no goal; the ratio shows the cost);
#   5. the same reader on one 200 MB envelope line, once with an extra member
#      holding an array of digits and once with a 200 MB additionalContext
#      (goals: >= 50 MB/s; peak memory beyond the line <= 1x the line);
#   6. the suite's first-install case, whole, against a vyrn that prints one
#      200 MB envelope line (bench/large_envelope_vyrn.cc): the suite's peak
#      RSS, through GNU time (goal: <= 2.2x the line: the captured bytes and
#      their decoded text, no copy of either on the way).
# Medians are the headline figures. Exits non-zero only when something could
# not be built or run; a missed goal is reported in the summary.
#
#   ./dev.sh bench   (or bash bench/run.sh)
#   ./dev.sh bench --portable   the same figures on the plain POSIX paths
#                               (the bench-portable preset, build-bench-portable/)
set -euo pipefail
cd "$(dirname "$0")/.."

PRESET=bench
BUILD_DIR=build-bench  # the bench preset's binaryDir
if [ "${1:-}" = --portable ]; then
  PRESET=bench-portable
  BUILD_DIR=build-bench-portable
fi
BIN=$BUILD_DIR/bin
TARGETS=(pfr_vyrn primer_first_run floor_launcher capture_bench envelope_bench large_envelope_vyrn)
CAPTURE_BYTES=268435456
. scripts/need_packages.sh

build() {
  configure_preset "$PRESET"
  build_preset "$PRESET" "${TARGETS[@]}"
}

SUMMARY=()
# verdict NAME RATIO OP LIMIT: records and prints whether RATIO OP LIMIT holds.
verdict() {
  local name=$1 ratio=$2 op=$3 limit=$4 result
  result=$(awk -v r="$ratio" -v op="$op" -v l="$limit" \
    'BEGIN { ok = (op == "<=") ? r <= l : (op == ">=") ? r >= l : r < l; print ok ? "ok" : "MISSED" }')
  printf '  goal: %s %s %s -> %s\n' "$name" "$op" "$limit" "$result"
  SUMMARY+=("$(printf '%-52s %8s %2s %-5s %s' "$name" "$ratio" "$op" "$limit" "$result")")
}

# hyperfine_medians CSV: the median seconds of each command, one a line.
hyperfine_medians() { awk -F, 'NR > 1 { print $4 }' "$1"; }

ms() { awk -v s="$1" 'BEGIN { printf "%9.2f ms", s * 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
mib_per_s() { awk -v s="$1" -v n="$CAPTURE_BYTES" 'BEGIN { printf "%.0f MiB/s", n / 1048576 / s }'; }

suite_vs_floor() {
  # The cases as the built suite lists them: each on a line of its own,
  # indented by two spaces.
  local cases launches
  cases=$("$BIN/primer_first_run" --gtest_list_tests | grep -c '^  ') || return 1
  echo "== 1. primer_first_run ($cases cases) vs floor_launcher (the same launches, no fixtures)"
  # The suite must test the vyrn built beside it, and must pass: timing a
  # failing run measures nothing.
  unset BIN_EXE_vyrn
  "$BIN/primer_first_run" >"$WORK/suite.log" 2>&1 || { cat "$WORK/suite.log" >&2; return 1; }
  launches=$("$BIN/floor_launcher" "$BIN/vyrn") || return 1
  echo "  launches of vyrn hook-check in a run: $launches"
  hyperfine -N --style basic --warmup 5 --runs "${SUITE_RUNS:-40}" --export-csv "$WORK/suite.csv" \
    "$BIN/primer_first_run" "$BIN/floor_launcher $BIN/vyrn" >"$WORK/suite.hyperfine" 2>&1
  local medians suite floor
  mapfile -t medians < <(hyperfine_medians "$WORK/suite.csv")
  suite=${medians[0]} floor=${medians[1]}
  printf '  suite  %s   floor (reference) %s   ratio %sx\n' "$(ms "$suite")" "$(ms "$floor")" "$(ratio "$suite" "$floor")"
  verdict "suite / floor (time)" "$(ratio "$suite" "$floor")" "<=" 1.1
}

vyrn_latency() {
  echo "== 2. vyrn hook-check start-up vs /bin/true (bench/vyrn_latency.sh)"
  if [ ! -f bench/vyrn_latency.sh ]; then
    echo "  bench/vyrn_latency.sh is not there yet; skipped"
    SUMMARY+=("vyrn hook-check / /bin/true: not measured (no bench/vyrn_latency.sh)")
    return 0
  fi
  # Its hyperfine chatter goes to stderr; it is shown only on failure.
  bash bench/vyrn_latency.sh "$BIN/vyrn" 2>"$WORK/latency.err" >"$WORK/latency.txt" ||
    { cat "$WORK/latency.err" >&2; return 1; }
  sed 's/^/  /' "$WORK/latency.txt"
  # The ratio net of the shared `sh -c` wrapper is the cost the host sees.
  local labels=("steady state" "first install") i=0 r
  while read -r r; do
    verdict "vyrn / true, ${labels[i]:-run $i} (median, net)" "$r" "<=" 1.5
    i=$((i + 1))
  done < <(sed -n 's/.*ratio net of the wrapper *median \([0-9.]*\)x.*/\1/p' "$WORK/latency.txt")
  [ "$i" -gt 0 ] || echo "  (no ratio found in the script's output; read the figures above)"
}

capture() {
  echo "== 3. run_process capturing 256 MiB of stdout vs head | cat > /dev/null"
  local line rss_ratio
  line=$("$BIN/capture_bench" "$CAPTURE_BYTES")
  echo "  capture_bench: $line"
  local pipe="sh -c 'head -c $CAPTURE_BYTES /dev/zero | cat > /dev/null'"
  # Information only: the same program with glibc's malloc asking for
  # transparent huge pages (the remedy for its page faults), and the cost of
  # merely filling 256 MiB of fresh memory, which any capture pays.
  hyperfine -N --style basic --warmup 1 --runs "${CAPTURE_RUNS:-10}" --export-csv "$WORK/capture.csv" \
    "$BIN/capture_bench $CAPTURE_BYTES" "$pipe" \
    "env GLIBC_TUNABLES=glibc.malloc.hugetlb=1 $BIN/capture_bench $CAPTURE_BYTES" \
    "$BIN/capture_bench --touch-only $CAPTURE_BYTES" >"$WORK/capture.hyperfine" 2>&1
  local medians run cat thp touch
  mapfile -t medians < <(hyperfine_medians "$WORK/capture.csv")
  run=${medians[0]} cat=${medians[1]} thp=${medians[2]} touch=${medians[3]}
  printf '  capture %s (%s)   cat pipe (reference) %s (%s)   throughput ratio %sx\n' \
    "$(ms "$run")" "$(mib_per_s "$run")" "$(ms "$cat")" "$(mib_per_s "$cat")" "$(ratio "$cat" "$run")"
  printf '  (with glibc.malloc.hugetlb=1: %s, throughput ratio %sx)\n' "$(ms "$thp")" "$(ratio "$cat" "$thp")"
  printf '  (filling 256 MiB of fresh memory alone: %s, %sx the cat pipe)\n' "$(ms "$touch")" "$(ratio "$touch" "$cat")"
  verdict "capture / cat pipe (throughput)" "$(ratio "$cat" "$run")" ">=" 0.7
  rss_ratio=$(sed -n 's/.*= \([0-9.]*\)x the output.*/\1/p' <<<"$line")
  verdict "capture peak RSS / output size" "$rss_ratio" "<" 2.5
}

reader() {
  echo "== 4. extract_additional_context over 64 MiB of mixed lines vs a plain line count"
  "$BIN/envelope_bench" --benchmark_out="$WORK/reader.csv" --benchmark_out_format=csv \
    --benchmark_repetitions="${READER_REPETITIONS:-3}" --benchmark_report_aggregates_only=true |
    sed 's/^/  /'
  local reader lines
  reader=$(awk -F, '$1 ~ /BM_ExtractAdditionalContext.*_median/ { print $6 }' "$WORK/reader.csv")
  lines=$(awk -F, '$1 ~ /BM_CountLines.*_median/ { print $6 }' "$WORK/reader.csv")
  awk -v r="$reader" -v l="$lines" 'BEGIN {
    printf "  reader %.1f MB/s   line count (reference) %.1f MB/s   ratio %.4fx\n", r / 1e6, l / 1e6, r / l }'
  SUMMARY+=("$(printf '%-52s %8s    (no goal; reference: line count)' "reader / line count (MB/s)" \
    "$(awk -v r="$reader" -v l="$lines" 'BEGIN { printf "%.4f", r / l }')")")
}

# Each run reads one line in a process of its own, whose peak RSS is then
# the reader's; the headline figures are the median throughput of the runs
# and the largest peak.
reader_large_lines() {
  echo "== 5. extract_additional_context on one 200 MB envelope line (absolute goals)"
  local kind i out mbps peak
  for kind in numbers string; do
    : >"$WORK/large-$kind.txt"
    for ((i = 0; i < ${LARGE_RUNS:-3}; i++)); do
      out=$("$BIN/envelope_bench" --large "$kind") || return 1
      echo "  $out" | tee -a "$WORK/large-$kind.txt"
    done
    mbps=$(sed -n 's/.*(\([0-9.]*\) MB\/s;.*/\1/p' "$WORK/large-$kind.txt" | sort -n |
      awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
    peak=$(sed -n 's/.*= \([0-9.]*\)x the line.*/\1/p' "$WORK/large-$kind.txt" | sort -n | tail -1)
    verdict "reader, 200 MB $kind line (MB/s, median)" "$mbps" ">=" 50
    verdict "reader, 200 MB $kind line: peak beyond it / line" "$peak" "<=" 1
  done
}

# The whole first-install case on one huge envelope line; the headline is
# the largest peak RSS of the suite over the runs.
case_large_line() {
  local bytes=200000000 i kib peak=0
  echo "== 6. the first-install case on one 200 MB envelope line (the suite's peak RSS)"
  for ((i = 0; i < ${LARGE_RUNS:-3}; i++)); do
    BIN_EXE_vyrn=$BIN/large_envelope_vyrn PFR_BENCH_ENVELOPE_BYTES=$bytes PRIMER_FIRST_RUN_HOOK_TIMEOUT=0 \
      /usr/bin/time -f %M -o "$WORK/case.rss" "$BIN/primer_first_run" \
      --gtest_filter=primer_first_run.first_install_emits_primer_and_writes_sentinel >"$WORK/case.log" 2>&1 ||
      { cat "$WORK/case.log" >&2; return 1; }
    kib=$(tail -1 "$WORK/case.rss")
    awk -v k="$kib" -v b="$bytes" 'BEGIN { printf "  peak RSS %.1f MiB (%.3f GiB) = %.3fx the line\n", k / 1024, k / 1048576, k * 1024 / b }'
    [ "$kib" -gt "$peak" ] && peak=$kib
  done
  verdict "first-install case, 200 MB line: peak RSS / line" \
    "$(awk -v k="$peak" -v b="$bytes" 'BEGIN { printf "%.3f", k * 1024 / b }')" "<=" 2.2
}

need_packages base bench
build
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

failed=0
for step in suite_vs_floor vyrn_latency capture reader reader_large_lines case_large_line; do
  "$step" || { echo "!! $step could not run" >&2; failed=1; }
  echo
done
echo "== summary (figure, ratio, goal)"
printf '  %s\n' "${SUMMARY[@]}"
exit "$failed"
