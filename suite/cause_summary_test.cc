#include "suite/cause_summary.h"

#include <gtest/gtest.h>

#include "suite/fixtures/failure_cause.h"

namespace pfr {
namespace {

// One fault that fails several cases reads as one cause; two as two, each
// with the cases it failed, in the order first met.
TEST(CausesSummaryTest, EachCauseOnceWithTheCasesItFailed) {
  const FailureCause pretty{"the envelope is pretty-printed", "print it on one line"};
  const FailureCause placed{"the placed sentinel was not taken", ""};
  EXPECT_EQ(causes_summary({}), "");
  EXPECT_EQ(causes_summary({{"a", pretty}, {"b", pretty}, {"c", pretty}}),
            "The failed cases have one cause:\n"
            "- the envelope is pretty-printed\n"
            "  failed: a b c\n"
            "  fix: print it on one line\n");
  EXPECT_EQ(causes_summary({{"a", pretty}, {"d", placed}, {"e", pretty}}),
            "The failed cases have 2 causes:\n"
            "- the envelope is pretty-printed\n"
            "  failed: a e\n"
            "  fix: print it on one line\n"
            "- the placed sentinel was not taken\n"
            "  failed: d\n");
  // Each cause with the line that runs its cases again, in the order they
  // failed.
  const RerunLine rerun = [](const std::vector<std::string>& names) {
    std::string line = "run";
    for (const std::string& name : names) line += " " + name;
    return line;
  };
  EXPECT_EQ(causes_summary({{"a", pretty}, {"d", placed}, {"e", pretty}}, rerun),
            "The failed cases have 2 causes:\n"
            "- the envelope is pretty-printed\n"
            "  failed: a e\n"
            "  fix: print it on one line\n"
            "  to run these again: run a e\n"
            "- the placed sentinel was not taken\n"
            "  failed: d\n"
            "  to run it again: run d\n");
}

}  // namespace
}  // namespace pfr
