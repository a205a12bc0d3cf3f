// What the suite tells a person who tests a vyrn of their own: which vyrn
// it tests, and for every failed case the runs of vyrn it made, how each
// ended and what it wrote, why no envelope was taken, what was wanted
// where a message leaves it to guess, the path, and a line
// that runs the case alone again; and the kept homes. Each run's whole
// transcript is held to zoo/golden/ as well. (What the entry does around
// the cases is tested beside it, in suite/.)
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/process.h"
#include "platform/utf8_path.h"
#include "suite/fixtures/case_report.h"
#include "suite/fixtures/vyrn_environment.h"
#include "testing/abrupt_death.h"
#include "testing/suite_run.h"
#include "zoo/zoo_common.h"

namespace zoo {
namespace {

namespace fs = std::filesystem;

constexpr bool kPosix = ZOO_CAN_FENCE;

std::string absolute_text(const fs::path& path) { return text(fs::absolute(path).lexically_normal()); }

// The line that runs `name` alone against the vyrn at `vyrn` (none: no
// variable set), as this platform's prompt writes it.
std::string rerun(const std::optional<std::string>& vyrn, const std::vector<std::string>& names,
                  const pfr::EnvPairs& also = {}) {
  return pfr::rerun_line(pfr::kUserPrompt, vyrn, absolute_text(kSuitePath), "primer_first_run", names, also);
}

bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// A broken vyrn, set up by `arrange` in the sandbox; then what the suite
// must say about it.
struct BrokenRow {
  std::string name;
  std::function<pfr::Environment(const Sandbox&)> arrange;
  std::set<std::string> failed;                 // the cases that must fail
  std::function<std::string(const Sandbox&)> header;  // the "vyrn under test" line
  // What the summary's re-run lines set BIN_EXE_vyrn to (none: nothing).
  std::function<std::optional<std::string>(const Sandbox&)> rerun_vyrn;
  // What every failed case's context must hold, told there or by an
  // earlier case it refers to; an empty list means no context at all.
  std::function<std::vector<std::string>(const Sandbox&)> shown;
  std::function<std::string(const Sandbox&)> console = nullptr;  // more the console must hold
  pfr::EnvPairs rerun_also = {};  // what the re-run line sets after BIN_EXE_vyrn
  std::set<std::string> shown_in = {};  // the failed cases that must show `shown`; empty: all
};

void PrintTo(const BrokenRow& row, std::ostream* out) { *out << row.name; }

const std::string kStand = text(kMisbehavingVyrnPath);
// The path the suite resolves it to, and how it says where that came from.
const std::string kStandAbsolute = absolute_text(kMisbehavingVyrnPath);
const std::string kStandHeader =
    "vyrn under test: " + kStandAbsolute +
    (kMisbehavingVyrnPath.is_absolute() ? " (from BIN_EXE_vyrn)"
                                        : " (from BIN_EXE_vyrn=" + kStand + ", taken from the working directory)");
const std::string kExited2 = "   ended: exit code 2\n";
const std::string kStderr2 = "   stderr, 27 bytes:\n   | zoo: exiting with status 2\n";
// Where a message does not quote stderr, the run shows it.
const std::set<std::string> kAllCasesButFirstInstall = [] {
  std::set<std::string> cases = kAllCases;
  cases.erase(kFirstInstall);
  return cases;
}();
// The note after a failed check of the sentinel.
const std::string kSentinelRule =
    "-- the sentinel is the file last-seen-version.json directly in KVX_HOME (the case's home, not a folder in it), "
    "written by the run that shows the primer; its text must hold 9.9.9, the version that KVX_OVERRIDE_PKG_VERSION "
    "names, as in {\"version\":\"9.9.9\"}\n";

std::function<std::optional<std::string>(const Sandbox&)> fixed(std::optional<std::string> value) {
  return [value](const Sandbox&) { return value; };
}

// A vyrn whose envelope the reader passes over: the note after each
// failure that needs it names the lines that look like one and the rule
// each breaks, and says when the primer was printed all the same.
std::vector<BrokenRow> envelope_rows() {
  const std::set<std::string> needing_the_envelope = {kFirstInstall, kPerchless, kBlurb};
  const std::string opening =
      "\n-- no envelope was taken from stdout; the lines that look like one, each with the first rule it breaks:\n";
  const std::string printed_anyway =
      "\n-- the primer was printed (<kvx-primer> is on stdout), but not inside an envelope the suite can read\n";
  const auto row = [&](std::string fault, std::vector<std::string> shown) {
    return BrokenRow{fault, [fault](const Sandbox&) { return fault_environment(kStand, fault); }, needing_the_envelope,
                     [](const Sandbox&) { return kStandHeader; }, fixed(kStandAbsolute),
                     [shown](const Sandbox&) { return shown; }};
  };
  std::vector<BrokenRow> rows = {
      // Each of these messages quotes stdout whole: its run does not show it again.
      row("pretty_printed",
          {opening + "   line 1: {\n      not one JSON value: the value goes on past the end of the line (the envelope "
                     "must be printed on one line, not pretty-printed)\n   line 2:   \"hookSpecificOutput\": {\n",
           printed_anyway, " bytes, quoted above\n   stderr: empty\n"}),
      row("coloured", {opening + "   line 1: \\x1b[32m{\"hookSpecificOutput\":{\"hookEventName\":\"Pre...\n"
                                 "      not one JSON value: an escape byte \\x1b (as a colour or terminal code starts) "
                                 "at column 1\n",
                       printed_anyway}),
      row("other_event_names",
          {opening + "   line 1: {\"hookSpecificOutput\":{\"hookEventName\":\"PostTool...\n"
                     "      hookEventName is \"PostToolUse\", not \"PreToolUse\"\n"
                     "   line 2: {\"hookSpecificOutput\":{\"hookEventName\":\"pretoolu...\n"
                     "      hookEventName is \"pretooluse\", not \"PreToolUse\"\n",
           printed_anyway}),
      row("doubled_sign_member",
          {opening + "   line 1: {\"n\":--1,\"hookSpecificOutput\":{\"hookEventName\":\"...\n"
                     "      not one JSON value: not JSON at column 7: -1,\"hookSpecific...\n",
           printed_anyway}),
      row("log_prefix", {"      not one JSON value: text before the envelope: [vyrn]  (the envelope starts at column "
                         "8); print the envelope alone on its line\n",
                         printed_anyway}),
      row("context_object", {opening + "   line 1: {\"hookSpecificOutput\":{\"hookEventName\":\"PreToolU...\n"
                                       "      additionalContext is an object, not a string\n",
                             printed_anyway}),
      row("plain_primer",
          {"\n-- no envelope was taken: stdout holds no JSON object at all (no line starts with { or names "
           "hookSpecificOutput)\n",
           printed_anyway}),
  };
  // One fault, three failed cases: the summary after the last case tells it once.
  rows.front().console = [](const Sandbox&) {
    return std::string("\nThe failed cases have one cause:\n- stdout's envelope line is not one the host takes: not one "
                       "JSON value: the value goes on past the end of the line");
  };
  return rows;
}

// A vyrn that is a script, `file` in the sandbox holding `body`: every case
// fails, and each context holds what `shown` lists.
BrokenRow script_row(std::string name, std::string file, std::string body,
                     std::function<std::vector<std::string>(const Sandbox&)> shown) {
  return {std::move(name),
          [file, body](const Sandbox& sandbox) { return fault_environment(text(put_script(sandbox, file, body)), ""); },
          kAllCases,
          [file](const Sandbox& sandbox) {
            return "vyrn under test: " + text(sandbox.root() / file) + " (from BIN_EXE_vyrn)";
          },
          [file](const Sandbox& sandbox) -> std::optional<std::string> { return text(sandbox.root() / file); },
          std::move(shown)};
}

std::vector<BrokenRow> broken_rows() {
  const auto none = [](const Sandbox&) { return std::vector<std::string>{}; };
  std::vector<BrokenRow> rows = {
      {"exits_2_with_stderr_text", [](const Sandbox&) { return fault_environment(kStand, "exit_2"); }, kAllCases,
       [](const Sandbox&) { return kStandHeader; }, fixed(kStandAbsolute),
       [](const Sandbox&) {
         return std::vector<std::string>{"\n\n-- run 1 of ", kExited2, kStderr2};
       },
       nullptr, {}, kAllCasesButFirstInstall},
      // The first-install case's status message quotes both streams whole:
      // its run says so rather than show them again.
      {"exit_status_message_quotes_both_streams",
       [](const Sandbox&) { return fault_environment(kStand, "exit_2"); }, kAllCases,
       [](const Sandbox&) { return kStandHeader; }, fixed(kStandAbsolute),
       [](const Sandbox&) {
         return std::vector<std::string>{kExited2 + "   stdout: ", " bytes, quoted above\n   stderr: 27 bytes, quoted above\n"};
       },
       nullptr, {}, {kFirstInstall}},
      {"killed_by_a_signal", [](const Sandbox&) { return fault_environment(kStand, "killed_when_primed"); },
       {kSecondRun, kPrimed},
       [](const Sandbox&) { return kStandHeader; }, fixed(kStandAbsolute),
       [](const Sandbox&) {
         return std::vector<std::string>{"   ended: " + pfr::plain_exit_status(pfr::abrupt_death_status()) + "\n",
                                         "   stderr: empty\n"};
       }},
      // The subagent's run names the payload it was given: the contract's.
      {"subagent_ignored", [](const Sandbox&) { return fault_environment(kStand, "subagent_ignored"); },
       {kSubagent},
       [](const Sandbox&) { return kStandHeader; }, fixed(kStandAbsolute),
       [](const Sandbox&) {
         return std::vector<std::string>{
             "-- run 1 of 1: vyrn hook-check, payload {\"session_id\":\"sess-parent\",\"agent_id\":\"sub-1\"}\n"};
       }},
      // The note says what the sentinel must hold, and where.
      {"wrong_sentinel", [](const Sandbox&) { return fault_environment(kStand, "sentinel_other_version"); },
       {kFirstInstall, kPerchless, kSecondRun},
       [](const Sandbox&) { return kStandHeader; }, fixed(kStandAbsolute),
       [](const Sandbox&) {
         return std::vector<std::string>{"   ended: exit code 0\n",
                                         "   | {\"hookSpecificOutput\":{\"hookEventName\":\"PreToolUse\"",
                                         "\n" + kSentinelRule};
       }},
      {"envelope_on_stderr", [](const Sandbox&) { return fault_environment(kStand, "primer_on_stderr"); },
       {kFirstInstall, kPerchless, kBlurb, kSecondRun},
       [](const Sandbox&) { return kStandHeader; }, fixed(kStandAbsolute),
       [](const Sandbox&) {
         return std::vector<std::string>{
             "\n-- the envelope went to stderr (its line 1 there is one), but the host reads the envelope from stdout "
             "alone (stderr it does not read): print it on stdout\n"};
       }},
      {"labels_unquoted", [](const Sandbox&) { return fault_environment(kStand, "labels_unquoted"); }, {kBlurb},
       [](const Sandbox&) { return kStandHeader; }, fixed(kStandAbsolute),
       [](const Sandbox&) {
         return std::vector<std::string>{
             "\n-- a label is its word in double quotes, the quotes part of it: \"Yes\"; the text has Yes without "
             "them, on line 5, column 8:\n"
             "   | Answer Yes or Skip.\n"
             "   |        ^^^\n"};
       }},
      {"empty_variable", [](const Sandbox&) { return fault_environment("", "exit_2"); }, kAllCases,
       [](const Sandbox&) {
         return std::string("vyrn under test: none: vyrn binary must be built: BIN_EXE_vyrn is set but empty");
       },
       fixed(""), none},
      {"relative_variable",
       [](const Sandbox&) { return fault_environment(text(fs::relative(kMisbehavingVyrnPath)), "exit_2"); }, kAllCases,
       [](const Sandbox&) {
         return "vyrn under test: " + absolute_text(kMisbehavingVyrnPath) + " (from BIN_EXE_vyrn=" +
                text(fs::relative(kMisbehavingVyrnPath)) + ", taken from the working directory)";
       },
       fixed(absolute_text(kMisbehavingVyrnPath)),
       [](const Sandbox&) { return std::vector<std::string>{kExited2, kStderr2}; }, nullptr, {},
       kAllCasesButFirstInstall},
      {"relative_variable_naming_nothing", [](const Sandbox&) { return fault_environment("no/such/vyrn", "exit_2"); },
       kAllCases,
       [](const Sandbox&) {
         return "vyrn under test: none: vyrn binary must be built: BIN_EXE_vyrn names no/such/vyrn, that is " +
                absolute_text("no/such/vyrn") + " from the working directory: " +
                pfr::os_error_text(pfr::entry_status("no/such/vyrn").error);
       },
       fixed(absolute_text("no/such/vyrn")), none},
  };
  for (BrokenRow& row : envelope_rows()) rows.push_back(std::move(row));
  // Nothing on stdout: every case that wanted the primer gets the same
  // notes, the two-run case too, and the sentinel on disk points to output
  // lost at exit.
  rows.push_back({"stdout_lost_at_exit", [](const Sandbox&) { return fault_environment(kStand, "stdout_lost_at_exit"); },
                  {kFirstInstall, kPerchless, kBlurb, kSecondRun}, [](const Sandbox&) { return kStandHeader; },
                  fixed(kStandAbsolute), [](const Sandbox&) {
                    return std::vector<std::string>{
                        "\n-- no envelope was taken: stdout holds no JSON object at all",
                        "\n-- vyrn exited with 0 and wrote the sentinel, yet stdout is empty: if it printed the "
                        "envelope, the output was held in a buffer and lost when it ended without flushing it"};
                  }});
  // A vyrn that takes only its own spacing of the sentinel for primed: the
  // report shows the sentinel the suite had placed.
  rows.push_back({"own_sentinel_spacing", [](const Sandbox&) { return fault_environment(kStand, "own_sentinel_spacing"); },
                  {kPrimed}, [](const Sandbox&) { return kStandHeader; }, fixed(kStandAbsolute),
                  [](const Sandbox&) {
                    return std::vector<std::string>{
                        ", 19 bytes, exactly these:\n   | {\"version\":\"9.9.9\"}\n   a sentinel that names the "
                        "installed version (9.9.9) means the primer was shown already"};
                  }});
  // A sentinel one folder down: the cases that want it name where it lies.
  BrokenRow one_folder_down = {
      "sentinel_elsewhere", [](const Sandbox&) { return fault_environment(kStand, "sentinel_under_dot_kvx"); },
      {kFirstInstall, kPerchless, kSecondRun, kPrimed}, [](const Sandbox&) { return kStandHeader; },
      fixed(kStandAbsolute), [](const Sandbox&) {
        return std::vector<std::string>{
            "\n" + kSentinelRule +
            "-- a file named last-seen-version.json lies under KVX_HOME, but not directly in it: " +
            text(fs::path("KVX_HOME") / ".kvx" / "last-seen-version.json") + "; the suite reads only " +
            text(fs::path("KVX_HOME") / "last-seen-version.json") + "\n"};
      }};
  one_folder_down.shown_in = {kFirstInstall, kPerchless, kSecondRun};
  // Two faults: the summary tells each with the cases it failed.
  one_folder_down.console = [](const Sandbox&) {
    return "\nThe failed cases have 2 causes:\n"
           "- the sentinel was written in a folder under KVX_HOME, not directly in it\n"
           "  failed: " + kFirstInstall + " " + kPerchless + " " + kSecondRun + "\n"
           "  fix: write KVX_HOME/last-seen-version.json itself\n";
  };
  rows.push_back(std::move(one_folder_down));
  // A sentinel written at a relative path: each case names the file its
  // first run left in the folder it started in.
  rows.push_back({"sentinel_in_working_directory",
                  [](const Sandbox&) { return fault_environment(kStand, "sentinel_at_relative_path"); },
                  {kFirstInstall, kPerchless, kSecondRun, kPrimed}, [](const Sandbox&) { return kStandHeader; },
                  fixed(kStandAbsolute), [](const Sandbox&) {
                    return std::vector<std::string>{
                        "\n-- run 1 left last-seen-version.json in its working directory ",
                        text(fs::path("run-1")) + ", a folder made empty for it: a host runs a hook in the user's "
                        "project, where that would land and stay; write what vyrn keeps under KVX_HOME\n"};
                  }});
  // A changed sentinel: the report says which side is which.
  rows.push_back({"sentinel_changed", [](const Sandbox&) { return fault_environment(kStand, "sentinel_rewritten_other_bytes"); },
                  {kPrimed}, [](const Sandbox&) { return kStandHeader; }, fixed(kStandAbsolute),
                  [](const Sandbox&) {
                    return std::vector<std::string>{
                        "-- left: the sentinel before the run (as the suite wrote it); right: the sentinel after the "
                        "run\n"};
                  }});
  // The suite's own variables go into the summary's re-run lines, which
  // then repeat the run.
  rows.push_back({"rerun_with_the_suites_variables",
                  [](const Sandbox&) {
                    pfr::Environment env = fault_environment(kStand, "exit_2");
                    env.set("PRIMER_FIRST_RUN_HOOK_TIMEOUT", "7");
                    env.set("PRIMER_FIRST_RUN_KEEP_HOME", "1");
                    return env;
                  },
                  kAllCases, [](const Sandbox&) { return kStandHeader; }, fixed(kStandAbsolute),
                  [](const Sandbox&) { return std::vector<std::string>{kExited2}; }, nullptr,
                  {{"PRIMER_FIRST_RUN_HOOK_TIMEOUT", "7"}, {"PRIMER_FIRST_RUN_KEEP_HOME", "1"}}});
  if (kPosix) {
    rows.push_back(script_row("crlf_script", "vyrn-crlf", "#!/bin/sh\r\nexit 0\r\n", [](const Sandbox&) {
      return std::vector<std::string>{
          "\n-- that file has CRLF line endings: its first line ends in a carriage return, so the system looks for an "
          "interpreter whose name ends in \\r (/bin/sh\\r); save it with LF line endings\n"};
    }));
    // A script is read well past its first line: a long one gets the note
    // too.
    rows.push_back(script_row("crlf_script_long", "vyrn-crlf-long",
                              "#!/bin/sh\r\n# " + std::string(200, '-') + "\r\nexit 0\r\n", [](const Sandbox&) {
                                return std::vector<std::string>{
                                    "\n-- that file has CRLF line endings: its first line ends in a carriage "
                                    "return, so the system looks for an interpreter whose name ends in \\r "
                                    "(/bin/sh\\r); save it with LF line endings\n"};
                              }));
    // The same note when env, not the system, is the one that finds no
    // program: its name ends in the carriage return.
    rows.push_back(script_row(
        "crlf_script_run_by_env", "vyrn-env-crlf", "#!/usr/bin/env misbehaving_vyrn\r\nexit 0\r\n", [](const Sandbox&) {
          return std::vector<std::string>{
              "   ended: exit code 127\n",
              "\n-- that file has CRLF line endings: its first line ends in a carriage return, which sticks to its "
              "last word: /usr/bin/env is given misbehaving_vyrn\\r, not misbehaving_vyrn (and looks for a program "
              "of that name; its hint about -S does not apply); save it with LF line endings\n"};
        }));
    // A space after "#!" is allowed: the interpreter is still the only
    // word, and the carriage return sticks to it.
    rows.push_back(script_row("crlf_script_spaced", "vyrn-crlf-spaced", "#! /bin/sh\r\nexit 0\r\n",
                              [](const Sandbox& sandbox) {
                                return std::vector<std::string>{
                                    "names " + text(sandbox.root() / "vyrn-crlf-spaced") +
                                    "\n-- that file has CRLF line endings: its first line ends in a carriage return, "
                                    "so the system looks for an interpreter whose name ends in \\r (/bin/sh\\r); "
                                    "save it with LF line endings"};
                              }));
    // Files the system won't start that name no interpreter: the file alone
    // is named, with no note about an interpreter or line endings.
    for (const auto& row : {std::pair<std::string, std::string>{"bare_hash_bang", "#!\nexit 0\n"},
                            {"executable_not_a_script", "exit 0\r\n"}}) {
      const std::string file = "vyrn-" + row.first;
      rows.push_back(script_row(row.first, file, row.second, [file](const Sandbox& sandbox) {
        return std::vector<std::string>{"\n\n-- the vyrn that could not be started: BIN_EXE_vyrn names " +
                                        text(sandbox.root() / file)};
      }));
    }
    rows.push_back(script_row("interpreter_missing", "vyrn-script", "#!/nonexistent/interp -x\n",
                              [](const Sandbox& sandbox) {
                                return std::vector<std::string>{
                                    "\n\n-- the vyrn that could not be started: BIN_EXE_vyrn names " +
                                        text(sandbox.root() / "vyrn-script") + "\n",
                                    "-- that file exists, but its first line names the program /nonexistent/interp, "
                                    "which does not exist\n"};
                              }));
    rows.push_back(script_row("interpreter_missing_long", "vyrn-script-long",
                              "#!/nonexistent/interp -x\n# " + std::string(200, '-') + "\nexit 0\n",
                              [](const Sandbox&) {
                                return std::vector<std::string>{
                                    "-- that file exists, but its first line names the program /nonexistent/interp, "
                                    "which does not exist\n"};
                              }));
  }
  return rows;
}

// The lines under `cause` in the summary after the last case, from its
// "  failed:" line to the next cause, each with its line feed; empty when
// the summary does not tell it.
std::vector<std::string> summary_entry(const std::string& console, const std::string& cause) {
  std::vector<std::string> lines;
  size_t at = console.find("\n- " + cause + "\n  failed:");
  if (at == std::string::npos) return lines;
  at = console.find('\n', at + 1) + 1;
  while (at < console.size() && console.compare(at, 2, "  ") == 0) {
    const size_t end = console.find('\n', at);
    lines.push_back(console.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

// The names after "  failed:" in such an entry.
std::vector<std::string> failed_names(const std::vector<std::string>& entry) {
  std::vector<std::string> names;
  if (entry.empty()) return names;
  std::istringstream words(entry.front().substr(std::string("  failed:").size()));
  for (std::string name; words >> name;) names.push_back(name);
  return names;
}

bool is_run_section(std::string_view block) { return block.starts_with("-- run "); }

// The blocks of a context that start with "-- ": each run of vyrn, each
// note, the kept home, each hint; a block runs on over the lines that do
// not start so.
std::vector<std::string> context_blocks(const std::string& context) {
  std::vector<std::string> blocks;
  size_t at = context.find("-- ");
  while (at != std::string::npos) {
    const size_t next = context.find("\n-- ", at);
    blocks.push_back(context.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next == std::string::npos ? next : next + 1;
  }
  return blocks;
}

// `context` with each note that it refers to as told under an earlier
// case ("-- as told under X above: <its start>...") put back whole, as X's
// context tells it: what a person reads who scrolls up to it. A reference
// that leads nowhere stays as it is.
// In a run block, a stream "as shown under X above" put back as X shows
// it: the section of X's context that opens with the same head.
std::string with_earlier_streams(const std::string& block, const pfr::Contexts& contexts) {
  static const std::regex kShownUnder(R"(\n(   (stdout|stderr), \d+ bytes?): as shown under (\S+) above\n)");
  std::string whole = block + "\n";
  std::smatch found;
  while (std::regex_search(whole, found, kShownUnder)) {
    const auto teller = contexts.find(found[3].str());
    if (teller == contexts.end()) break;
    const std::string head = "\n" + found[1].str() + ":\n";
    const size_t at = teller->second.find(head);
    if (at == std::string::npos) break;
    size_t end = at + head.size();
    while (teller->second.compare(end, 5, "   | ") == 0) end = teller->second.find('\n', end) + 1;
    whole.replace(static_cast<size_t>(found.position(0)), static_cast<size_t>(found.length(0)),
                  teller->second.substr(at, end - at));
  }
  whole.pop_back();
  return whole;
}

std::string with_earlier_notes(const std::string& context, const pfr::Contexts& contexts) {
  const std::string opening = "-- as told under ";
  std::string whole;
  for (const std::string& block : context_blocks(context)) {
    std::string told = is_run_section(block) ? with_earlier_streams(block, contexts) : block;
    const size_t above = block.find(" above: ");
    if (block.starts_with(opening) && above != std::string::npos) {
      const auto teller = contexts.find(block.substr(opening.size(), above - opening.size()));
      std::string start = block.substr(above + 8);
      if (start.ends_with("...")) start.resize(start.size() - 3);
      if (teller != contexts.end()) {
        for (const std::string& note : context_blocks(teller->second)) {
          if (note.starts_with("-- " + start)) told = note;
        }
      }
    }
    whole += "\n" + told;
  }
  return whole;
}

// The rows whose run is that of a row of zoo_test.cc, by that row's fault:
// its golden file holds their transcript too. Every other row holds its
// own, zoo/golden/<row name>.txt.
std::string golden_of(const BrokenRow& row) {
  static const std::map<std::string, std::string> kRunOfAZooRow = {
      {"exits_2_with_stderr_text", "exit_2"},
      {"exit_status_message_quotes_both_streams", "exit_2"},
      {"killed_by_a_signal", "killed_when_primed"},
      {"wrong_sentinel", "sentinel_other_version"},
      {"envelope_on_stderr", "primer_on_stderr"},
      {"sentinel_elsewhere", "sentinel_under_dot_kvx"},
      {"sentinel_changed", "sentinel_rewritten_other_bytes"},
  };
  const auto found = kRunOfAZooRow.find(row.name);
  return found == kRunOfAZooRow.end() ? row.name : found->second;
}

class BrokenVyrn : public testing::TestWithParam<BrokenRow> {};

TEST_P(BrokenVyrn, EveryFailedCaseShowsWhatItRanAndTheSummaryHowToRunItAgain) {
  const BrokenRow& row = GetParam();
  const Sandbox sandbox;
  const SuiteRun run = run_suite(sandbox, kSuitePath, row.arrange(sandbox));
  EXPECT_TRUE(matches_zoo_golden(golden_of(row), run, sandbox));
  ASSERT_TRUE(run.report.has_value()) << run.console;
  EXPECT_EQ(run.status.debug(), pfr::ExitStatus::exited(row.failed.empty() ? 0 : 101).debug());
  EXPECT_TRUE(contains(run.stdout_bytes, "\n" + row.header(sandbox)))
      << run.stdout_bytes.substr(0, 2000);
  // Lines as written, whatever ends them (Windows' console output ends
  // them with CR LF).
  std::string console_lines = run.stdout_bytes;
  std::erase(console_lines, '\r');
  if (row.console) {
    EXPECT_TRUE(contains(console_lines, row.console(sandbox))) << console_lines.substr(0, 2000);
  }

  std::set<std::string> failed;
  for (const auto& [name, message] : run.report->failures) failed.insert(name);
  EXPECT_EQ(failed, row.failed);
  // Each failed case has a cause in the report, and the summary after the
  // last case says each cause once, with the cases it failed; the fix it
  // says there is the case's failure_fix in the report, and a line after it
  // runs just those cases again, as the row's vyrn and variables say.
  const std::optional<std::string> rerun_vyrn = row.rerun_vyrn(sandbox);
  std::set<std::string> told_failed;
  for (const std::string& name : row.failed) {
    const auto cause = run.report->causes.find(name);
    ASSERT_NE(cause, run.report->causes.end()) << name << " has no failure_cause in the report";
    const std::vector<std::string> entry = summary_entry(console_lines, cause->second);
    ASSERT_FALSE(entry.empty()) << cause->second << "\n" << console_lines;
    EXPECT_EQ(console_lines.find("\n- " + cause->second + "\n", console_lines.find("\n- " + cause->second) + 1),
              std::string::npos)
        << cause->second;
    const std::vector<std::string> names = failed_names(entry);
    told_failed.insert(names.begin(), names.end());
    const auto fix = run.report->fixes.find(name);
    std::vector<std::string> expected_entry = {entry.front()};
    if (fix != run.report->fixes.end()) expected_entry.push_back("  fix: " + fix->second + "\n");
    expected_entry.push_back((names.size() == 1 ? "  to run it again: " : "  to run these again: ") +
                             rerun(rerun_vyrn, names, row.rerun_also) + "\n");
    EXPECT_EQ(entry, expected_entry) << name;
  }
  EXPECT_EQ(told_failed, row.failed);

  // A note is told whole by one case alone; another that meets it refers
  // to that one. Put back, every failed case shows what the row lists.
  std::map<std::string, std::string> teller_of_note;
  for (const auto& [name, context] : run.report->contexts) {
    for (const std::string& block : context_blocks(context)) {
      if (is_run_section(block) || block.starts_with("-- as told under ")) continue;
      const auto [teller, first] = teller_of_note.emplace(block, name);
      EXPECT_TRUE(first) << "told by both " << teller->second << " and " << name << ":\n" << block;
    }
  }
  const std::vector<std::string> shown = row.shown(sandbox);
  for (const std::string& name : row.failed) {
    const bool shows = row.shown_in.empty() || row.shown_in.contains(name);
    const auto found = run.report->contexts.find(name);
    ASSERT_NE(found, run.report->contexts.end()) << name;
    const std::string& context = found->second;
    if (shown.empty()) {
      EXPECT_EQ(context, "") << name;
    }
    if (!shows) continue;
    const std::string whole = with_earlier_notes(context, run.report->contexts);
    // What the suite adds follows the check's message and leaves it as it is.
    const std::string& message = run.report->failures.at(name);
    for (const std::string& piece : shown) {
      EXPECT_TRUE(contains("\n" + context + "\n", piece) || contains("\n" + whole + "\n", piece))
          << name << " lacks " << piece << ":\n" << whole;
      EXPECT_FALSE(contains(message, piece)) << name << "'s message holds " << piece << ":\n" << message;
    }
  }
}

std::string broken_row_name(const testing::TestParamInfo<BrokenRow>& row) { return row.param.name; }

INSTANTIATE_TEST_SUITE_P(zoo_explains, BrokenVyrn, testing::ValuesIn(broken_rows()), broken_row_name);

// The path of the vyrn under test is a property of the run in the report.
TEST(zoo_explains_report, NamesTheVyrnUnderTest) {
  const Sandbox sandbox;
  run_suite(sandbox, kSuitePath, fault_environment(kStand, ""), {"*first_install*"});
  std::ifstream in(sandbox.report_file(), std::ios::binary);
  const nlohmann::json report = nlohmann::json::parse(in);
  EXPECT_EQ(report.value("vyrn_under_test", ""), kStandAbsolute);
  EXPECT_EQ(report.value("vyrn_found_by", ""), "BIN_EXE_vyrn");
}

// What the run block `block` of a context shows of stdout, put back
// together from its "   | " lines, with the byte count it gives; none
// when it shows no stdout of its own.
std::optional<std::pair<std::string, size_t>> shown_stdout(const std::string& block) {
  const std::string opening = "\n   stdout, ";
  const size_t at = block.find(opening);
  if (at == std::string::npos) return std::nullopt;
  const size_t count = std::stoul(block.substr(at + opening.size()));
  std::string text;
  size_t line = block.find('\n', at + 1) + 1;
  for (bool first = true; block.compare(line, 5, "   | ") == 0; first = false) {
    const size_t end = block.find('\n', line);
    text += (first ? "" : "\n") + block.substr(line + 5, end - line - 5);
    line = end + 1;
  }
  return std::pair{text, count};
}

// The line under each run runs vyrn alone as that run did, from the
// folder where the suite was started: in its home (kept here), with the
// variables that the suite removed (VYRN_SESSION_ID, which the suite's
// own environment holds here) and set, and the payload's bytes on stdin.
// Its stdout is the run's, byte for byte.
TEST(zoo_explains_report, ByHandLineRepeatsTheRun) {
  if (!kPosix) GTEST_SKIP() << "on Windows the line is for PowerShell, which wine does not run";
  const Sandbox sandbox;
  const fs::path vyrn = put_script(sandbox, "vyrn-echo",
                                   "#!/bin/sh\n"
                                   "IFS= read -r payload\n"
                                   "printf 'session=%s guard=%s home=%s version=%s\\n%s' \"${VYRN_SESSION_ID-unset}\" "
                                   "\"${VYRN_ECHO_COMMUNE-unset}\" \"$KVX_HOME\" \"$KVX_OVERRIDE_PKG_VERSION\" "
                                   "\"$payload\"\n"
                                   "exit 3\n");
  pfr::Environment env = fault_environment(text(vyrn), "");
  env.set("VYRN_SESSION_ID", "set where the suite started");
  env.set("PRIMER_FIRST_RUN_KEEP_HOME", "1");
  env.set("TMPDIR", text(sandbox.suite_tmp()));
  const SuiteRun run = run_suite(sandbox, kSuitePath, env);
  ASSERT_TRUE(run.report.has_value()) << run.console;

  size_t repeated = 0;
  for (const auto& [name, context] : run.report->contexts) {
    for (const std::string& block : context_blocks(context)) {
      const std::string opening = "\n   by hand: ";
      const size_t at = block.find(opening);
      if (!is_run_section(block)) continue;
      ASSERT_NE(at, std::string::npos) << name << ":\n" << block;
      const std::optional<std::pair<std::string, size_t>> shown = shown_stdout(block);
      if (!shown) continue;  // quoted by the message instead
      const std::string line = block.substr(at + opening.size(), block.find('\n', at + 1) - at - opening.size());
      const pfr::ProcessResult by_hand = pfr::run_process(pfr::Command{"/bin/sh", {"-c", line}, env, {}, SIZE_MAX});
      EXPECT_EQ(by_hand.stdout_bytes, shown->first) << name << ": " << line;
      EXPECT_EQ(by_hand.stdout_bytes.size(), shown->second) << name;
      EXPECT_TRUE(by_hand.stdout_bytes.starts_with("session=unset ")) << by_hand.stdout_bytes;
      ++repeated;
    }
  }
  // Every case but the first install, whose message quotes stdout, and
  // the two-run case stops after its first run.
  EXPECT_EQ(repeated, kAllCases.size() - 1) << run.console;
}

// A primed run that printed the primer but left the sentinel as it was
// is told about the sentinel it found, and not about a change it did not
// make.
TEST(zoo_explains_report, PrimedRunThatPrintedIsNotToldOfAChangedSentinel) {
  const Sandbox sandbox;
  const SuiteRun run = run_suite(sandbox, kSuitePath, fault_environment(kStand, "ignores_sentinel"),
                                 {"*." + kPrimed});
  ASSERT_TRUE(run.report.has_value()) << run.console;
  const std::string& context = run.report->contexts.at(kPrimed);
  EXPECT_TRUE(contains(context, "-- before this run the suite placed the sentinel")) << context;
  EXPECT_FALSE(contains(context, "left: the sentinel before the run")) << context;
}

// Each round of --gtest_repeat tells its faults afresh: its first failed
// case tells the notes and hints whole, as round one's did.
TEST(zoo_explains_report, EachRoundTellsItsFaultsWhole) {
  const Sandbox sandbox;
  const SuiteRun run = run_suite(sandbox, kSuitePath, fault_environment(kStand, "pretty_printed"),
                                 {"", {}, {"--gtest_repeat=2"}});
  std::string console = run.stdout_bytes;
  std::erase(console, '\r');
  const size_t second = console.find("Repeating all tests (iteration 2)");
  ASSERT_NE(second, std::string::npos) << console;
  const std::string note = "\n-- no envelope was taken from stdout; the lines that look like one";
  const std::string hint = "\n-- PRIMER_FIRST_RUN_KEEP_HOME=1 keeps the home of a failed case\n";
  for (const std::string& told : {note, hint}) {
    EXPECT_NE(console.find(told), std::string::npos) << told;
    EXPECT_NE(console.find(told, second), std::string::npos) << told << " in round two:\n" << console.substr(second);
  }
}

// PRIMER_FIRST_RUN_KEEP_HOME and whether it keeps the failed cases' homes.
struct KeepHomeRow {
  std::string name;
  std::string value;
  bool keeps;
};

void PrintTo(const KeepHomeRow& row, std::ostream* out) { *out << row.name; }

class KeepHome : public testing::TestWithParam<KeepHomeRow> {};

// With PRIMER_FIRST_RUN_KEEP_HOME=1, exactly the failed cases' homes stay,
// each named in its case's failure; with any other value, none stays.
TEST_P(KeepHome, KeepsTheHomesOfFailedCasesOnly) {
  const KeepHomeRow& row = GetParam();
  const Sandbox sandbox;
  pfr::Environment env = fault_environment(kStand, "no_sentinel");
  env.set("PRIMER_FIRST_RUN_KEEP_HOME", row.value);
  const SuiteRun run = run_suite(sandbox, kSuitePath, env);
  EXPECT_TRUE(matches_zoo_golden("keep_home_" + row.name, run, sandbox));
  ASSERT_TRUE(run.report.has_value()) << run.console;
  ASSERT_EQ(run.report->failures.size(), 3u);

  std::set<std::string> named;
  for (const auto& [name, context] : run.report->contexts) {
    const std::string opening = "-- the home of this case is kept: ";
    const size_t at = context.find(opening);
    if (!row.keeps) {
      EXPECT_EQ(at, std::string::npos) << name << ":" << context;
      continue;
    }
    ASSERT_NE(at, std::string::npos) << name << ":" << context;
    const size_t start = at + opening.size();
    const fs::path home = pfr::path_of_utf8(context.substr(start, context.find('\n', start) - start));
    // T lies in a folder of the case's own, with the runs' working
    // directories, and that folder is what stays.
    EXPECT_TRUE(fs::equivalent(home.parent_path().parent_path(), sandbox.suite_tmp())) << home;
    // The first install left its envelope's sentinel nowhere, but its home
    // is there to look into.
    EXPECT_TRUE(fs::is_directory(home)) << home;
    named.insert(home.parent_path().filename().string());
  }
  const std::vector<std::string> left = sandbox.leftovers();
  EXPECT_EQ(std::set<std::string>(left.begin(), left.end()), named);
}

std::string keep_home_row_name(const testing::TestParamInfo<KeepHomeRow>& row) { return row.param.name; }

INSTANTIATE_TEST_SUITE_P(zoo_explains_report, KeepHome,
                         testing::Values(KeepHomeRow{"one", "1", true}, KeepHomeRow{"zero", "0", false},
                                         KeepHomeRow{"empty", "", false}),
                         keep_home_row_name);

}  // namespace
}  // namespace zoo
