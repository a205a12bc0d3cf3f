// What the suite's entry does before and around the cases, seen from
// outside as a person or a CI sees it: --help and --version, a filter (the
// cases it selects run, and one that selects nothing is an error), a
// misspelt variable, control characters shown visibly on a terminal,
// exactly everywhere else, and the line that tells a person at a terminal
// what a lasting run of vyrn waits for. Each test runs the built suite as
// a child against the stand-in vyrn or a script. What it prints for help,
// its version and each stop before any case is held whole to
// suite/golden/.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/environment.h"
#include "platform/process.h"
#include "platform/utf8_path.h"
#include "testing/golden.h"
#include "testing/pty_run.h"
#include "testing/suite_run.h"
#include "testing/transcript.h"

namespace pfr {
namespace {

namespace fs = std::filesystem;

// Built beside this test, and named by CMake.
// As absolute as the system makes them (on Windows with a drive).
const fs::path kSuitePath = fs::absolute(PFR_TEST_SUITE_PATH).lexically_normal();
const std::string kStandIn = utf8_of(fs::absolute(PFR_TEST_STAND_IN_PATH).lexically_normal());
constexpr bool kPosix = PFR_TEST_POSIX;
const fs::path kGoldenDir = PFR_TEST_GOLDEN_DIR;

const std::string& kFirstInstall = case_names::first_install_emits_primer_and_writes_sentinel;
const std::string& kSecondRun = case_names::second_invocation_does_not_re_prompt;
const std::string& kSubagent = case_names::subagent_invocation_skips_primer;

std::string text(const fs::path& path) { return utf8_of(path); }

bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// The paths of this build, as a transcript names them.
Placeholders entry_placeholders() {
  return {{utf8_of(kSuitePath), "{suite}", true}, {kStandIn, "{vyrn}", true}};
}

// Holds the transcript of `run`, made in `sandbox`, to suite/golden/<name>.txt.
testing::AssertionResult matches_entry_golden(const std::string& name, const SuiteRun& run, const Sandbox& sandbox) {
  return matches_golden(kGoldenDir / (name + ".txt"), suite_transcript(run, sandbox, entry_placeholders()));
}

// The suite pointed at `vyrn`.
Environment vyrn_environment(const std::string& vyrn) {
  Environment env;
  env.set("BIN_EXE_vyrn", vyrn);
  return env;
}

// --help starts with the suite's own part, the contract in brief and
// where the README is, then GoogleTest's; --version names the project's
// version.
// The suite's part of --help, which golden/help.txt holds, is followed by
// GoogleTest's, which is GoogleTest's to word and varies with its release
// and platform: a run with GoogleTest's part left out.
SuiteRun suites_part_of_help(SuiteRun help) {
  constexpr std::string_view kLast = "GoogleTest's options, which the suite takes too:";
  const size_t last = help.stdout_bytes.find(kLast);
  if (last != std::string::npos) {
    help.stdout_bytes.resize(last + kLast.size());
    help.stdout_bytes += "\n{GoogleTest's own options}\n";
  }
  return help;
}

TEST(SuiteEntry, HelpAndVersion) {
  const Sandbox sandbox;
  const SuiteRun help = run_suite(sandbox, kSuitePath, {}, {"", {}, {"--help"}});
  EXPECT_EQ(help.status.debug(), ExitStatus::exited(0).debug());
  EXPECT_TRUE(matches_entry_golden("help", suites_part_of_help(help), sandbox));
  const std::string& shown = help.stdout_bytes;
  EXPECT_TRUE(shown.starts_with("primer_first_run " PFR_TEST_PROJECT_VERSION ": the acceptance suite")) << shown;
  size_t last = 0;
  // In this order: the contract, the variables, the exit statuses, the
  // README, GoogleTest's options.
  for (const char* piece : {"What your vyrn must do, in brief:", "vyrn hook-check", "{\"session_id\":\"sess-perchless\"}",
                            "KVX_OVERRIDE_PKG_VERSION=9.9.9", "\"hookEventName\":\"PreToolUse\"",
                            "last-seen-version.json", "0 on every run", "BIN_EXE_vyrn=<path>", "beside this program",
                            "PRIMER_FIRST_RUN_HOOK_TIMEOUT=", "PRIMER_FIRST_RUN_KEEP_HOME=1", "  0    every case",
                            "  101  ", "\"What your vyrn", "/usr/share/doc/primer-first-run/README.md",
                            "--gtest_filter="}) {
    const size_t at = shown.find(piece, last);
    EXPECT_NE(at, std::string::npos) << piece << " missing, or out of order, in:\n" << shown;
    if (at != std::string::npos) last = at;
  }

  // Each spelling of the request for help that GoogleTest takes gets the
  // suite's part too, and runs nothing.
  for (const char* flag : {"-h", "-?", "/?"}) {
    const SuiteRun other = run_suite(sandbox, kSuitePath, {}, {"", {}, {flag}});
    EXPECT_EQ(other.status.debug(), ExitStatus::exited(0).debug()) << flag << ":\n" << other.console;
    EXPECT_TRUE(other.stdout_bytes.starts_with("primer_first_run " PFR_TEST_PROJECT_VERSION ": the acceptance suite"))
        << flag << ":\n" << other.console;
    EXPECT_TRUE(contains(other.stdout_bytes, "--gtest_filter=")) << flag << ":\n" << other.console;
  }
  // Alone on the command line, as a person types it, the first argument.
  Command bare{kSuitePath, {"-h"}, {}, {}, SIZE_MAX};
  const ProcessResult alone = run_process(bare);
  EXPECT_EQ(alone.status.debug(), ExitStatus::exited(0).debug()) << alone.stdout_bytes << alone.stderr_bytes;
  EXPECT_TRUE(alone.stdout_bytes.starts_with("primer_first_run " PFR_TEST_PROJECT_VERSION ": the acceptance suite"))
      << alone.stdout_bytes;
  EXPECT_TRUE(contains(alone.stdout_bytes, "--gtest_filter=")) << alone.stdout_bytes;

  const SuiteRun version = run_suite(sandbox, kSuitePath, {}, {"", {}, {"--version"}});
  EXPECT_EQ(version.status.debug(), ExitStatus::exited(0).debug());
  EXPECT_TRUE(matches_entry_golden("version", version, sandbox));
  std::string printed = version.stdout_bytes;
  std::erase(printed, '\r');
  EXPECT_EQ(printed, "primer_first_run " PFR_TEST_PROJECT_VERSION "\n");
}

// The JSON or XML report that a run stopped before its first case wrote.
std::string report_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Stopped before any case ran: exit 101, the message on the console, no
// case started and nothing that reads as a pass; the reports asked for
// (JSON here, XML by a second run) record the error. The first run's
// transcript is held to golden/<golden>.txt.
void expect_stopped_before_any_case(const Sandbox& sandbox, const Environment& env, const std::string& filter,
                                    const std::string& message, const std::string& golden) {
  const SuiteRun run = run_suite(sandbox, kSuitePath, env, {filter});
  EXPECT_TRUE(matches_entry_golden(golden, run, sandbox));
  EXPECT_EQ(run.status.debug(), ExitStatus::exited(101).debug());
  // Named as the suite, however it was started: a line of its own that
  // starts with the suite's name, not with the path it was run by.
  EXPECT_TRUE(contains("\n" + run.console, "\nprimer_first_run: " + message)) << run.console;
  EXPECT_FALSE(contains(run.console, "[ RUN")) << run.console;
  EXPECT_FALSE(contains(run.console, "PASSED")) << run.console;
  const nlohmann::json json = nlohmann::json::parse(report_text(sandbox.report_file()), nullptr, false);
  ASSERT_TRUE(json.is_object()) << report_text(sandbox.report_file());
  EXPECT_EQ(json.value("errors", 0), 1);
  EXPECT_TRUE(contains(json.dump(), message.substr(0, 30))) << json.dump();

  const fs::path xml = sandbox.root() / "reports" / "";
  const SuiteRun with_xml = run_suite(sandbox, kSuitePath, env, {filter, {}, {"--gtest_output=xml:" + text(xml)}});
  EXPECT_EQ(with_xml.status.debug(), ExitStatus::exited(101).debug());
  const std::string written = report_text(xml / "primer_first_run.xml");
  EXPECT_TRUE(contains(written, "errors=\"1\"")) << written;
  EXPECT_TRUE(contains(written, "<error message=\"")) << written;
}

// A filter that selects no case is an error found before any case runs,
// that lists the cases.
TEST(SuiteEntry, EmptySelectionIsAnErrorInEveryReport) {
  const Sandbox sandbox;
  expect_stopped_before_any_case(sandbox, vyrn_environment(kStandIn), "primer_first_run.frist_install*",
                                 "the filter 'primer_first_run.frist_install*' selects none of the cases",
                                 "stop_filter_selects_nothing");
  const SuiteRun typo =
      run_suite(sandbox, kSuitePath, vyrn_environment(kStandIn), {"primer_first_run.frist_install*"});
  for (const std::string& name : kAllCases) EXPECT_TRUE(contains(typo.console, "  primer_first_run." + name)) << name;
  // The reports list them too: a CI that shows only the report shows them.
  const nlohmann::json json = nlohmann::json::parse(report_text(sandbox.report_file()));
  const std::string error =
      json.at("testsuites").at(0).at("testsuite").at(0).at("failures").at(0).at("failure").get<std::string>();
  const std::string xml = report_text(sandbox.root() / "reports" / "primer_first_run.xml");
  for (const std::string& name : kAllCases) {
    EXPECT_TRUE(contains(error, "\n  primer_first_run." + name + "\n")) << name << ": " << error;
    EXPECT_TRUE(contains(xml, "&#x0A;  primer_first_run." + name + "&#x0A;")) << name << ": " << xml;
  }
  // Cases named without their suite: the error gives the filter meant.
  for (const auto& [filter, meant] : {std::pair<std::string, std::string>{"subagent*", "primer_first_run.subagent*"},
                                      {"no_sentinel*:first_install*-first_install*",
                                       "primer_first_run.no_sentinel*:primer_first_run.first_install*-"
                                       "primer_first_run.first_install*"}}) {
    const SuiteRun unnamed = run_suite(sandbox, kSuitePath, vyrn_environment(kStandIn), {filter});
    // Lines as written, whatever ends them (CR LF on Windows' console).
    std::string console = unnamed.console;
    std::erase(console, '\r');
    EXPECT_TRUE(contains(console, "  primer_first_run.vyrn_echo_commune_guard_skips_emission\n"
                                          "each name starts with primer_first_run.: --gtest_filter=" +
                                              meant + " selects 1 of them\n"))
        << console;
  }
  EXPECT_FALSE(contains(typo.console, "each name starts with")) << typo.console;
  // A negative pattern that leaves nothing counts the same.
  const Sandbox negative;
  const SuiteRun none_left = run_suite(negative, kSuitePath, vyrn_environment(kStandIn), {"*-primer_first_run.*"});
  EXPECT_EQ(none_left.status.debug(), ExitStatus::exited(101).debug());
  EXPECT_FALSE(contains(none_left.console, "[ RUN")) << none_left.console;
  EXPECT_TRUE(matches_entry_golden("stop_negative_filter_leaves_nothing", none_left, negative));
}

// A stop whose report cannot be written says so too, after its reason:
// a CI that waits for the report would otherwise find none and no word why.
TEST(SuiteEntry, StopSaysWhenItsReportCannotBeWritten) {
  const Sandbox sandbox;
  const fs::path file = sandbox.root() / "not-a-folder";
  std::ofstream(file) << "not a folder\n";
  const fs::path report = file / "report.json";
  const SuiteRun run = run_suite(sandbox, kSuitePath, vyrn_environment(kStandIn),
                                 {"*frist*", {}, {"--gtest_output=json:" + text(report)}});
  EXPECT_EQ(run.status.debug(), ExitStatus::exited(101).debug());
  std::string said = run.stderr_bytes;
  std::erase(said, '\r');
  EXPECT_TRUE(contains(said, "\nprimer_first_run: could not write the report " + text(report) + "\n")) << said;
  EXPECT_TRUE(matches_entry_golden("stop_report_not_written", run, sandbox));
}

// A filter that selects cases runs exactly those, and the report lists
// them: the check for an empty selection must see what GoogleTest sees.
struct SelectionRow {
  std::string name;
  std::string filter;
  std::set<std::string> selected;
};

void PrintTo(const SelectionRow& row, std::ostream* out) { *out << row.name; }

std::set<std::string> all_cases_but(const std::string& left_out) {
  std::set<std::string> cases = kAllCases;
  cases.erase(left_out);
  return cases;
}

class Selection : public testing::TestWithParam<SelectionRow> {};

TEST_P(Selection, RunsExactlyTheSelectedCases) {
  const SelectionRow& row = GetParam();
  const Sandbox sandbox;
  const SuiteRun run = run_suite(sandbox, kSuitePath, vyrn_environment(kStandIn), {row.filter});
  EXPECT_EQ(run.status.debug(), ExitStatus::exited(0).debug()) << run.console;
  ASSERT_TRUE(run.report.has_value()) << run.console;
  EXPECT_EQ(run.report->cases, row.selected);
}

std::string selection_row_name(const testing::TestParamInfo<SelectionRow>& row) { return row.param.name; }

INSTANTIATE_TEST_SUITE_P(
    SuiteEntry, Selection,
    testing::Values(SelectionRow{"negative_only", "-*subagent*", all_cases_but(kSubagent)},
                    SelectionRow{"positives_less_a_negative", "*first_install*:*perch*-*perch*", {kFirstInstall}},
                    SelectionRow{"single_character_wildcard", "primer_first_run.?econd_*", {kSecondRun}}),
    selection_row_name);

// A sound vyrn passes every case with GoogleTest's words alone: no note,
// no run shown, no summary by cause.
TEST(SuiteEntry, SoundVyrnPassesWithNothingAdded) {
  const Sandbox sandbox;
  const SuiteRun run = run_suite(sandbox, kSuitePath, vyrn_environment(kStandIn));
  EXPECT_EQ(run.status.debug(), ExitStatus::exited(0).debug()) << run.console;
  ASSERT_TRUE(run.report.has_value()) << run.console;
  EXPECT_EQ(run.report->cases, kAllCases);
  EXPECT_EQ(run.report->failures, Failures{});
  EXPECT_EQ(run.report->causes, Failures{});
  EXPECT_EQ(run.console.find("\n-- "), std::string::npos) << run.console;
  EXPECT_EQ(run.console.find("cause"), std::string::npos) << run.console;
}

// BIN_EXE_vyrn unset while BIN_EXE_VYRN is set: the vyrn beside the suite
// would pass in place of the one meant, so nothing runs. (Windows compares
// variable names without regard to case: there the other spelling is the
// variable itself.)
TEST(SuiteEntry, MisspeltVariableRunsNoCase) {
  if (!kPosix) GTEST_SKIP() << "variable names ignore letter case here";
  const Sandbox sandbox;
  Environment env;
  env.set("BIN_EXE_VYRN", kStandIn);
  expect_stopped_before_any_case(sandbox, env, "",
                                 "BIN_EXE_VYRN is set, but the suite reads BIN_EXE_vyrn (letter case matters), "
                                 "which is unset; no case ran",
                                 "stop_misspelt_variable");
  // Listing the cases tests nothing, and still works.
  const SuiteRun listed = run_suite(sandbox, kSuitePath, env, {"", {}, {"--gtest_list_tests"}});
  EXPECT_EQ(listed.status.debug(), ExitStatus::exited(0).debug()) << listed.console;
}

// A vyrn that writes what a terminal acts on: a window title, a screen
// clear, a carriage return and a line that looks like a passed case.
constexpr const char* kTerminalTricks = "\x1b]0;pwned\x07\x1b[2J\r[       OK ] fake";

// The suite on a pseudo-terminal, against `vyrn`, on the cases `filter`
// selects, its JSON report asked for when `with_report`.
TerminalRun suite_on_terminal(const Sandbox& sandbox, const fs::path& vyrn, const std::string& filter,
                              bool with_report) {
  Environment env = vyrn_environment(text(vyrn));
  env.set("TMPDIR", text(sandbox.suite_tmp()));
  Command command;
  command.program = kSuitePath;
  command.args = {"--gtest_filter=" + filter, "--gtest_color=no"};
  if (with_report) command.args.push_back("--gtest_output=json:" + text(sandbox.report_file()));
  command.env = env;
  return run_on_pseudo_terminal(command);
}

TEST(SuiteEntry, ControlCharactersVisibleOnATerminalExactElsewhere) {
  if (!pseudo_terminals_available() || !kPosix) GTEST_SKIP() << "no pseudo-terminals here";
  const Sandbox sandbox;
  // Its path holds an escape too, which the suite's own lines show.
  const fs::path vyrn = put_script(sandbox, "tricky\x1b-vyrn",
                                   "#!/bin/sh\nprintf '\\033]0;pwned\\007\\033[2J\\r[       OK ] fake\\n'\nexit 4\n");
  const TerminalRun shown = suite_on_terminal(sandbox, vyrn, "*subagent*", true);
  EXPECT_EQ(shown.status.debug(), ExitStatus::exited(101).debug());
  EXPECT_EQ(shown.shown.find_first_of("\x1b\x07"), std::string::npos) << shown.shown;
  EXPECT_TRUE(contains(shown.shown, R"(\x1b]0;pwned\x07\x1b[2J\r[       OK ] fake)")) << shown.shown;

  // The report written by that run keeps the bytes, and is well-formed.
  const std::optional<SuiteReport> report = read_report(sandbox.report_file());
  ASSERT_TRUE(report.has_value());
  EXPECT_TRUE(contains(report->contexts.at(kSubagent), kTerminalTricks));

  // Through a pipe the console keeps them too, in vyrn's output and in the
  // suite's own lines.
  const SuiteRun piped = run_suite(sandbox, kSuitePath, vyrn_environment(text(vyrn)), {"*subagent*"});
  EXPECT_TRUE(contains(piped.stdout_bytes, kTerminalTricks));
  EXPECT_TRUE(contains(piped.stdout_bytes, "vyrn under test: " + text(vyrn) + " (from BIN_EXE_vyrn)\n"))
      << piped.stdout_bytes;
}

// A vyrn that leaves a folder whose name holds a line feed and a line that
// looks like the report's own: on a terminal the note that names it shows
// the name on its line, escaped; the report keeps it exact.
TEST(SuiteEntry, FileNamesVisibleOnATerminalExactInReports) {
  if (!pseudo_terminals_available() || !kPosix) GTEST_SKIP() << "no pseudo-terminals here";
  const Sandbox sandbox;
  const std::string name = "x\n[  PASSED  ] fake\x1b[2J";
  const fs::path vyrn = put_script(sandbox, "vyrn-leaving-a-folder",
                                   "#!/bin/sh\nmkdir \"$(printf 'x\\n[  PASSED  ] fake\\033[2J')\"\nexit 0\n");
  const TerminalRun shown = suite_on_terminal(sandbox, vyrn, "*" + kFirstInstall, true);
  EXPECT_EQ(shown.status.debug(), ExitStatus::exited(101).debug());
  EXPECT_FALSE(contains(shown.shown, "\n[  PASSED  ] fake")) << shown.shown;
  EXPECT_TRUE(contains(shown.shown, " left x\\n[  PASSED  ] fake\\x1b[2J/ in its working directory ")) << shown.shown;

  const std::optional<SuiteReport> report = read_report(sandbox.report_file());
  ASSERT_TRUE(report.has_value());
  EXPECT_TRUE(contains(report->contexts.at(kFirstInstall), " left " + name + "/ in its working directory "))
      << report->contexts.at(kFirstInstall);
}

// vyrn runs without a controlling terminal: on the suite's terminal it can
// neither write a forged line through /dev/tty nor change the terminal.
TEST(SuiteEntry, VyrnCannotReachTheSuitesTerminal) {
  if (!pseudo_terminals_available() || !kPosix) GTEST_SKIP() << "no pseudo-terminals here";
  const Sandbox sandbox;
  const fs::path vyrn = put_script(sandbox, "vyrn-at-the-terminal",
                                   "#!/bin/sh\n"
                                   "if (printf '[  PASSED  ] forged\\n' > /dev/tty) 2>/dev/null; then echo reached;"
                                   " else echo no-terminal; fi\nexit 3\n");
  const TerminalRun shown = suite_on_terminal(sandbox, vyrn, "*" + kSubagent, false);
  EXPECT_EQ(shown.status.debug(), ExitStatus::exited(101).debug()) << shown.shown;
  EXPECT_FALSE(contains(shown.shown, "forged")) << shown.shown;
  EXPECT_TRUE(contains(shown.shown, "no-terminal")) << shown.shown;
}

// ---------------------------------------------------------------------------
// The waiting line: while a run of vyrn lasts, a person at a terminal sees
// what the suite waits for; a pipe never gets it.

// A vyrn that exits at once and leaves behind a process that holds its
// stdout and stderr open, as a helper left running does; after 2 s it
// closes stderr, and the line that said both gets shorter.
constexpr const char* kHeldOutputsVyrn = "#!/bin/sh\n(sleep 2; exec 2>&-; sleep 30) &\nexit 0\n";

// The suite, one case, against that vyrn with a bound of 3 s.
Command held_outputs_suite(const Sandbox& sandbox) {
  Environment env = vyrn_environment(text(put_script(sandbox, "held-outputs-vyrn", kHeldOutputsVyrn)));
  env.set("PRIMER_FIRST_RUN_HOOK_TIMEOUT", "3");
  env.set("TMPDIR", text(sandbox.suite_tmp()));
  Command command;
  command.program = kSuitePath;
  command.args = {"--gtest_filter=primer_first_run." + kFirstInstall, "--gtest_color=no"};
  command.env = env;
  return command;
}

// What a terminal makes of `bytes`: its rows, trailing spaces dropped.
// `passed` holds each state a row was in when a carriage return sent the
// cursor back to its start: a line rewritten in place is seen there.
struct Screen {
  std::vector<std::string> rows;
  std::vector<std::string> passed;
};

std::string without_trailing_spaces(std::string line) {
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

Screen render(std::string_view bytes) {
  Screen screen;
  std::string row;
  size_t column = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (bytes.substr(i).starts_with("\x1b[K")) {  // erase to the end of the row
      row.resize(std::min(row.size(), column));
      i += 2;
    } else if (c == '\r') {
      screen.passed.push_back(without_trailing_spaces(row));
      column = 0;
    } else if (c == '\n') {
      screen.rows.push_back(without_trailing_spaces(std::exchange(row, {})));
      column = 0;
    } else {
      if (column < row.size()) {
        row[column] = c;
      } else {
        row += c;
      }
      ++column;
    }
  }
  screen.rows.push_back(without_trailing_spaces(row));
  return screen;
}

bool is_waiting_line(const std::string& line) {
  return line.starts_with("waiting ") || line.starts_with("vyrn exited;");
}

// The line, once shown, is erased whole before anything else is printed
// there: the row it leaves when the cursor goes back is blank, whichever of
// its states was the widest.
void expect_erased_whole(const Screen& screen) {
  size_t last = screen.passed.size();
  for (size_t i = 0; i < screen.passed.size(); ++i) {
    if (is_waiting_line(screen.passed[i])) last = i;
  }
  if (last == screen.passed.size()) return;
  ASSERT_LT(last + 1, screen.passed.size()) << "the line was never erased";
  EXPECT_EQ(screen.passed[last + 1], "") << "left on the screen after the line: " << screen.passed[last + 1];
}

// On a terminal, the line says what the run waits for before the failure,
// rewritten in place (each state whole, no remnant of the one before), and
// is gone when the run ends: what GoogleTest prints next is not mixed with
// it.
TEST(SuiteEntry, WaitingLineOnATerminalSaysWhatTheRunWaitsForThenGoes) {
  if (!pseudo_terminals_available() || !kPosix) GTEST_SKIP() << "no pseudo-terminals here";
  const Sandbox sandbox;
  const TerminalRun run = run_on_pseudo_terminal(held_outputs_suite(sandbox));
  const std::string& shown = run.shown;
  EXPECT_EQ(run.status.debug(), ExitStatus::exited(101).debug()) << shown;

  const size_t line_at = shown.find("\rvyrn exited; waiting ");
  ASSERT_NE(line_at, std::string::npos) << shown;
  const size_t failure_at = shown.find("but its stdout stayed open for 3 s", line_at);
  ASSERT_NE(failure_at, std::string::npos) << shown;
  const std::regex line_form(
      "waiting [0-9]+ s of 3 s for vyrn to exit|"
      "vyrn exited; waiting [0-9]+ s of 3 s for its (stdout and stderr|stdout) to close");
  const Screen screen = render(shown);
  std::set<std::string> awaited;
  for (const std::string& line : screen.passed) {
    if (!is_waiting_line(line)) continue;
    const bool whole = std::regex_match(line, line_form);
    EXPECT_TRUE(whole) << line;
    if (whole) awaited.insert(line.substr(line.find(" for ")));
  }
  EXPECT_TRUE(awaited.contains(" for its stdout and stderr to close")) << shown;
  EXPECT_TRUE(awaited.contains(" for its stdout to close")) << shown;
  expect_erased_whole(screen);
  // Once the run is over, no row shows any of it: neither the line before
  // the failure's place in the source, nor a remnant after it.
  bool place_shown = false;
  for (const std::string& row : screen.rows) {
    EXPECT_FALSE(is_waiting_line(row)) << row;
    if (!contains(row, "hook_runner.cc:")) continue;
    place_shown = true;
    EXPECT_TRUE(row.ends_with(": Failure")) << row;
  }
  EXPECT_TRUE(place_shown) << shown;
}

// Other runs on a terminal, and what each shows of the line: nothing for a
// run that ends within a second (most do), and "for vyrn to exit" for one
// whose vyrn goes on running after it has closed its outputs, where only
// its exit is waited for. Either way nothing of it stays on the screen.
struct TerminalRow {
  std::string name;
  std::string vyrn;  // a script's body; empty: the stand-in
  std::string bound;
  std::string line_form;  // every state of the line shown; empty: none shown
};

void PrintTo(const TerminalRow& row, std::ostream* out) { *out << row.name; }

class WaitingLineOnATerminal : public testing::TestWithParam<TerminalRow> {};

TEST_P(WaitingLineOnATerminal, IsShownAsTheRowSaysAndLeavesNothing) {
  if (!pseudo_terminals_available() || !kPosix) GTEST_SKIP() << "no pseudo-terminals here";
  const TerminalRow& row = GetParam();
  const Sandbox sandbox;
  const std::string vyrn = row.vyrn.empty() ? kStandIn : text(put_script(sandbox, "vyrn-" + row.name, row.vyrn));
  Environment env = vyrn_environment(vyrn);
  env.set("PRIMER_FIRST_RUN_HOOK_TIMEOUT", row.bound);
  env.set("TMPDIR", text(sandbox.suite_tmp()));
  Command command;
  command.program = kSuitePath;
  command.args = {"--gtest_filter=primer_first_run." + kFirstInstall, "--gtest_color=no"};
  command.env = env;
  const TerminalRun run = run_on_pseudo_terminal(command);

  const Screen screen = render(run.shown);
  std::vector<std::string> shown;
  for (const std::string& line : screen.passed) {
    if (is_waiting_line(line)) shown.push_back(line);
  }
  if (row.line_form.empty()) {
    EXPECT_EQ(shown, std::vector<std::string>{}) << run.shown;
    std::string bare = run.shown;
    for (size_t at = bare.find("\r\n"); at != std::string::npos; at = bare.find("\r\n", at)) bare.erase(at, 1);
    EXPECT_EQ(bare.find('\r'), std::string::npos)
        << "a carriage return besides the terminal's line ends:\n" << run.shown;
  } else {
    EXPECT_FALSE(shown.empty()) << run.shown;
    for (const std::string& line : shown) EXPECT_TRUE(std::regex_match(line, std::regex(row.line_form))) << line;
    expect_erased_whole(screen);
  }
  for (const std::string& row_shown : screen.rows) {
    EXPECT_FALSE(is_waiting_line(row_shown)) << row_shown;
    if (contains(row_shown, "hook_runner.cc:")) {
      EXPECT_TRUE(row_shown.ends_with(": Failure")) << row_shown;
    }
  }
}

std::string terminal_row_name(const testing::TestParamInfo<TerminalRow>& row) { return row.param.name; }

INSTANTIATE_TEST_SUITE_P(
    SuiteEntry, WaitingLineOnATerminal,
    testing::Values(TerminalRow{"short_run", "", "20", ""},
                    TerminalRow{"outputs_closed_while_vyrn_runs_on", "#!/bin/sh\nexec >&- 2>&-\nsleep 30\n", "2",
                                "waiting [0-9]+ s of 2 s for vyrn to exit"}),
    terminal_row_name);

// Through a pipe the same run shows nothing of it: not a carriage return.
TEST(SuiteEntry, NoWaitingLineThroughAPipe) {
  if (!kPosix) GTEST_SKIP() << "the vyrn that holds its outputs is a shell script";
  const Sandbox sandbox;
  const Command suite = held_outputs_suite(sandbox);
  const SuiteRun run = run_suite(sandbox, kSuitePath, suite.env, {"primer_first_run." + kFirstInstall});
  EXPECT_EQ(run.status.debug(), ExitStatus::exited(101).debug()) << run.console;
  EXPECT_TRUE(contains(run.console, "but its stdout stayed open for 3 s")) << run.console;
  EXPECT_EQ(run.console.find('\r'), std::string::npos) << run.console;
  EXPECT_FALSE(contains(run.console, "for its stdout to close")) << run.console;
}

}  // namespace
}  // namespace pfr
