#include "suite/cause_summary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace pfr {
namespace {

struct FailedCases {
  std::mutex lock;
  std::vector<std::pair<std::string, FailureCause>> causes;
};

FailedCases& failed_cases() {
  static FailedCases instance;
  return instance;
}

// GoogleTest calls the listeners that end something in the reverse order
// of their adding, so its own printer, added first, prints an iteration's
// summary before this one's end of the iteration comes. The summary is
// printed at the end of the program, then, or at the start of the next
// iteration for all but the last.
class CauseSummary : public testing::EmptyTestEventListener {
 public:
  CauseSummary(std::function<void(const std::string&)> print, RerunLine rerun)
      : print_(std::move(print)), rerun_(std::move(rerun)) {}

  void OnTestIterationStart(const testing::UnitTest&, int iteration) override {
    if (iteration > 0) print_pending();
  }
  void OnTestProgramEnd(const testing::UnitTest&) override { print_pending(); }

 private:
  void print_pending() {
    FailedCases& failed = failed_cases();
    std::vector<std::pair<std::string, FailureCause>> causes;
    {
      const std::lock_guard hold(failed.lock);
      causes.swap(failed.causes);
    }
    if (const std::string summary = causes_summary(causes, rerun_); !summary.empty()) print_(summary);
  }

  std::function<void(const std::string&)> print_;
  RerunLine rerun_;
};

}  // namespace

std::string causes_summary(const std::vector<std::pair<std::string, FailureCause>>& failed, const RerunLine& rerun) {
  std::vector<FailureCause> causes;
  for (const auto& [name, cause] : failed) {
    if (std::find(causes.begin(), causes.end(), cause) == causes.end()) causes.push_back(cause);
  }
  if (causes.empty()) return "";
  std::string summary = causes.size() == 1 ? "The failed cases have one cause:\n"
                                           : "The failed cases have " + std::to_string(causes.size()) + " causes:\n";
  for (const FailureCause& cause : causes) {
    summary += "- " + cause.what + "\n  failed:";
    std::vector<std::string> names;
    for (const auto& [name, its_cause] : failed) {
      if (its_cause == cause) names.push_back(name);
    }
    for (const std::string& name : names) summary += " " + name;
    summary += "\n";
    if (!cause.fix.empty()) summary += "  fix: " + cause.fix + "\n";
    if (rerun) summary += (names.size() == 1 ? "  to run it again: " : "  to run these again: ") + rerun(names) + "\n";
  }
  return summary;
}

void report_failure_cause(const std::string& case_name, const FailureCause& cause) {
  testing::Test::RecordProperty("failure_cause", cause.what);
  if (!cause.fix.empty()) testing::Test::RecordProperty("failure_fix", cause.fix);
  FailedCases& failed = failed_cases();
  const std::lock_guard hold(failed.lock);
  failed.causes.emplace_back(case_name, cause);
}

void summarize_causes_after_the_cases(std::function<void(const std::string&)> print, RerunLine rerun) {
  // GoogleTest takes ownership of the listener.
  testing::UnitTest::GetInstance()->listeners().Append(
      std::make_unique<CauseSummary>(std::move(print), std::move(rerun)).release());
}

}  // namespace pfr
