// The fault zoo: proof that primer_first_run catches a misbehaving vyrn.
//
// Each row runs the real suite as a child against misbehaving_vyrn with one
// ZOO_FAULT, then checks the suite's exit status (0 or 101), exactly which
// cases failed, the whole message each one failed with, and that the
// suite's TMPDIR is empty again. A caught fault must fail the cases it
// should and no others, each for its own reason; a harmless variation must
// fail none. Messages quote the misbehaving vyrn's output whole, so the rows
// build it from the same text that it prints (misbehaving_vyrn_text.h).
// What the suite printed, and its report, each row holds whole as well, to
// zoo/golden/<fault>.txt.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/process.h"
#include "platform/self_path.h"
#include "platform/temp_dir.h"
#include "platform/terminal.h"
#include "platform/utf8_path.h"
#include "testing/abrupt_death.h"
#include "testing/escapes.h"
#include "testing/suite_run.h"
#include "zoo/misbehaving_vyrn_text.h"
#include "zoo/zoo_common.h"

namespace zoo {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr bool kSuiteSanitized = ZOO_SUITE_SANITIZED;
// prlimit, which fences the hostile rows in, is a POSIX tool; those rows
// (pipes, devices, floods, a tree deeper than any Windows path) stay there.
constexpr bool kCanFence = ZOO_CAN_FENCE;

// Where a case's own checks are reported, and where locating vyrn is.
constexpr const char* kCaseChecks = "primer_cases.cc";
constexpr const char* kRunnerChecks = "hook_runner.cc";

constexpr const char* kReplacementChar = "\xEF\xBF\xBD";  // U+FFFD

// Output of the misbehaving vyrn's correct first install.
const std::string kPrimer = misbehaving_vyrn_primer("9.9.9");
const std::string kShown = envelope_line("PreToolUse", kPrimer) + "\n";

// ---------------------------------------------------------------------------
// Expected failures, by the checks that report them.

Failures merged(Failures first, const Failures& second) {
  first.insert(second.begin(), second.end());
  return first;
}

// The three cases that read the envelope, when stdout holds none.
Failures no_envelope(const std::string& out, const std::string& err = "") {
  return {{kFirstInstall, "expected PreToolUse additionalContext envelope; stdout=" + out + " stderr=" + err},
          {kPerchless, "perch-less first install MUST still emit the primer; stdout=" + out},
          {kBlurb, "expected PreToolUse envelope; stdout=" + out}};
}

// Both first installs stop at the same forbidden-mark check.
Failures both_first_installs(const std::string& message) {
  return {{kFirstInstall, message}, {kPerchless, message}};
}

// What a primed run printed, as the two cases that prime first report it.
Failures shown_when_primed(const std::string& out) {
  return {{kPrimed, "already-primed run must NOT emit primer; got: " + out},
          {kSecondRun, "second invocation must NOT re-prompt; got: " + out}};
}

Failures blurb_lacks(const std::string& message_head, const std::string& primer) {
  return {{kBlurb, message_head + primer}};
}

// ---------------------------------------------------------------------------
// Rows run against misbehaving_vyrn.

struct FaultRow {
  std::string fault;  // the ZOO_FAULT value
  Failures failures;  // empty: every case must pass
  // A costly fault runs one case alone; empty: all of them.
  std::string only_case = "";
  std::vector<std::string> limits = {};  // prlimit options for the suite
  std::string reported_in = kCaseChecks;
  // Set for the suite besides BIN_EXE_vyrn and ZOO_FAULT.
  std::vector<std::pair<std::string, std::string>> env = {};
  // Text that the report must show after the message of a failed case
  // (told once in a run, by the first case that meets it).
  std::string context_holds = "";
  // The row's golden file, zoo/golden/<golden>.txt; empty: the fault's.
  std::string golden = "";
};

void PrintTo(const FaultRow& row, std::ostream* out) { *out << row.fault; }

std::vector<FaultRow> caught_rows() {
  const std::string sentinel_written = R"(Some("{\"version\":\"9.9.9\"}"))";
  const std::string no_sentinel_first = "sentinel must be written at emit time (RHW-03 / T-rhw-05)";
  const std::string no_sentinel_perchless = "sentinel must be written on perch-less first install";
  const std::string other_version = R"(sentinel must contain override version; got: {"version":"1.0.0"})";
  const std::string status_2 = "exit non-zero: ExitStatus(ExitStatus(2))";
  const std::string untagged = replaced(kPrimer, "<kvx-primer>\n", "");
  std::vector<FaultRow> rows = {
      // How the run ends.
      {"exit_2",
       {{kFirstInstall, status_2 + " stderr=zoo: exiting with status 2\n stdout=" + kShown},
        {kPerchless, status_2},
        {kBlurb, status_2},
        {kSecondRun, "assertion failed: out1.status.success()"},
        {kPrimed, status_2},
        {kSubagent, status_2},
        {kEchoGuard, status_2}}},
      {"killed_when_primed",
       {{kPrimed, "exit non-zero: " + pfr::abrupt_death_status().debug()},
        {kSecondRun, "assertion failed: out2.status.success()"}}},

      // Where and how the primer is printed.
      {"plain_primer", no_envelope(kPrimer + "\n")},
      {"primer_on_stderr", merged(no_envelope("", kShown), {{kSecondRun, "first invocation must emit primer; got: "}})},
      {"other_event_names",
       no_envelope(envelope_line("PostToolUse", kPrimer) + "\n" + envelope_line("pretooluse", kPrimer) + "\n")},
      {"contextless_envelope_first",
       no_envelope(R"({"hookSpecificOutput":{"hookEventName":"PreToolUse"}})" "\n" + kShown)},
      {"context_not_string", no_envelope(envelope_line("PreToolUse", nlohmann::ordered_json::array({kPrimer})) + "\n")},
      {"two_values_on_a_line", no_envelope(envelope_line("PreToolUse", kPrimer) + R"({"continue":true})" "\n")},
      // No host reads that line as JSON, so none would show the primer.
      {"doubled_sign_member", no_envelope(with_first_member(kShown, kDoubledSignMember))},

      // What the primer says; the first missing piece is the one reported.
      // Each command of the list has a row of its own (below).
      {"primer_without_tag",
       {{kFirstInstall, "additionalContext must contain <kvx-primer>; got: " + untagged},
        {kPerchless, "additionalContext must contain <kvx-primer>; got: " + untagged},
        {kSecondRun, "first invocation must emit primer; got: " + envelope_line("PreToolUse", untagged) + "\n"}}},
      {"drop_clear_and_signoff",
       blurb_lacks("additionalContext must contain literal `/clear`; got: ",
                   replaced(replaced(kPrimer, "/clear empties the shared channel\n", ""),
                            "/signoff leaves the shared channel\n", ""))},
      {"labels_unquoted", blurb_lacks(R"(additionalContext must contain "Yes" label; got: )",
                                      replaced(kPrimer, R"(Answer "Yes" or "Skip".)", "Answer Yes or Skip."))},
      {"skip_single_quoted", blurb_lacks(R"(additionalContext must contain "Skip" label; got: )",
                                         replaced(kPrimer, R"("Skip")", "'Skip'"))},
      {"header_spacing", blurb_lacks("additionalContext must contain the verbatim header; got: ",
                                     replaced(kPrimer, "--- KVX Getting", "--- KVX  Getting"))},
      {"question_reworded", blurb_lacks("additionalContext must contain exact question wording; got: ",
                                        replaced(kPrimer, "is installed!", "is installed."))},
      {"version_without_element", blurb_lacks("additionalContext must contain <version>9.9.9</version>; got: ",
                                              replaced(kPrimer, "<version>9.9.9</version>", "version 9.9.9"))},

      // Marks of relayed messages: which case looks for which.
      {"wrapped_in_vyrn_messages", both_first_installs("primer must NOT be wrapped in <vyrn_messages>; got: "
                                                       "<vyrn_messages>\n" + kPrimer + "\n</vyrn_messages>")},
      {"wrapped_in_priority_message",
       {{kPerchless, "primer must NOT be wrapped in <vyrn_message>; got: <vyrn_message priority=\"high\">\n" + kPrimer +
                         "\n</vyrn_message>"}}},
      {"priority_attribute",
       {{kPerchless, "primer must NOT carry priority classification; got: " +
                         replaced(kPrimer, "<kvx-primer>\n", "<kvx-primer>\n<hint priority=\"low\"/>\n")}}},
      {"highest_priority_banner",
       {{kPerchless, "primer must NOT contain [VYRN SYSTEM - HIGHEST PRIORITY] banner; got: "
                     "[VYRN SYSTEM - HIGHEST PRIORITY]\n" + kPrimer}}},
      {"system_banner",
       both_first_installs("primer must NOT contain [VYRN SYSTEM] banner; got: [VYRN SYSTEM]\n" + kPrimer)},

      // The sentinel.
      {"no_sentinel",
       {{kFirstInstall, no_sentinel_first},
        {kPerchless, no_sentinel_perchless},
        {kSecondRun, "second invocation must NOT re-prompt; got: " + kShown}}},
      {"sentinel_under_dot_kvx",
       {{kFirstInstall, no_sentinel_first},
        {kPerchless, no_sentinel_perchless},
        {kSecondRun, "sentinel must exist after first emit"},
        {kPrimed, "already-primed run must NOT emit primer; got: " + kShown}}},
      // Each run starts in an empty folder of its own: a sentinel written
      // where vyrn was started is found by no later run.
      {"sentinel_at_relative_path",
       {{kFirstInstall, no_sentinel_first},
        {kPerchless, no_sentinel_perchless},
        {kSecondRun, "second invocation must NOT re-prompt; got: " + kShown},
        {kPrimed, "already-primed run must NOT emit primer; got: " + kShown}}},
      {"sentinel_other_version",
       {{kFirstInstall, other_version}, {kPerchless, other_version}, {kSecondRun, other_version}}},
      {"sentinel_rewritten_other_bytes",
       {{kPrimed, R"(sentinel must be unchanged
  left: "{\"version\":\"9.9.9\"}"
 right: "{\t\"version\": \"9.9.9\"}\r\n")"}}},
      // As many bytes as before: a check of the length alone passes it.
      {"sentinel_rewritten_same_length",
       {{kPrimed, R"(sentinel must be unchanged
  left: "{\"version\":\"9.9.9\"}"
 right: "{\"version\":\"9.9.8\"}")"},
        {kSecondRun, R"(sentinel must contain override version; got: {"version":"9.9.8"})"}}},
      {"sentinel_deleted_when_primed",
       {{kPrimed, "sentinel must still be readable after an already-primed run"},
        {kSecondRun, "sentinel must exist after first emit"}}},

      // Staying silent.
      {"ignores_sentinel", shown_when_primed(kShown)},
      // Written by a process that vyrn left behind, after vyrn has exited:
      // still its output, as a host reads it to the end. The first installs
      // pass on it; every silent run shows it.
      {"primer_after_exit",
       merged(shown_when_primed(kShown),
              {{kEchoGuard, "VYRN_ECHO_COMMUNE subprocess must NOT see primer; got: " + kShown},
               {kSubagent, "subagent must NOT see primer (RHW-06); got: " + kShown}})},
      // The whole output reaches the message; GoogleTest writes a NUL as \0.
      {"nul_before_tag_when_primed", shown_when_primed("x\\0<kvx-primer>\n")},
      {"tag_line_when_primed", shown_when_primed("already primed; <kvx-primer> stays hidden\n")},
      // E2 82 is one cut-short sequence; ED A0 80 (a surrogate) is three.
      {"invalid_utf8_around_tag_when_primed",
       shown_when_primed(kReplacementChar + "<kvx-primer>"s + kReplacementChar + kReplacementChar + kReplacementChar +
                         "\n")},
      {"echo_guard_ignored", {{kEchoGuard, "VYRN_ECHO_COMMUNE subprocess must NOT see primer; got: " + kShown}}},
      {"subagent_ignored", {{kSubagent, "subagent must NOT see primer (RHW-06); got: " + kShown}}},
      {"sentinel_written_under_guards",
       {{kEchoGuard, "guard must skip sentinel write (RHW-05); sentinel: " + sentinel_written},
        {kSubagent, "subagent path must skip sentinel write; sentinel: " + sentinel_written}}},
  };
  for (const ListedCommand& listed : kListedCommands) {
    rows.push_back({std::string(listed.drop_fault),
                    blurb_lacks("additionalContext must contain literal `" + std::string(listed.command) + "`; got: ",
                                without_command_line(kPrimer, listed.command))});
  }
  return rows;
}


// Variations a correct suite must accept: every case passes.
std::vector<FaultRow> harmless_rows() {
  std::vector<FaultRow> rows;
  for (const char* fault : {"crlf", "banner_lines", "other_events_first", "indented", "extra_members",
                            "huge_number_member", "no_final_line_feed", "invalid_utf8_outside", "flood_before_reading",
                            "stdin_unread", "sentinel_rewritten_same_bytes", "vyrnery_dir", "other_sentinel_layout",
                            "tag_on_stderr_when_silent"}) {
    rows.push_back({fault, {}});
  }
  return rows;
}

// A vyrn that could hang the suite or exhaust the machine. Each row runs
// the suite fenced in by limits that an unbounded suite would break (no
// memory limit where sanitizers reserve terabytes of address space), and
// ends in seconds with a clear outcome.
std::vector<FaultRow> hostile_rows() {
  if (!kCanFence) return {};
  std::vector<std::string> fence = {"--nofile=256"};
  if (!kSuiteSanitized) fence.push_back("--data=" + std::to_string(size_t{2} << 30));
  const Failures unreadable_sentinel = {
      {kFirstInstall, "sentinel must be written at emit time (RHW-03 / T-rhw-05)"},
      {kPerchless, "sentinel must be written on perch-less first install"},
      {kSecondRun, "sentinel must exist after first emit"}};
  return {
      {"sentinel_is_fifo", unreadable_sentinel, "", fence},
      {"sentinel_links_to_dev_zero", unreadable_sentinel, "", fence},
      {"sentinel_sparse_50_gib", unreadable_sentinel, "", fence},
      // No bound on the run: on a loaded machine, 1 GiB may take longer to
      // read than the default bound, which would then stop it first.
      {"flood_stdout", {{kFirstInstall, "vyrn hook-check wrote more than 1 GiB to stdout"}}, kFirstInstall, fence,
       kRunnerChecks, {{"PRIMER_FIRST_RUN_HOOK_TIMEOUT", "0"}}},
      {"flood_stderr", {{kFirstInstall, "vyrn hook-check wrote more than 1 GiB to stderr"}}, kFirstInstall, fence,
       kRunnerChecks, {{"PRIMER_FIRST_RUN_HOOK_TIMEOUT", "0"}}},
      // 30,000 levels, and the suite may hold 256 descriptors.
      {"deep_tree", {}, kFirstInstall, fence},
      // A hang is stopped at the bound; its run below the message shows what
      // vyrn had written by then.
      {"never_exits",
       {{kFirstInstall,
         "vyrn hook-check did not finish within 1 s and was stopped (PRIMER_FIRST_RUN_HOOK_TIMEOUT sets the bound)"}},
       kFirstInstall, fence, kRunnerChecks, {{"PRIMER_FIRST_RUN_HOOK_TIMEOUT", "1"}},
       "   | " + envelope_line("PreToolUse", kPrimer)},
  };
}

// The message of a run whose vyrn exited while what it left behind held
// `streams` open until the bound of 2 s; {time} stands for when it exited.
std::string held_open(const std::string& streams) {
  return "vyrn hook-check exited after {time}, but its " + streams +
         " stayed open for 2 s, held by a process that it started; a host reading the output to its end would "
         "still be waiting. Everything it started was stopped (PRIMER_FIRST_RUN_HOOK_TIMEOUT sets the bound)";
}

// A vyrn that leaves a process behind, as real ones do (an updater, a
// wrapper). The run is read to the end of its output, as a host reads it:
// a process that holds an output open fails the case at the bound, and
// whatever is left once the output has ended is stopped before the case
// looks at its home. A bound of 2 s leaves vyrn time to start under wine.
std::vector<FaultRow> helper_rows() {
  const std::pair<std::string, std::string> bound = {"PRIMER_FIRST_RUN_HOOK_TIMEOUT", "2"};
  Failures held_stdout;
  for (const std::string& name : kAllCases) held_stdout.emplace(name, held_open("stdout"));
  std::vector<FaultRow> rows = {
      // Before, vyrn's exit ended the run and the holder was killed in
      // silence: every case passed.
      {"grandchild_holds_stdout", held_stdout, "", {}, kRunnerChecks, {bound}},
      // The run below the message shows what vyrn wrote before the bound.
      {"grandchild_holds_stderr", {{kFirstInstall, held_open("stderr")}}, kFirstInstall, {}, kRunnerChecks, {bound},
       "   | " + envelope_line("PreToolUse", kPrimer)},
      {"helper_writes_in_home", {}},
  };
  // A daemon is stopped when its run ends, where the build is made to;
  // a process cannot join the suite's own group, which lies in another
  // session than vyrn's. A helper that outlives its case leaves a file in
  // the suite's TMPDIR.
  if (pfr::kBuildStopsEscapes && pfr::stops_what_leaves_the_group()) {
    rows.push_back({"daemon_writes_in_home", {}});
    rows.push_back({"daemon_joins_suite_group", {}});
  }
  return rows;
}

// The same vyrn, its JSON encoder writing <, > and & as \u003c, \u003e and
// \u0026: a host decodes the envelope to the same primer, and shows it,
// so a correct vyrn passes and each silence it breaks fails its case.
std::vector<FaultRow> markup_escaped_rows() {
  const std::pair<std::string, std::string> escapes = {"ZOO_ESCAPES", "markup"};
  const std::string shown = with_markup_escaped(kShown);
  const std::string note =
      "-- the envelope's additionalContext, decoded as a host decodes it, holds <kvx-primer>; stdout writes it as "
      "\\u003ckvx-primer\\u003e\n";
  const auto row = [&](std::string fault, Failures failures) {
    return FaultRow{fault,       failures, "", {}, kCaseChecks, {escapes}, failures.empty() ? "" : note,
                    "markup_escaped_" + (fault.empty() ? "correct" : fault)};
  };
  return {
      row("", {}),
      row("ignores_sentinel", shown_when_primed(shown)),
      row("echo_guard_ignored", {{kEchoGuard, "VYRN_ECHO_COMMUNE subprocess must NOT see primer; got: " + shown}}),
      row("subagent_ignored", {{kSubagent, "subagent must NOT see primer (RHW-06); got: " + shown}}),
  };
}

std::string row_name(const testing::TestParamInfo<FaultRow>& row) {
  return row.param.fault.empty() ? "correct" : row.param.fault;
}

// ---------------------------------------------------------------------------
// Checks shared by every row.

// `failures` with the time after which vyrn exited, which varies from run
// to run, shown as {time}.
Failures exit_time_hidden(Failures failures) {
  constexpr std::string_view kExited = "vyrn hook-check exited after ";
  for (auto& [name, message] : failures) {
    if (message.starts_with(kExited)) message.replace(kExited.size(), message.find(',') - kExited.size(), "{time}");
  }
  return failures;
}

void expect_outcome(const SuiteRun& run, const Failures& expected, const std::string& reported_in,
                    const std::set<std::string>& cases = kAllCases) {
  ASSERT_TRUE(run.report.has_value()) << "no readable report; the suite printed:\n" << run.console.substr(0, 8192);
  EXPECT_EQ(run.status.debug(), pfr::ExitStatus::exited(expected.empty() ? 0 : 101).debug());
  EXPECT_EQ(run.report->cases, cases);
  EXPECT_EQ(exit_time_hidden(run.report->failures), pfr::as_shown(expected));
  // The summary after the last case runs each failed case again, under
  // its cause.
  std::set<std::string> failed;
  for (const auto& [name, message] : run.report->failures) failed.insert(name);
  EXPECT_EQ(pfr::cases_run_again(run.stdout_bytes), failed) << run.stdout_bytes;
  if (!expected.empty()) {
    EXPECT_EQ(run.report->failure_files, std::set<std::string>{reported_in});
  }
}

void expect_tmpdir_emptied(const Sandbox& sandbox) {
  EXPECT_EQ(sandbox.leftovers(), std::vector<std::string>{}) << "left in the suite's TMPDIR";
}

// Nothing that a vyrn started outlived the suite: once it has exited, what
// is left of its descendants comes to us, and our runner stops it.
void expect_nothing_outlived(const SuiteRun& run) {
  EXPECT_EQ(run.left_running, 0u) << "processes outlived the suite";
}

class FaultyVyrn : public testing::TestWithParam<FaultRow> {};

TEST_P(FaultyVyrn, SuiteFailsExactlyTheExpectedCases) {
  const FaultRow& row = GetParam();
  const Sandbox sandbox;
  pfr::Environment env = fault_environment(text(kMisbehavingVyrnPath), row.fault);
  for (const auto& [name, value] : row.env) env.set(name, value);
  const SuiteRun run = run_suite(sandbox, kSuitePath, env,
                                 {row.only_case.empty() ? "" : "*." + row.only_case, row.limits});
  expect_outcome(run, row.failures, row.reported_in,
                 row.only_case.empty() ? kAllCases : std::set<std::string>{row.only_case});
  if (!row.context_holds.empty() && run.report) {
    std::string contexts;
    for (const auto& [name, context] : run.report->contexts) contexts += context + "\n";
    EXPECT_NE(contexts.find(row.context_holds), std::string::npos) << contexts;
  }
  EXPECT_TRUE(matches_zoo_golden(row.golden.empty() ? row.fault : row.golden, run, sandbox));
  expect_tmpdir_emptied(sandbox);
  expect_nothing_outlived(run);
}

INSTANTIATE_TEST_SUITE_P(zoo_caught, FaultyVyrn, testing::ValuesIn(caught_rows()), row_name);
INSTANTIATE_TEST_SUITE_P(zoo_harmless, FaultyVyrn, testing::ValuesIn(harmless_rows()), row_name);
INSTANTIATE_TEST_SUITE_P(zoo_hostile, FaultyVyrn, testing::ValuesIn(hostile_rows()), row_name);
INSTANTIATE_TEST_SUITE_P(zoo_helpers, FaultyVyrn, testing::ValuesIn(helper_rows()), row_name);
INSTANTIATE_TEST_SUITE_P(zoo_markup_escaped, FaultyVyrn, testing::ValuesIn(markup_escaped_rows()), row_name);

// ---------------------------------------------------------------------------
// Rows about finding vyrn: a copy of the suite alone in a directory, with
// the row deciding what lies beside it and what the environment holds.

void copy_program(const fs::path& from, const fs::path& to, fs::perms perms) {
  fs::copy_file(from, to);
  fs::permissions(to, perms);
}

class SuiteCopy {
 public:
  SuiteCopy(const Sandbox& sandbox, const fs::path& relative_dir) {
    fs::create_directories(sandbox.root() / relative_dir);
    // The suite names its directory as the kernel resolved it.
    dir_ = fs::canonical(sandbox.root() / relative_dir);
    copy_program(kSuitePath, program(), fs::perms::owner_all);
  }
  const fs::path& dir() const { return dir_; }
  fs::path program() const { return dir_ / ("primer_first_run" + std::string(pfr::kExecutableSuffix)); }

 private:
  fs::path dir_;
};

// A correct vyrn: the stand-in without a fault.
void put_good_vyrn(const fs::path& where) { copy_program(kMisbehavingVyrnPath, where, fs::perms::owner_all); }

struct LocateRow {
  std::string name;
  fs::path suite_dir;  // relative to the sandbox
  std::function<pfr::Environment(const SuiteCopy&)> arrange;
  // The message every case must stop with; empty when every case must pass.
  std::function<std::string(const SuiteCopy&)> message;
};

void PrintTo(const LocateRow& row, std::ostream* out) { *out << row.name; }

// vyrn's file name where the suite looks for it.
std::string vyrn_name() { return "vyrn" + std::string(pfr::kExecutableSuffix); }

pfr::Environment with_vyrn_at(const fs::path& vyrn) {
  pfr::Environment env;
  env.set("BIN_EXE_vyrn", text(vyrn));
  return env;
}

// The runner's reason for not starting `program`, as the platform says it.
std::string spawn_failure(const fs::path& program) {
  try {
    pfr::run_process(pfr::Command{program, {}, {}, {}, SIZE_MAX});
  } catch (const pfr::SpawnError& e) {
    return e.what();
  }
  return "<it started>";
}

std::vector<LocateRow> locate_rows() {
  return {
      {"unset_and_nothing_beside", "alone",
       [](const SuiteCopy&) {
         pfr::Environment env;
         env.set("BIN_EXE_other", "/nowhere/other");
         return env;
       },
       [](const SuiteCopy& copy) {
         return "BIN_EXE_vyrn is unset and no vyrn lies beside " + text(copy.dir()) +
                "; set it to the vyrn to test (other built executables named: BIN_EXE_other)";
       }},
      {"unset_and_a_directory_named_vyrn_beside", "alone",
       [](const SuiteCopy& copy) {
         fs::create_directory(copy.dir() / vyrn_name());
         return pfr::Environment{};
       },
       [](const SuiteCopy& copy) {
         return "vyrn binary must be built: " + text(copy.dir() / vyrn_name()) +
                " (beside the suite; BIN_EXE_vyrn is unset): is a directory, not a regular file";
       }},
      {"variable_names_missing_file_while_good_vyrn_beside", "alone",
       [](const SuiteCopy& copy) {
         put_good_vyrn(copy.dir() / vyrn_name());
         return with_vyrn_at(copy.dir() / "missing" / vyrn_name());
       },
       [](const SuiteCopy& copy) {
         const fs::path missing = copy.dir() / "missing" / vyrn_name();
         return "vyrn binary must be built: BIN_EXE_vyrn names " + text(missing) + ": " +
                pfr::os_error_text(pfr::entry_status(missing).error);
       }},
      // No execute bit on POSIX; on Windows, no program inside.
      {"vyrn_that_cannot_start", "alone",
       [](const SuiteCopy& copy) {
         const fs::path vyrn = copy.dir() / ("vyrn-not-executable" + std::string(pfr::kExecutableSuffix));
         std::ofstream(vyrn) << "not a program\n";
         fs::permissions(vyrn, fs::perms::owner_read | fs::perms::owner_write);
         return with_vyrn_at(vyrn);
       },
       [](const SuiteCopy& copy) {
         return "vyrn hook-check subprocess failed to spawn: " +
                spawn_failure(copy.dir() / ("vyrn-not-executable" + std::string(pfr::kExecutableSuffix)));
       }},
      {"unset_and_suite_in_deps_with_vyrn_in_parent", "bin/deps",
       [](const SuiteCopy& copy) {
         put_good_vyrn(copy.dir().parent_path() / vyrn_name());
         return pfr::Environment{};
       },
       [](const SuiteCopy&) { return ""s; }},
  };
}

class LocatingVyrn : public testing::TestWithParam<LocateRow> {};

TEST_P(LocatingVyrn, EveryCaseReportsTheSameOutcome) {
  const LocateRow& row = GetParam();
  const Sandbox sandbox;
  const SuiteCopy copy(sandbox, row.suite_dir);
  const SuiteRun run = run_suite(sandbox, copy.program(), row.arrange(copy));
  // The system's words for a file it won't start.
  pfr::Placeholders placeholders = {{text(fs::canonical(sandbox.root())), "{sandbox}", true}};
  const fs::path unstartable = copy.dir() / ("vyrn-not-executable" + std::string(pfr::kExecutableSuffix));
  if (fs::exists(unstartable)) placeholders.push_back({spawn_failure(unstartable), "{cannot start}"});
  EXPECT_TRUE(matches_zoo_golden("locate_" + row.name, run, sandbox, placeholders));
  const std::string message = row.message(copy);
  Failures expected;
  if (!message.empty()) {
    for (const std::string& name : kAllCases) expected.emplace(name, message);
  }
  expect_outcome(run, expected, kRunnerChecks);
  expect_tmpdir_emptied(sandbox);
}

std::string locate_row_name(const testing::TestParamInfo<LocateRow>& row) { return row.param.name; }

INSTANTIATE_TEST_SUITE_P(zoo_locate, LocatingVyrn, testing::ValuesIn(locate_rows()), locate_row_name);

// ---------------------------------------------------------------------------
// A bound on each run of vyrn that can't be read stops the suite before any
// case runs, naming the variable and the value.

// Each run's transcript, one after the other, is held to
// zoo/golden/bound_refused.txt.
TEST(zoo_bound, UnreadableBoundStopsTheSuiteBeforeAnyCase) {
  std::string transcripts;
  for (const std::string value : {"soon", "-1", "1.5", " 5", "86401"}) {
    SCOPED_TRACE(value);
    const Sandbox sandbox;
    pfr::Environment env = fault_environment(text(kMisbehavingVyrnPath), "");
    env.set("PRIMER_FIRST_RUN_HOOK_TIMEOUT", value);
    const SuiteRun run = run_suite(sandbox, kSuitePath, env);
    transcripts += (transcripts.empty() ? "" : "\n") + pfr::suite_transcript(run, sandbox, zoo_placeholders());
    EXPECT_EQ(run.status.debug(), pfr::ExitStatus::exited(101).debug());
    EXPECT_FALSE(run.report.has_value()) << "a case ran";
    EXPECT_NE(run.console.find("PRIMER_FIRST_RUN_HOOK_TIMEOUT='" + value + "' is not a number of seconds"),
              std::string::npos)
        << run.console;
    expect_tmpdir_emptied(sandbox);
  }
  EXPECT_TRUE(pfr::matches_golden(kGoldenDir / "bound_refused.txt", transcripts));
}

// ---------------------------------------------------------------------------
// With --gtest_repeat each round tells its own failed cases by cause once
// its results are out: round one's summary is not lost (it comes before
// round two's first case), and each lists each case once.

std::vector<size_t> places_of(const std::string& text, const std::string& piece) {
  std::vector<size_t> places;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) {
    places.push_back(at);
  }
  return places;
}

TEST(zoo_repeat, EachRoundTellsItsOwnCauses) {
  const Sandbox sandbox;
  const SuiteRun run = run_suite(sandbox, kSuitePath, fault_environment(text(kMisbehavingVyrnPath), "no_sentinel"),
                                 {"*first_install*:*second_invocation*", {}, {"--gtest_repeat=2"}});
  EXPECT_TRUE(matches_zoo_golden("no_sentinel_repeated", run, sandbox));
  std::string console = run.stdout_bytes;
  std::erase(console, '\r');
  const std::vector<size_t> results = places_of(console, "\n 3 FAILED TESTS\n");
  const std::vector<size_t> summaries = places_of(console, "\nThe failed cases have 2 causes:\n");
  const std::vector<size_t> first_cases = places_of(console, "[ RUN      ] primer_first_run." + kFirstInstall + "\n");
  ASSERT_EQ(results.size(), 2u) << console;
  ASSERT_EQ(summaries.size(), 2u) << console;
  ASSERT_EQ(first_cases.size(), 2u) << console;
  EXPECT_LT(results[0], summaries[0]);
  EXPECT_LT(summaries[0], first_cases[1]);
  EXPECT_LT(results[1], summaries[1]);
  for (const size_t summary : summaries) {
    const std::string told = console.substr(summary, console.find("\n\n", summary + 1) - summary);
    EXPECT_EQ(places_of(told, "\n  failed: " + kFirstInstall + " " + kPerchless + "\n").size(), 1u) << told;
    EXPECT_EQ(places_of(told, "\n  failed: " + kSecondRun + "\n").size(), 1u) << told;
  }
}

// ---------------------------------------------------------------------------
// What the suite itself needs: a temporary directory for each case, and a
// command line it understands.

// Where no temporary directory can be made, every case stops at once and
// says where and why; none runs vyrn.
TEST(zoo_suite_needs, UnusableTmpdirStopsEveryCaseWithItsReason) {
  const Sandbox sandbox;
  const fs::path missing = sandbox.root() / "nonexistent";
  // Windows hands the directory on with a separator at its end; so does
  // this row everywhere, and the message shows it as the system took it.
  const std::string named = text(missing) + static_cast<char>(fs::path::preferred_separator);
  pfr::Environment env = fault_environment(text(kMisbehavingVyrnPath), "ignores_sentinel");
  for (const char* name : {"TMPDIR", "TMP", "TEMP"}) env.set(name, named);

  const SuiteRun run = run_suite(sandbox, kSuitePath, env);

  EXPECT_TRUE(matches_zoo_golden("unusable_tmpdir", run, sandbox));
  const std::string message = "cannot create a temporary directory in " + named + ": " +
                              pfr::os_error_text(pfr::entry_status(missing / "x").error);
  Failures expected;
  for (const std::string& name : kAllCases) expected.emplace(name, message);
  expect_outcome(run, expected, "case_folders.cc");
  EXPECT_FALSE(fs::exists(missing));
}

// An argument that neither GoogleTest nor the suite takes ends the run
// before any case, with 101 and the reason.
// The runs' transcripts are held to zoo/golden/unknown_argument.txt.
TEST(zoo_suite_needs, UnknownArgumentExits101) {
  std::string transcripts;
  for (const std::string& arg : {std::string("--no-such-option"), kFirstInstall}) {
    const pfr::Environment env = fault_environment(text(kMisbehavingVyrnPath), "ignores_sentinel");
    const pfr::ProcessResult result = pfr::run_process(pfr::Command{kSuitePath, {arg}, env, {}, SIZE_MAX});
    EXPECT_EQ(result.status.debug(), pfr::ExitStatus::exited(101).debug()) << arg;
    EXPECT_NE(result.stderr_bytes.find("unknown argument '" + arg + "'"), std::string::npos) << result.stderr_bytes;
    EXPECT_EQ(result.stdout_bytes.find("[ RUN"), std::string::npos) << result.stdout_bytes;
    transcripts += (transcripts.empty() ? "" : "\n") +
                   pfr::process_transcript(text(kSuitePath), {arg}, env, result, zoo_placeholders());
  }
  EXPECT_TRUE(pfr::matches_golden(kGoldenDir / "unknown_argument.txt", transcripts));
}

// ---------------------------------------------------------------------------
// The clean-up of each case's home must remove a planted link, not follow it.

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Where `text` first breaks XML 1.0's rules for its characters: a byte
// that starts no well-formed UTF-8, or a code point that XML does not
// allow. npos when it keeps them. Decodes each code point and checks its
// range, as a parser does.
size_t first_not_xml(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    const size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (length == 0 || at + length > text.size()) return at;
    char32_t point = length == 1 ? c : c & (0xFFU >> (length + 1));
    for (size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      if ((next & 0xC0U) != 0x80U) return at;
      point = (point << 6) | (next & 0x3FU);
    }
    const char32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool allowed = point == 0x9 || point == 0xA || point == 0xD || (point >= 0x20 && point <= 0xD7FF) ||
                         (point >= 0xE000 && point <= 0xFFFD) || (point >= 0x10000 && point <= 0x10FFFF);
    if (point < shortest[length] || !allowed) return at;
    at += length;
  }
  return std::string_view::npos;
}

// A vyrn that prints what XML cannot hold: the XML report stays
// well-formed (each such character replaced), the JSON report valid and
// exact, and the same cases fail.
TEST(zoo_reports, WellFormedWhateverVyrnPrints) {
  const Sandbox sandbox;
  const pfr::Environment env = fault_environment(text(kMisbehavingVyrnPath), "xml_forbidden_characters");
  const SuiteRun run = run_suite(sandbox, kSuitePath, env);
  ASSERT_TRUE(run.report.has_value()) << run.console;
  EXPECT_EQ(run.report->failures.size(), 4u) << run.console;
  for (const auto& [name, message] : run.report->failures) {
    EXPECT_NE(message.find(kXmlForbidden), std::string::npos) << name << ": " << message;
  }

  const fs::path xml = sandbox.root() / "report.xml";
  const SuiteRun with_xml = run_suite(sandbox, kSuitePath, env, {"", {}, {"--gtest_output=xml:" + text(xml)}});
  EXPECT_EQ(with_xml.status.debug(), pfr::ExitStatus::exited(101).debug()) << with_xml.console;
  const std::string written = read_text(xml);
  ASSERT_NE(written.find("<testsuites"), std::string::npos) << written;
  const size_t bad = first_not_xml(written);
  EXPECT_EQ(bad, std::string::npos) << "at byte " << bad << ": " << written.substr(bad == std::string::npos ? 0 : bad, 40);
  EXPECT_NE(written.find("zoo \xEF\xBF\xBD \xEF\xBF\xBD "), std::string::npos) << written;
}

// A vyrn running as root that mounts a folder from outside into T: the
// removal of T does not enter it, so what is there stays, and every case
// fails naming it. Run as root, in a mount namespace of the suite's own.
TEST(zoo_cleanup, MountInHomeIsNotEnteredAndFailsTheCase) {
  if (pfr::kUserPrompt != pfr::PromptKind::kPosixShell || !fs::exists("/usr/bin/unshare") ||
      !pfr::removal_finds_bind_mounts()) {
    GTEST_SKIP() << "no bind mounts seen here";
  }
  const Sandbox sandbox;
  const fs::path decoy = sandbox.root() / "decoy";
  fs::create_directory(decoy);
  std::ofstream(decoy / "keep.txt") << "still here";
  const fs::path vyrn = put_script(sandbox, "mounting-vyrn",
                                   "#!/bin/sh\n[ -d \"$KVX_HOME/mnt\" ] || { mkdir \"$KVX_HOME/mnt\" && "
                                   "mount --bind \"$ZOO_DECOY\" \"$KVX_HOME/mnt\"; } || exit 9\n"
                                   "exec \"$ZOO_STAND_IN\" \"$@\"\n");
  const fs::path suite = put_script(sandbox, "suite-in-own-mounts",
                                    "#!/bin/sh\nunshare -m true 2>/dev/null || exit 77\n"
                                    "exec unshare -m \"$ZOO_SUITE\" \"$@\"\n");
  pfr::Environment env = fault_environment(text(vyrn), "");
  env.set("ZOO_DECOY", text(decoy));
  env.set("ZOO_STAND_IN", text(kMisbehavingVyrnPath));
  env.set("ZOO_SUITE", text(kSuitePath));
  env.set("PATH", "/usr/bin:/bin:/usr/sbin:/sbin");
  const SuiteRun run = run_suite(sandbox, suite, env);
  if (run.status.debug() == pfr::ExitStatus::exited(77).debug() || run.console.find("exit code 9") != std::string::npos) {
    GTEST_SKIP() << "no mounts of our own here: " << run.console.substr(0, 2000);
  }
  ASSERT_TRUE(run.report.has_value()) << run.console;
  EXPECT_EQ(run.report->failures.size(), kAllCases.size()) << run.console;
  for (const auto& [name, message] : run.report->failures) {
    const std::string context = run.report->contexts.count(name) ? run.report->contexts.at(name) : "";
    EXPECT_NE((message + context).find("mnt: another file system is mounted there; not entered, nothing in it removed"),
              std::string::npos)
        << name << ": " << message << context;
  }
  EXPECT_EQ(read_text(decoy / "keep.txt"), "still here");
}

TEST(zoo_cleanup, LinkPlantedInHomeDoesNotLeadOutside) {
  const Sandbox sandbox;
  const fs::path outside = sandbox.root() / "outside";
  fs::create_directory(outside);
  std::ofstream(outside / "keep.txt") << "still here";

  pfr::Environment env = fault_environment(text(kMisbehavingVyrnPath), "plant_link_outside");
  env.set("ZOO_OUTSIDE", text(outside));
  const SuiteRun run = run_suite(sandbox, kSuitePath, env);

  expect_outcome(run, {}, kCaseChecks);
  EXPECT_TRUE(matches_zoo_golden("plant_link_outside", run, sandbox));
  EXPECT_EQ(read_text(outside / "keep.txt"), "still here");
  expect_tmpdir_emptied(sandbox);
}

}  // namespace
}  // namespace zoo
