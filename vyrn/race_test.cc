// Many first runs at once in one fresh home: the host starts hooks for
// parallel tool calls together, and the user must see the primer once.
#include <algorithm>
#include <chrono>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "vyrn/test_home.h"

namespace vyrn::test_support {
namespace {

constexpr int kRuns = 64;
constexpr int kRounds = 3;

struct Outcome {
  pfr::ProcessResult result;
  std::string spawn_error;
};

std::vector<Outcome> run_together(const pfr::Environment& env, Publishing publishing) {
  std::vector<Outcome> outcomes(kRuns);
  std::latch start(kRuns);
  std::vector<std::thread> threads;
  for (Outcome& outcome : outcomes) {
    threads.emplace_back([&start, &env, &outcome, publishing] {
      start.arrive_and_wait();
      try {
        outcome.result = run_vyrn({"hook-check"}, env, R"({"session_id":"s","tool_name":"Read"})", publishing);
      } catch (const std::exception& e) {
        outcome.spawn_error = e.what();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  return outcomes;
}

class VyrnRace : public ::testing::TestWithParam<Publishing> {};

// Where hard links are missing, the no-replace rename must be as exclusive
// as the link; where the system has no such rename, every run says why it
// recorded nothing, shows nothing, and leaves the home empty.
TEST_P(VyrnRace, SimultaneousFirstRunsShowThePrimerOnce) {
  const Publishing publishing = GetParam();
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDir root;
    pfr::Environment env = vyrn_env(root);
    // Missing, so the runs also race to create the directories.
    std::string home = root / "fresh/kvx";
    env.set("KVX_HOME", home);

    int primers = 0;
    for (const Outcome& outcome : run_together(env, publishing)) {
      ASSERT_EQ(outcome.spawn_error, "");
      EXPECT_TRUE(outcome.result.status.success()) << outcome.result.status.debug();
      if (!can_record(publishing)) {
        EXPECT_TRUE(outcome.result.stderr_bytes.starts_with("vyrn hook-check: primer not shown: cannot create "))
            << outcome.result.stderr_bytes;
      } else {
        EXPECT_EQ(outcome.result.stderr_bytes, "");
      }
      if (outcome.result.stdout_bytes.empty()) continue;
      ++primers;
      EXPECT_EQ(lines_of(outcome.result.stdout_bytes).size(), 1u);
      EXPECT_NE(outcome.result.stdout_bytes.find("<kvx-primer>"), std::string::npos);
    }
    if (!can_record(publishing)) {
      EXPECT_EQ(primers, 0);
      EXPECT_EQ(list_dir(home), std::vector<std::string>{});
      continue;
    }
    EXPECT_EQ(primers, 1);
    EXPECT_EQ(list_dir(home), std::vector<std::string>{"last-seen-version.json"});
    EXPECT_EQ(read_file(home + "/last-seen-version.json"), R"({"version":"9.9.9"})");
  }
}

INSTANTIATE_TEST_SUITE_P(Publishing, VyrnRace, ::testing::Values(Publishing::kAsUsual, Publishing::kWithoutHardLinks),
                         [](const ::testing::TestParamInfo<Publishing>& row) { return publishing_name(row.param); });

}  // namespace
}  // namespace vyrn::test_support
