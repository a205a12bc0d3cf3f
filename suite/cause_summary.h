// The failed cases told by cause after the last case (see
// suite/fixtures/failure_cause.h): each cause once, with the cases it
// failed and its fix, after GoogleTest's own summary. Nothing is printed
// when every case passed.
//
// Thread-safety: report_failure_cause may be called from any thread; the
// rest from the main thread, before RUN_ALL_TESTS.
#ifndef PFR_SUITE_CAUSE_SUMMARY_H_
#define PFR_SUITE_CAUSE_SUMMARY_H_

#include <functional>
#include <string>

#include "suite/fixtures/failure_cause.h"

namespace pfr {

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
