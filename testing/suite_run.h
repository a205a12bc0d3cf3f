// Running primer_first_run as a child and reading what it reported, for
// the tests of the suite's entry and the fault zoo.
//
// A test runs the real suite once, in a Sandbox of its own: the
// suite's TMPDIR is a fresh empty directory there, and its JSON report is
// written beside it. The environment the suite gets is the one the row
// builds, plus TMPDIR (unless the row sets it), and nothing inherited: a stray BIN_EXE_vyrn or
// GTEST_* of ours must not reach it.
#ifndef PFR_TESTING_SUITE_RUN_H_
#define PFR_TESTING_SUITE_RUN_H_

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/temp_dir.h"

namespace pfr {

// Failed case name -> the message it was reported with.
using Failures = std::map<std::string, std::string>;
// Failed case name -> what the suite added after the message (see
// suite/fixtures/case_report.h): the case's runs of vyrn, notes, its home.
using Contexts = std::map<std::string, std::string>;

// `messages` as a report shows them: a final line feed cannot be told from
// the blank line that follows every message, so each is without it.
Failures as_shown(Failures messages);

class Sandbox {
 public:
  Sandbox();

  const std::filesystem::path& root() const { return root_.path(); }
  // The suite's temporary directory; empty before the run and must be so
  // after it. Its name holds spaces and non-ASCII letters, which every path
  // of the suite must carry through unharmed.
  std::filesystem::path suite_tmp() const { return root() / std::filesystem::path(u8"suite tmp \u00FC \u2713"); }
  std::filesystem::path report_file() const { return root() / "report.json"; }
  // The names of whatever the suite left in suite_tmp().
  std::vector<std::string> leftovers() const;

 private:
  TempDir root_;
};

struct SuiteReport {
  std::set<std::string> cases;          // every case the report lists
  Failures failures;                    // the cases that failed, with the checks' messages (as_shown)
  Contexts contexts;                    // and with what the suite added after each
  std::set<std::string> failure_files;  // the files the failures point into
  Failures causes;                      // the cases that failed, with their failure_cause property
  Failures fixes;                       // and with their failure_fix property, where they have one
};

struct SuiteRun {
  ExitStatus status;
  std::optional<SuiteReport> report;  // none when it could not be read
  std::string console;                // stdout then stderr, for diagnostics
  std::string stdout_bytes;           // stdout alone
  // Processes that had left the suite's process group and were still
  // running when it ended (see ProcessResult::left_group_stopped).
  size_t left_running = 0;
  std::string stderr_bytes;   // stderr alone
  // How it was run: the suite, its arguments, and what the row set in its
  // environment (TMPDIR and the like only where the row named its own).
  std::filesystem::path program;
  std::vector<std::string> args;
  Environment env;
};

// How a row narrows or fences in one run of the suite.
struct SuiteRunOptions {
  std::string filter;               // a --gtest_filter; empty: every case
  std::vector<std::string> limits = {};  // prlimit options, e.g. "--nofile=256"
  std::vector<std::string> args = {};    // more arguments for the suite, e.g. "--version"
};

// The suite's cases, by the names of its own list.
namespace case_names {
#define PFR_CASE(name) inline const std::string name = #name;
#include "suite/case_names.inc"
#undef PFR_CASE
}  // namespace case_names

inline const std::set<std::string> kAllCases = {
#define PFR_CASE(name) #name,
#include "suite/case_names.inc"
#undef PFR_CASE
};

// A script that its owner may run, named `name` in the sandbox (POSIX: its
// first line says what runs it).
std::filesystem::path put_script(const Sandbox& sandbox, const std::string& name, const std::string& body);

SuiteRun run_suite(const Sandbox& sandbox, const std::filesystem::path& suite, Environment env,
                   const SuiteRunOptions& options = {});

std::optional<SuiteReport> read_report(const std::filesystem::path& file);

// The cases that the summary after the last case, in the suite's
// `stdout_bytes`, runs again: the names its lines "  to run it again:" and
// "  to run these again:" select by --gtest_filter, without the suite's
// name.
std::set<std::string> cases_run_again(const std::string& stdout_bytes);

// GoogleTest's JSON printer escapes each byte >= 0x80 of a message on its
// own as \u00XX, so a JSON reader sees one U+0080..U+00FF per byte. This
// turns them back into the bytes the suite reported. (No message of ours
// holds Latin-1 text of its own, so nothing else is affected.)
std::string undo_bytewise_escapes(const std::string& text);

}  // namespace pfr

#endif  // PFR_TESTING_SUITE_RUN_H_
