/*
 * Puts a wrapper around GoogleTest's default console printer, so that failure messages reach it
 * with their control characters made visible. Events pass through the wrapper to the printer
 * unchanged, except for test part results, which are rebuilt with an edited message. Other
 * listeners still get the original result, since only the wrapped printer is handed the copy.
 */
#include "suite/visible_printer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "suite/fixtures/case_record.h"
#include "suite/fixtures/case_report.h"

namespace pfr {
namespace {

// `message` with each file name that the failing case's notes quote
// (case_record.h) shown whole on its line: its line feeds and tabs too.
std::string with_file_names_visible(std::string message) {
  // Without a current record there are no names to look for, and the message goes back as it came.
  const CaseRecord* record = current_case_record();
  if (record == nullptr) return message;
  for (const std::string& name : record->file_names) {
    const std::string shown = visible_file_name(name);
    // An empty name would be found at every position, and a name shown as itself needs no change.
    if (name.empty() || shown == name) continue;
    // The search goes on behind the inserted text, so a shown form that contains the name is not
    // replaced again without end. A name found at 10 and shown in 14 bytes is next looked for from
    // 24.
    for (size_t at = message.find(name); at != std::string::npos; at = message.find(name, at + shown.size())) {
      message.replace(at, name.size(), shown);
    }
  }
  return message;
}

// Hands every event on to the printer it wraps; a test part's message is
// handed on with its control characters made visible.
class VisiblePrinter : public testing::TestEventListener {
 public:
  explicit VisiblePrinter(testing::TestEventListener* inner) : inner_(inner) {}

  void OnTestPartResult(const testing::TestPartResult& result) override {
    // File names go first: they are searched for in their raw form, which the second step may
    // already have altered.
    const std::string message = visible_control_characters(with_file_names_visible(result.message()));
    // A TestPartResult has no way to change its message, so a new one is built with the same type,
    // file and line. It lives only for this call.
    inner_->OnTestPartResult(
        testing::TestPartResult(result.type(), result.file_name(), result.line_number(), message.c_str()));
  }

  void OnTestProgramStart(const testing::UnitTest& unit) override { inner_->OnTestProgramStart(unit); }
  void OnTestIterationStart(const testing::UnitTest& unit, int i) override { inner_->OnTestIterationStart(unit, i); }
  void OnEnvironmentsSetUpStart(const testing::UnitTest& unit) override { inner_->OnEnvironmentsSetUpStart(unit); }
  void OnEnvironmentsSetUpEnd(const testing::UnitTest& unit) override { inner_->OnEnvironmentsSetUpEnd(unit); }
  // The base class gives this event an empty body, so without the override the code would still
  // compile and the printer would silently miss it.
  void OnTestSuiteStart(const testing::TestSuite& suite) override { inner_->OnTestSuiteStart(suite); }
#ifndef GTEST_REMOVE_LEGACY_TEST_CASEAPI_
  // GoogleTest declares the older TestCase events only while this macro is undefined; an override
  // without them would not compile.
  void OnTestCaseStart(const testing::TestCase& suite) override { inner_->OnTestCaseStart(suite); }
#endif
  void OnTestStart(const testing::TestInfo& info) override { inner_->OnTestStart(info); }
  void OnTestDisabled(const testing::TestInfo& info) override { inner_->OnTestDisabled(info); }
  void OnTestEnd(const testing::TestInfo& info) override { inner_->OnTestEnd(info); }
  void OnTestSuiteEnd(const testing::TestSuite& suite) override { inner_->OnTestSuiteEnd(suite); }
#ifndef GTEST_REMOVE_LEGACY_TEST_CASEAPI_
  void OnTestCaseEnd(const testing::TestCase& suite) override { inner_->OnTestCaseEnd(suite); }
#endif
  void OnEnvironmentsTearDownStart(const testing::UnitTest& unit) override {
    inner_->OnEnvironmentsTearDownStart(unit);
  }
  void OnEnvironmentsTearDownEnd(const testing::UnitTest& unit) override { inner_->OnEnvironmentsTearDownEnd(unit); }
  void OnTestIterationEnd(const testing::UnitTest& unit, int i) override { inner_->OnTestIterationEnd(unit, i); }
  void OnTestProgramEnd(const testing::UnitTest& unit) override { inner_->OnTestProgramEnd(unit); }

 private:
  // Owns the printer, which GoogleTest no longer deletes once it is released.
  std::unique_ptr<testing::TestEventListener> inner_;
};

}  // namespace

void show_control_characters_visibly() {
  testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
  testing::TestEventListener* printer = listeners.default_result_printer();
  // There is no default printer left after an earlier call released it, so a second call does
  // nothing and the wrapper is never doubled.
  if (printer == nullptr) return;
  // Release hands the printer over to us; Append hands ours to GoogleTest.
  listeners.Release(printer);
  listeners.Append(std::make_unique<VisiblePrinter>(printer).release());
}

}  // namespace pfr
