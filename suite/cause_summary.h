// The summary after the last case, whole: its text (causes_summary) and
// the GoogleTest listener that prints it after GoogleTest's own summary.
// It tells the failed cases by cause: each cause once, with the cases it
// failed, its fix and a line that runs them again; nothing when every case
// passed. The cause of each
// case is named by the fixtures (suite/fixtures/failure_cause.h).
//
// Thread-safety: causes_summary is pure; report_failure_cause may be called
// from any thread; summarize_causes_after_the_cases from the main thread,
// before RUN_ALL_TESTS.
#ifndef PFR_SUITE_CAUSE_SUMMARY_H_
#define PFR_SUITE_CAUSE_SUMMARY_H_

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "suite/fixtures/failure_cause.h"

namespace pfr {

// Builds the line that runs the given cases again.
using RerunLine = std::function<std::string(const std::vector<std::string>& case_names)>;

// The summary's text for the failed cases (name, cause), in the order they
// failed: "The failed cases have one cause:" (or "... have N causes:"),
// then each cause once, in the order first met, with the cases it failed,
// its fix, and the line that `rerun` builds to run those cases again (none
// without `rerun`). Empty when no case failed.
std::string causes_summary(const std::vector<std::pair<std::string, FailureCause>>& failed,
                           const RerunLine& rerun = nullptr);

// Keeps `cause` as that of the running case, named `case_name`, for the
// summary, and adds it to the case's properties in the XML and JSON
// reports (failure_cause, failure_fix).
void report_failure_cause(const std::string& case_name, const FailureCause& cause);

// Has the summary of each run of the cases (one per --gtest_repeat) handed
// to `print` once GoogleTest has printed its own, each cause with the line
// that `rerun` builds for its cases.
void summarize_causes_after_the_cases(std::function<void(const std::string&)> print, RerunLine rerun);

}  // namespace pfr

#endif  // PFR_SUITE_CAUSE_SUMMARY_H_
