// A first run killed by SIGKILL at any moment, on POSIX.
#include <algorithm>
#include <chrono>
#include <string>

#include "gtest/gtest.h"
#include "vyrn/test_home.h"

namespace vyrn::test_support {
namespace {

constexpr int kSweepSteps = 40;

// Kills first runs at kSweepSteps evenly spaced moments up to twice
// `span_micros`, checks what each left, and returns how many recorded the
// sentinel.
int sweep_kills(long span_micros, Publishing publishing) {
  const long step_micros = span_micros * 2 / kSweepSteps + 1;
  const std::string kWhole = R"({"version":"9.9.9"})";
  int recorded = 0;
  // Step 0 would be "timeout 0", which means no time limit at all.
  for (int step = 1; step <= kSweepSteps; ++step) {
    SCOPED_TRACE("killed after " + std::to_string(step * step_micros) + " us");
    TempDir root;
    pfr::Environment env = vyrn_env(root);
    const std::string sentinel = root / "kvx/last-seen-version.json";
    const std::string delay = std::to_string(static_cast<double>(step * step_micros) / 1e6);
    pfr::run_process(pfr::Command{
        "/usr/bin/timeout", {"-s", "KILL", delay, vyrn_path(publishing), "hook-check"}, env, R"({"session_id":"s"})"});

    const bool left_sentinel = exists(sentinel);
    if (left_sentinel) {
      ++recorded;
      EXPECT_EQ(read_file(sentinel), kWhole);
    }
    const pfr::ProcessResult next = run_vyrn({"hook-check"}, env, R"({"session_id":"s"})", publishing);
    EXPECT_EQ(next.stdout_bytes.find("<kvx-primer>") != std::string::npos, !left_sentinel);
    EXPECT_EQ(read_file(sentinel), kWhole);
  }
  return recorded;
}

// A first run killed at any moment leaves either no sentinel or the whole
// one, never a part: the sentinel only ever appears by link() (or, where
// hard links are missing, a no-replace rename) of a temporary file that was
// written (and synced) in full. The test sweeps the moment of
// the SIGKILL across a whole run (measured first, so a slow sanitized build
// is swept as well), from before exec to after exit, and checks both what
// is left and that a later run still behaves: it primes when the killed run
// recorded nothing, and stays silent otherwise. On a machine whose load
// changes between the measurement and the sweep, a sweep may fall wholly
// before or after the window; it is then taken again, narrower or wider.
class VyrnKill : public ::testing::TestWithParam<Publishing> {};

TEST_P(VyrnKill, KilledFirstRunNeverLeavesAPartialSentinel) {
  const Publishing publishing = GetParam();
  if (!can_record(publishing)) GTEST_SKIP() << "this system publishes nothing without hard links";
  long span_micros = first_run_micros(publishing);
  int recorded = 0;
  for (int attempt = 0; attempt < 4; ++attempt) {
    recorded = sweep_kills(span_micros, publishing);
    if (recorded == kSweepSteps) {
      span_micros /= 4;
    } else if (recorded == 0) {
      span_micros *= 4;
    } else {
      break;
    }
  }
  // Both outcomes must have happened, or the sweep missed the window.
  EXPECT_GT(recorded, 0);
  EXPECT_LT(recorded, kSweepSteps);
}

INSTANTIATE_TEST_SUITE_P(Publishing, VyrnKill, ::testing::Values(Publishing::kAsUsual, Publishing::kWithoutHardLinks),
                         [](const ::testing::TestParamInfo<Publishing>& row) { return publishing_name(row.param); });

}  // namespace
}  // namespace vyrn::test_support
