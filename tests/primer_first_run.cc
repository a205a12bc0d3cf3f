// primer_first_run: the acceptance suite for the first-run primer of
// `vyrn hook-check`.
//
// The entry hands the registry to GoogleTest, which reads the command
// line (--gtest_filter, --gtest_list_tests, --gtest_output, --gtest_repeat,
// sharding, ...), runs the cases and reports each under its name. The exit
// status is 0 when every case that ran passed and 101 otherwise, including
// for an argument that GoogleTest does not take and for a filter that
// selects no case.
//
// The vyrn under test is BIN_EXE_vyrn, or `vyrn` beside this executable;
// a line before the first case names it, and so do the XML and JSON
// reports. The entry adds to GoogleTest's what a person testing a vyrn of
// their own needs: each failure followed by the case's runs of vyrn and a
// line that runs the case alone again, --help and --version, an error for a
// filter that selects no case, and control characters shown visibly on a
// terminal.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fixtures/case_failure.h"
#include "fixtures/case_record.h"
#include "fixtures/case_report.h"
#include "fixtures/env_guard.h"
#include "fixtures/hook_runner.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "platform/program_record.h"
#include "platform/terminal.h"
#include "platform/utf8_path.h"
#include "tests/primer_cases.h"
#include "tests/visible_printer.h"

namespace {

struct CaseEntry {
  std::string_view name;
  void (*body)();
  pfr::SourcePlace where;
};

// In ascending byte order of the names. A case is independent of the
// others and of this order. Each entry's place is its line in the list.
constexpr CaseEntry kRegistry[] = {
#define PFR_CASE(name) {#name, &pfr::cases::name, pfr::SourcePlace::current()},
#include "tests/case_names.inc"
#undef PFR_CASE
};

constexpr std::string_view kSuiteName = "primer_first_run";
constexpr int kFailed = 101;

// How this run of the suite was started, taken once before any case runs:
// the vyrn under test and this program's own path, for the lines that tell
// a person which vyrn was tested and how to run one case again.
struct SuiteStart {
  pfr::VyrnLocation vyrn;
  std::string program;  // this executable, as absolute as the system tells
};

const SuiteStart& suite_start() {
  static const SuiteStart start = [] {
    SuiteStart s{pfr::find_vyrn(), pfr::utf8_of(pfr::current_executable_path())};
    if (s.program.empty()) s.program = pfr::program_record().argv0;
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

std::string rerun_line_for(std::string_view case_name) {
  const SuiteStart& start = suite_start();
  return pfr::rerun_line(pfr::kUserPrompt, vyrn_for_rerun(start.vyrn), start.program, kSuiteName, case_name);
}

// Runs one case body. Returning is passing; a CaseFailure thrown from any
// depth becomes the case's one failure, reported at the failed check with
// the check's message as it stands, then what the case did (its runs of
// vyrn, its kept home) and how to run it alone again.
class RegisteredCase : public testing::Test {
 public:
  explicit RegisteredCase(const CaseEntry& entry) : entry_(entry) {}

  void TestBody() override {
    pfr::CaseRecording recording;
    try {
      entry_.body();
    } catch (const pfr::CaseFailure& failure) {
      // GoogleTest's own reporting path, minus the "Failed" line that
      // ADD_FAILURE_AT puts before the message: the message stands alone.
      // It is streamed, not passed as a C string, so that a NUL from the
      // child's output does not cut it short (GoogleTest shows it as \0).
      GTEST_MESSAGE_AT_(failure.where.file_name(), failure.where.line(), "",
                        testing::TestPartResult::kNonFatalFailure)
          << failure.message << pfr::failure_context(recording.record(), rerun_line_for(entry_.name));
    }
  }

 private:
  const CaseEntry& entry_;
};

void register_cases() {
  for (const CaseEntry& entry : kRegistry) {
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
void stop_cleanly_on_interrupt(const char* program) {
  pfr::take_interrupts([program](const std::string& interrupt) {
    pfr::ENV_LOCK.lock();
    std::fflush(stdout);
    std::fprintf(stderr, "%s: interrupted by %s: the running case was stopped and cleaned up, no further case runs\n",
                 program, interrupt.c_str());
    std::fflush(stderr);
  });
}

// A bound on each run of vyrn that can't be read stops the suite before
// any case runs: every case would fail for it alone.
bool hook_bound_is_readable(const char* program) {
  try {
    pfr::hook_time_limit();
    return true;
  } catch (const std::invalid_argument& error) {
    std::fprintf(stderr, "%s: %s\n", program, error.what());
    return false;
  }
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
// property of the run in the XML and JSON reports; and a warning when the
// variable that names it is unset while one spelt in other letter case is
// set, which would otherwise test the vyrn beside the suite in silence.
class VyrnUnderTest : public testing::Environment {
 public:
  void SetUp() override {
    const pfr::VyrnLocation& vyrn = suite_start().vyrn;
    print_line("vyrn under test: " + pfr::describe_vyrn(vyrn));
    if (vyrn.source != pfr::VyrnLocation::Source::kVariable) {
      for (const std::string& name : pfr::misspelt_vyrn_variables(pfr::Environment::snapshot_of_process())) {
        print_line("warning: " + name + " is set, but the suite reads " + std::string(pfr::VYRN_PATH_VARIABLE) +
                   " (letter case matters), which is unset; " + name + " is ignored");
      }
    }
    testing::Test::RecordProperty("vyrn_under_test", vyrn.problem.empty() ? pfr::utf8_of(vyrn.absolute_path) : "");
    testing::Test::RecordProperty("vyrn_found_by", found_by(vyrn));
  }

 private:
  static std::string found_by(const pfr::VyrnLocation& vyrn) {
    switch (vyrn.source) {
      case pfr::VyrnLocation::Source::kVariable: return std::string(pfr::VYRN_PATH_VARIABLE);
      case pfr::VyrnLocation::Source::kBesideSuite: return "beside the suite";
      case pfr::VyrnLocation::Source::kNowhere: break;
    }
    return "not found";
  }
};

// GoogleTest leaves in argv what it did not take. Its help flags stay there
// too (it prints the help and runs nothing); anything else is an error.
bool is_help_flag(std::string_view arg) { return arg == "--help" || arg == "-h" || arg == "-?" || arg == "/?"; }

// What the suite adds to GoogleTest's help.
// The full name of every case, a line each.
void print_case_names(std::FILE* out) {
  for (const CaseEntry& entry : kRegistry) {
    std::fprintf(out, "  %s.%s\n", kSuiteName.data(), std::string(entry.name).c_str());
  }
}

void print_help_addition() {
  std::printf(
      "\n"
      "primer_first_run %s checks one behaviour of `vyrn hook-check`: on a first\n"
      "install it shows a brief primer once and records that in a sentinel file;\n"
      "afterwards, as a guarded child or for a subagent, it stays silent. Seven\n"
      "cases, each in a fresh temporary home:\n",
      PFR_VERSION);
  print_case_names(stdout);
  std::printf(
      "\n"
      "The vyrn under test:\n"
      "  BIN_EXE_vyrn=<path>   the vyrn to test (a relative path is taken from the\n"
      "                        working directory). Unset: `vyrn%s` beside this program\n"
      "                        (or in its parent folder when this one is called deps).\n"
      "Environment:\n"
      "  PRIMER_FIRST_RUN_HOOK_TIMEOUT=<seconds>   stop a run of vyrn that takes longer,\n"
      "                        with all it started, and fail its case (0: no bound;\n"
      "                        default: %lld)\n"
      "  PRIMER_FIRST_RUN_KEEP_HOME=1   keep the home of each failed case and show its path\n"
      "Exit status:\n"
      "  0    every case that ran passed\n"
      "  101  a case failed, an argument was not understood, or the filter selected no case\n"
      "What a vyrn must do: README.md, section \"What your vyrn must do\".\n",
      std::string(pfr::kExecutableSuffix).c_str(), static_cast<long long>(pfr::kDefaultHookTimeout.count()));
}

// True when the run just made selected no case at all. A shard may rightly
// hold none (more shards than cases), so under sharding it never counts.
bool selected_no_case() {
  if (pfr::get_process_env("GTEST_TOTAL_SHARDS")) return false;
  return testing::UnitTest::GetInstance()->test_to_run_count() == 0;
}

void report_empty_selection() {
  std::fprintf(stderr, "%s: the filter '%s' selects none of the cases, which are:\n", kSuiteName.data(),
               GTEST_FLAG_GET(filter).c_str());
  print_case_names(stderr);
}

}  // namespace

int main(int argc, char** argv) {
  // First: the suite finds the vyrn beside itself from this where the
  // system can't name the running program.
  pfr::remember_program_path(argv[0]);
  // Before any other thread starts: see take_interrupts.
  stop_cleanly_on_interrupt(argv[0]);
  testing::InitGoogleTest(&argc, argv);
  bool help = false;
  for (int i = 1; i < argc; ++i) {
    if (is_help_flag(argv[i])) {
      help = true;
      continue;
    }
    if (std::string_view(argv[i]) == "--version") {
      std::printf("%s %s\n", kSuiteName.data(), PFR_VERSION);
      return 0;
    }
    std::fprintf(stderr, "%s: unknown argument '%s'\nusage: %s [GoogleTest options, see --help]\n", argv[0], argv[i],
                 argv[0]);
    return kFailed;
  }
  if (help) {
    print_help_addition();
    return 0;
  }
  if (!hook_bound_is_readable(argv[0])) return kFailed;
  register_cases();
  testing::AddGlobalTestEnvironment(std::make_unique<VyrnUnderTest>().release());
  if (pfr::stdout_is_terminal()) pfr::show_control_characters_visibly();
  const bool passed = RUN_ALL_TESTS() == 0;
  if (!GTEST_FLAG_GET(list_tests) && selected_no_case()) {
    report_empty_selection();
    return kFailed;
  }
  return passed ? 0 : kFailed;
}
