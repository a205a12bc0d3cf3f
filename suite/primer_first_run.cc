// primer_first_run: the acceptance suite for the first-run primer of
// `vyrn hook-check`.
//
// The entry hands the cases (suite/case_list.h) to GoogleTest, which reads
// the command line (--gtest_filter, --gtest_list_tests, --gtest_output,
// --gtest_repeat, sharding, ...), runs the cases and reports each under its
// name. The exit status is 0 when every case that ran passed and 101
// otherwise, including for an argument that GoogleTest does not take and
// when a check stops the suite before any case (suite/preflight.h).
//
// The vyrn under test is BIN_EXE_vyrn, or `vyrn` beside this executable;
// a line before the first case names it, and so do the XML and JSON
// reports. The entry adds to GoogleTest's what a person testing a vyrn of
// their own needs: each failure followed by the case's runs of vyrn, the
// failed cases told by cause with a line that runs them again,
// --help (suite/help.h) and
// --version, a clean stop on an interrupt, and control characters shown
// visibly on a terminal.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/environment.h"
#include "platform/interrupt.h"
#include "platform/process.h"
#include "platform/program_record.h"
#include "platform/self_path.h"
#include "platform/terminal.h"
#include "platform/utf8_path.h"
#include "suite/case_list.h"
#include "suite/cause_summary.h"
#include "suite/fixtures/case_failure.h"
#include "suite/fixtures/case_record.h"
#include "suite/fixtures/case_report.h"
#include "suite/fixtures/env_guard.h"
#include "suite/fixtures/failure_notes.h"
#include "suite/fixtures/hook_bound.h"
#include "suite/fixtures/told_earlier.h"
#include "suite/fixtures/vyrn_location.h"
#include "suite/help.h"
#include "suite/interrupt_hold.h"
#include "suite/preflight.h"
#include "suite/report_file.h"
#include "suite/visible_printer.h"

namespace {

using pfr::CaseEntry;
using pfr::kSuiteName;

// How this run of the suite was started, taken once before any case runs:
// the vyrn under test and this program's own path, for the lines that tell
// a person which vyrn was tested and how to run one case again.
struct SuiteStart {
  pfr::VyrnLocation vyrn;
  std::string program;  // this executable, as absolute as the system tells
  // The suite's own variables that are set, which shape every case.
  std::vector<std::pair<std::string, std::string>> settings;
};

const SuiteStart& suite_start() {
  static const SuiteStart start = [] {
    SuiteStart s{pfr::find_vyrn(), pfr::utf8_of(pfr::current_executable_path()), {}};
    if (s.program.empty()) s.program = pfr::program_record().argv0;
    for (std::string_view name : {pfr::kHookTimeoutVariable, pfr::kKeepHomeVariable}) {
      if (std::optional<std::string> value = pfr::get_process_env(std::string(name))) {
        s.settings.emplace_back(std::string(name), *std::move(value));
      }
    }
    return s;
  }();
  return start;
}

// BIN_EXE_vyrn as the re-run line sets it: the vyrn found, by its absolute
// path, so the line works from any folder; an empty value stays empty, and
// with no vyrn at all the line sets nothing.
std::optional<std::string> vyrn_for_rerun(const pfr::VyrnLocation& vyrn) {
  using Source = pfr::VyrnLocation::Source;
  if (vyrn.source == Source::kNowhere) return std::nullopt;
  if (vyrn.source == Source::kVariable && vyrn.variable_value.empty()) return std::string();
  return pfr::utf8_of(vyrn.absolute_path);
}

std::string rerun_line_for(const std::vector<std::string>& case_names) {
  const SuiteStart& start = suite_start();
  return pfr::rerun_line(pfr::kUserPrompt, vyrn_for_rerun(start.vyrn), start.program, kSuiteName, case_names,
                         start.settings);
}

// What the failed cases of the running round have told.
pfr::ToldEarlier& told_this_round() {
  static pfr::ToldEarlier told;
  return told;
}

// Each round of the cases (--gtest_repeat) tells its faults afresh.
class ForgetWhatWasTold : public testing::EmptyTestEventListener {
  void OnTestIterationStart(const testing::UnitTest&, int) override { told_this_round().forget(); }
};

// Set once a case, or the end of the run, waits for the interrupt.
std::atomic<bool> waiting_for_the_interrupt{false};

// Once an interrupt has come, the thread that took it ends the process as
// soon as it holds ENV_LOCK. Nothing else may take the lock or end the
// process before it: a case that followed the interrupted one would (the
// lock is not fair) and so would the end of the run, with 101.
[[noreturn]] void wait_for_the_interrupt_to_end_us() {
  waiting_for_the_interrupt = true;
  waiting_for_the_interrupt.notify_all();
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// Runs one case body. Returning is passing; a CaseFailure thrown from any
// depth becomes the case's one failure, reported at the failed check with
// the check's message as it stands, then what the case did (its runs of
// vyrn, its kept home) and how to run it alone again.
class RegisteredCase : public testing::Test {
 public:
  explicit RegisteredCase(const CaseEntry& entry) : entry_(entry) {}

  void TestBody() override {
    if (pfr::interrupt_taken()) wait_for_the_interrupt_to_end_us();
    pfr::CaseRecording recording;
    try {
      entry_.body();
      if (!recording.record().left_behind.empty()) fail_with_what_was_left(recording.record());
    } catch (const pfr::CaseFailure& failure) {
      // GoogleTest's own reporting path, minus the "Failed" line that
      // ADD_FAILURE_AT puts before the message: the message stands alone.
      // It is streamed, not passed as a C string, so that a NUL from the
      // child's output does not cut it short (GoogleTest shows it as \0).
      GTEST_MESSAGE_AT_(failure.where.file_name(), failure.where.line(), "",
                        testing::TestPartResult::kNonFatalFailure)
          << failure.message
          << pfr::failure_context(recording.record(), failure.message, entry_.name, told_this_round(),
                                  pfr::kUserPrompt);
      pfr::report_failure_cause(std::string(entry_.name),
                                recording.record().cause.value_or(pfr::cause_of_message(failure.message)));
    }
  }

 private:
  // A case that would pass fails all the same when its folders could not
  // be removed: what vyrn left there stays on the machine.
  void fail_with_what_was_left(const pfr::CaseRecord& record) {
    const std::string message = pfr::left_behind_text(record.left_behind);
    GTEST_MESSAGE_AT_(entry_.where.file_name(), entry_.where.line(), "", testing::TestPartResult::kNonFatalFailure)
        << message;
    pfr::report_failure_cause(std::string(entry_.name),
                              {"vyrn left in its case's folders what the suite could not remove (a mount, a file the "
                               "system refuses to delete)",
                               "leave nothing mounted or undeletable under KVX_HOME or in the working directory"});
  }

  const CaseEntry& entry_;
};

void register_cases() {
  for (const CaseEntry& entry : pfr::kCases) {
    testing::RegisterTest(std::string(kSuiteName).c_str(), std::string(entry.name).c_str(), nullptr, nullptr,
                          entry.where.file_name(), entry.where.line(),
                          // GoogleTest takes ownership of the test object.
                          [&entry]() -> testing::Test* { return std::make_unique<RegisteredCase>(entry).release(); });
  }
}

// An interrupt (Ctrl-C, a CI runner's SIGTERM) stops the running hook, then
// waits for ENV_LOCK, which the interrupted case releases last, after its
// home is removed and the environment restored. Holding the lock, no
// further case starts; the process says why it stops and ends by the
// interrupt.
//
// The build for the suite's own tests holds the interrupt's thread back
// until a case, or the end of the run, waits for it (suite/interrupt_hold.h).
void stop_cleanly_on_interrupt(const char* program) {
  const bool held = pfr::interrupt_waits_for_a_case();
  pfr::take_interrupts([program, held](const std::string& interrupt) {
    if (held) waiting_for_the_interrupt.wait(false);
    pfr::ENV_LOCK.lock();
    std::fflush(stdout);
    std::fprintf(stderr, "%s: interrupted by %s: the running case was stopped and cleaned up, no further case runs\n",
                 program, interrupt.c_str());
    std::fflush(stderr);
  });
}

// A line of ours on the console. A person at a terminal sees control
// characters (from a path, say) spelt out, never acted on.
void print_line(const std::string& line) {
  const std::string shown = pfr::stdout_is_terminal() ? pfr::visible_control_characters(line) : line;
  std::fwrite(shown.data(), 1, shown.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Before the first case: which vyrn is tested, on the console and as a
// property of the run in the XML and JSON reports.
class VyrnUnderTest : public testing::Environment {
 public:
  void SetUp() override {
    const pfr::VyrnLocation& vyrn = suite_start().vyrn;
    print_line("vyrn under test: " + pfr::describe_vyrn(vyrn));
    if (const std::string why = pfr::why_escapes_go_unseen(); !why.empty()) {
      print_line("escaped processes: " + why + ", where the suite finds a process that leaves vyrn's process group "
                 "(setsid, a double fork): such a process is not stopped, and may outlive its case");
    }
    testing::Test::RecordProperty("vyrn_under_test", vyrn.problem.empty() ? pfr::utf8_of(vyrn.absolute_path) : "");
    testing::Test::RecordProperty("vyrn_found_by", found_by(vyrn));
  }

 private:
  static std::string found_by(const pfr::VyrnLocation& vyrn) {
    switch (vyrn.source) {
      case pfr::VyrnLocation::Source::kVariable: return std::string(pfr::kVyrnPathVariable);
      case pfr::VyrnLocation::Source::kBesideSuite: return "beside the suite";
      case pfr::VyrnLocation::Source::kNowhere: break;
    }
    return "not found";
  }
};

// Hands the command line to GoogleTest, with the suite's own part of --help
// first and --version answered here. Returns the exit status when the run
// ends here: after --help or --version, or for an argument not understood.
std::optional<int> take_command_line(int* argc, char** argv) {
  // GoogleTest prints its part of the help from InitGoogleTest, for --help
  // alone in the release we build with: every spelling reaches it as that.
  static char gtest_help[] = "--help";
  bool help = false;
  for (int i = 1; i < *argc; ++i) {
    if (!pfr::is_help_flag(argv[i])) continue;
    help = true;
    argv[i] = gtest_help;
  }
  if (help) pfr::print_help_part();
  testing::InitGoogleTest(argc, argv);
  // GoogleTest leaves in argv what it did not take. Its help flags stay there
  // too (it prints the help and runs nothing); anything else is an error.
  for (int i = 1; i < *argc; ++i) {
    if (pfr::is_help_flag(argv[i])) continue;
    if (std::string_view(argv[i]) == "--version") {
      std::printf("%s %s\n", kSuiteName.data(), PFR_VERSION);
      return 0;
    }
    std::fprintf(stderr, "%s: unknown argument '%s'\nusage: %s [GoogleTest options, see --help]\n", argv[0], argv[i],
                 argv[0]);
    return pfr::kSuiteFailed;
  }
  if (help) return 0;
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  // First: the suite finds the vyrn beside itself from this where the
  // system can't name the running program.
  pfr::remember_program_path(argv[0]);
  // Before any other thread starts: see take_interrupts.
  stop_cleanly_on_interrupt(argv[0]);
  if (const std::optional<int> status = take_command_line(&argc, argv)) return *status;
  if (const std::optional<int> status = pfr::stop_before_any_case(argv[0], suite_start().vyrn)) return *status;
  register_cases();
  testing::AddGlobalTestEnvironment(std::make_unique<VyrnUnderTest>().release());
  if (pfr::stdout_is_terminal()) pfr::show_control_characters_visibly();
  // An interrupted run ends with the line that says so, not a summary.
  pfr::summarize_causes_after_the_cases(
      [](const std::string& summary) {
        if (pfr::interrupt_taken()) return;
        print_line("");
        print_line(summary.substr(0, summary.size() - 1));
      },
      rerun_line_for);
  testing::UnitTest::GetInstance()->listeners().Append(std::make_unique<ForgetWhatWasTold>().release());
  const bool passed = RUN_ALL_TESTS() == 0;
  if (pfr::interrupt_taken()) wait_for_the_interrupt_to_end_us();
  std::string problem;
  if (!pfr::make_xml_report_well_formed(GTEST_FLAG_GET(output), argv[0], &problem)) {
    std::fprintf(stderr, "%s: %s\n", argv[0], problem.c_str());
    return pfr::kSuiteFailed;
  }
  return passed ? 0 : pfr::kSuiteFailed;
}
