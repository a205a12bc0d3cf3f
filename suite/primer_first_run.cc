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

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "suite/fixtures/case_failure.h"
#include "suite/fixtures/case_record.h"
#include "suite/fixtures/case_report.h"
#include "suite/fixtures/env_guard.h"
#include "suite/fixtures/hook_runner.h"
#include "platform/environment.h"
#include "platform/interrupt.h"
#include "platform/program_record.h"
#include "platform/self_path.h"
#include "platform/terminal.h"
#include "platform/utf8_path.h"
#include "suite/empty_selection.h"
#include "suite/primer_cases.h"
#include "suite/visible_printer.h"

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
#include "suite/case_names.inc"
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
  // The suite's own variables that are set, which shape every case.
  std::vector<std::pair<std::string, std::string>> settings;
};

const SuiteStart& suite_start() {
  static const SuiteStart start = [] {
    SuiteStart s{pfr::find_vyrn(), pfr::utf8_of(pfr::current_executable_path()), {}};
    if (s.program.empty()) s.program = pfr::program_record().argv0;
    for (std::string_view name : {pfr::HOOK_TIMEOUT_VARIABLE, pfr::KEEP_HOME_VARIABLE}) {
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

std::string rerun_line_for(std::string_view case_name) {
  const SuiteStart& start = suite_start();
  return pfr::rerun_line(pfr::kUserPrompt, vyrn_for_rerun(start.vyrn), start.program, kSuiteName, case_name,
                         start.settings);
}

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
//
// For the suite's own tests, PRIMER_FIRST_RUN_TEST_HOLD_INTERRUPT=1 holds
// the interrupt's thread back until a case, or the end of the run, waits
// for it: the order that a loaded machine brings about only now and then,
// every time.
void stop_cleanly_on_interrupt(const char* program) {
  const bool held = pfr::get_process_env("PRIMER_FIRST_RUN_TEST_HOLD_INTERRUPT") == "1";
  pfr::take_interrupts([program, held](const std::string& interrupt) {
    if (held) waiting_for_the_interrupt.wait(false);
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
// property of the run in the XML and JSON reports.
class VyrnUnderTest : public testing::Environment {
 public:
  void SetUp() override {
    const pfr::VyrnLocation& vyrn = suite_start().vyrn;
    print_line("vyrn under test: " + pfr::describe_vyrn(vyrn));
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

// The full name of every case, a line each.
std::string case_names_text() {
  std::string names;
  for (const CaseEntry& entry : kRegistry) {
    names.append("  ").append(kSuiteName).append(".").append(entry.name).append("\n");
  }
  return names;
}

// The suite's part of --help: what it checks, the contract in brief, its
// variables and exit statuses, and where the README is.
void print_help_part() {
  std::printf(
      "primer_first_run %s: the acceptance suite for the first-run primer of\n"
      "`vyrn hook-check`. On a first install vyrn shows a brief primer once and\n"
      "records that in a sentinel file; afterwards, as a guarded child or for a\n"
      "subagent, it stays silent. Seven cases, each in a fresh, empty temporary\n"
      "folder T (the home, the KVX home and the plugin root at once):\n",
      PFR_VERSION);
  std::fputs(case_names_text().c_str(), stdout);
  std::printf(
      "\n"
      "What your vyrn must do, in brief:\n"
      "  command      vyrn hook-check (one run per case, two in one case)\n"
      "  payload      on stdin one JSON object, no line feed after it, then the end:\n"
      "               {\"session_id\":\"sess-perchless\"}; for a subagent\n"
      "               {\"session_id\":\"sess-parent\",\"agent_id\":\"sub-1\"}\n"
      "  environment  KVX_HOME, ZIVUZO_PLUGIN_ROOT, HOME, USERPROFILE set to T,\n"
      "               KVX_OVERRIDE_PKG_VERSION=9.9.9, KVX_TRAMPOLINE_GUARD=1;\n"
      "               VYRN_ECHO_COMMUNE, VYRN_SESSION_ID, VYRN_HANDOFF_CHILD and\n"
      "               VYRN_SKIP_RESUME removed (one case sets VYRN_ECHO_COMMUNE=1)\n"
      "  envelope     to show the primer, one line of stdout that is one JSON value\n"
      "               and nothing else (JSON spacing free, other lines around it):\n"
      "               {\"hookSpecificOutput\":{\"hookEventName\":\"PreToolUse\",\n"
      "                \"additionalContext\":\"<kvx-primer>...\"}}\n"
      "  sentinel     the run that shows it writes T/last-seen-version.json holding\n"
      "               the version, {\"version\":\"9.9.9\"}; a run that finds it there\n"
      "               stays silent and leaves it byte for byte as it is\n"
      "  silent       no <kvx-primer> on stdout and no sentinel written: with\n"
      "               VYRN_ECHO_COMMUNE=1, and with agent_id in the payload\n"
      "  exit         0 on every run\n"
      "\n"
      "The vyrn under test:\n"
      "  BIN_EXE_vyrn=<path>   the vyrn to test (a relative path is taken from the\n"
      "                        working directory). Unset: `vyrn%s` beside this program\n"
      "                        (or in its parent folder when this one is called deps).\n"
      "                        Unset while a variable spelt in other letter case is\n"
      "                        set: an error, no case runs.\n"
      "Environment:\n"
      "  PRIMER_FIRST_RUN_HOOK_TIMEOUT=<seconds>   stop a run of vyrn that takes longer,\n"
      "                        with all it started, and fail its case (0: no bound;\n"
      "                        default: %lld)\n"
      "  PRIMER_FIRST_RUN_KEEP_HOME=1   keep the home of each failed case and show its path\n"
      "Exit status:\n"
      "  0    every case that ran passed\n"
      "  101  a case failed, an argument was not understood, the filter selected no\n"
      "       case, or BIN_EXE_vyrn was spelt in other letter case\n"
      "\n"
      "All of it, and what each failure means: README.md, section \"What your vyrn\n"
      "must do\". Where it is:\n"
      "  Debian package               /usr/share/doc/primer-first-run/README.md\n"
      "  Linux archive or Windows zip beside this program\n"
      "  cmake --install              <prefix>/share/doc/primer-first-run/README.md\n"
      "  source checkout              at its top\n"
      "\n"
      "GoogleTest's options, which the suite takes too:\n\n",
      std::string(pfr::kExecutableSuffix).c_str(), static_cast<long long>(pfr::kDefaultHookTimeout.count()));
  std::fflush(stdout);
}

// True when the filter selects no case. A shard may rightly hold none
// (more shards than cases), so under sharding it never counts.
bool selects_no_case() {
  if (pfr::get_process_env("GTEST_TOTAL_SHARDS")) return false;
  for (const CaseEntry& entry : kRegistry) {
    if (pfr::filter_selects(GTEST_FLAG_GET(filter), std::string(kSuiteName) + "." + std::string(entry.name))) {
      return false;
    }
  }
  return true;
}

// Stops the suite before any case runs: `message` on stderr, and in the
// XML or JSON report, when one is asked for, as an error, so that a CI that
// reads the report does not take the run for a success.
int stop_before_any_case(const char* program, const std::string& message, std::string_view details = "") {
  std::fprintf(stderr, "%s: %s\n%s", kSuiteName.data(), message.c_str(), std::string(details).c_str());
  const std::string recorded = details.empty() ? message : message + "\n" + std::string(details);
  std::string problem;
  if (!pfr::write_error_report(GTEST_FLAG_GET(output), program, kSuiteName, recorded, &problem)) {
    std::fprintf(stderr, "%s: %s\n", kSuiteName.data(), problem.c_str());
  }
  return kFailed;
}

// BIN_EXE_vyrn unset while a variable spelt in other letter case is set:
// its setter meant the vyrn it names, and testing the one beside the suite
// instead would report a success that is none. (Where variable names
// ignore case, as on Windows, that variable is BIN_EXE_vyrn itself.)
std::optional<std::string> misspelt_variable_message() {
  if (suite_start().vyrn.source == pfr::VyrnLocation::Source::kVariable) return std::nullopt;
  const std::vector<std::string> names = pfr::misspelt_vyrn_variables(pfr::Environment::snapshot_of_process());
  if (names.empty()) return std::nullopt;
  const std::string wanted(pfr::VYRN_PATH_VARIABLE);
  return names.front() + " is set, but the suite reads " + wanted +
         " (letter case matters), which is unset; no case ran, since each would have tested the vyrn beside the "
         "suite instead of the one " + names.front() + " names. Rename " + names.front() + " to " + wanted +
         ", or unset it to test the vyrn beside the suite.";
}

}  // namespace

int main(int argc, char** argv) {
  // First: the suite finds the vyrn beside itself from this where the
  // system can't name the running program.
  pfr::remember_program_path(argv[0]);
  // Before any other thread starts: see take_interrupts.
  stop_cleanly_on_interrupt(argv[0]);
  // The suite's part of the help comes first: GoogleTest prints its own
  // from InitGoogleTest.
  bool help = false;
  for (int i = 1; i < argc; ++i) help = help || is_help_flag(argv[i]);
  if (help) print_help_part();
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    if (is_help_flag(argv[i])) continue;
    if (std::string_view(argv[i]) == "--version") {
      std::printf("%s %s\n", kSuiteName.data(), PFR_VERSION);
      return 0;
    }
    std::fprintf(stderr, "%s: unknown argument '%s'\nusage: %s [GoogleTest options, see --help]\n", argv[0], argv[i],
                 argv[0]);
    return kFailed;
  }
  if (help) return 0;
  if (!hook_bound_is_readable(argv[0])) return kFailed;
  register_cases();
  if (!GTEST_FLAG_GET(list_tests)) {
    if (selects_no_case()) {
      return stop_before_any_case(argv[0], "the filter '" + GTEST_FLAG_GET(filter) +
                                               "' selects none of the cases, which are:", case_names_text());
    }
    if (const std::optional<std::string> message = misspelt_variable_message()) {
      return stop_before_any_case(argv[0], *message);
    }
  }
  testing::AddGlobalTestEnvironment(std::make_unique<VyrnUnderTest>().release());
  if (pfr::stdout_is_terminal()) pfr::show_control_characters_visibly();
  const bool passed = RUN_ALL_TESTS() == 0;
  if (pfr::interrupt_taken()) wait_for_the_interrupt_to_end_us();
  return passed ? 0 : kFailed;
}
