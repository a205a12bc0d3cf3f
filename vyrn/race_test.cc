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

namespace vyrn::testing {
namespace {

constexpr int kRuns = 64;
constexpr int kRounds = 3;

struct Outcome {
  pfr::ProcessResult result;
  std::string spawn_error;
};

std::vector<Outcome> run_together(const pfr::Environment& env) {
  std::vector<Outcome> outcomes(kRuns);
  std::latch start(kRuns);
  std::vector<std::thread> threads;
  for (Outcome& outcome : outcomes) {
    threads.emplace_back([&start, &env, &outcome] {
      start.arrive_and_wait();
      try {
        outcome.result = run_vyrn({"hook-check"}, env, R"({"session_id":"s","tool_name":"Read"})");
      } catch (const std::exception& e) {
        outcome.spawn_error = e.what();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  return outcomes;
}

TEST(VyrnRace, SimultaneousFirstRunsShowThePrimerOnce) {
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDir root;
    pfr::Environment env = vyrn_env(root);
    // Missing, so the runs also race to create the directories.
    std::string home = root / "fresh/kvx";
    env.set("KVX_HOME", home);

    int primers = 0;
    for (const Outcome& outcome : run_together(env)) {
      ASSERT_EQ(outcome.spawn_error, "");
      EXPECT_TRUE(outcome.result.status.success()) << outcome.result.status.debug();
      EXPECT_EQ(outcome.result.stderr_bytes, "");
      if (outcome.result.stdout_bytes.empty()) continue;
      ++primers;
      EXPECT_EQ(lines_of(outcome.result.stdout_bytes).size(), 1u);
      EXPECT_NE(outcome.result.stdout_bytes.find("<kvx-primer>"), std::string::npos);
    }
    EXPECT_EQ(primers, 1);
    EXPECT_EQ(list_dir(home), std::vector<std::string>{"last-seen-version.json"});
    EXPECT_EQ(read_file(home + "/last-seen-version.json"), R"({"version":"9.9.9"})");
  }
}

}  // namespace
}  // namespace vyrn::testing
