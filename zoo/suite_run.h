// Running primer_first_run as a child and reading what it reported.
//
// A row of the zoo runs the real suite once, in a Sandbox of its own: the
// suite's TMPDIR is a fresh empty directory there, and its JSON report is
// written beside it. The environment the suite gets is the one the row
// builds, plus TMPDIR (unless the row sets it), and nothing inherited: a stray BIN_EXE_vyrn or
// GTEST_* of ours must not reach it.
#ifndef PFR_ZOO_SUITE_RUN_H_
#define PFR_ZOO_SUITE_RUN_H_

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/temp_dir.h"

namespace zoo {

// Failed case name -> the message it was reported with.
using Failures = std::map<std::string, std::string>;
// Failed case name -> what the suite added after the message (see
// suite/fixtures/case_report.h): the case's runs of vyrn, its home, a re-run line.
using Contexts = std::map<std::string, std::string>;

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
  pfr::TempDir root_;
};

struct SuiteReport {
  std::set<std::string> cases;          // every case the report lists
  Failures failures;                    // the cases that failed, with the checks' messages
  Contexts contexts;                    // and with what the suite added after each
  std::set<std::string> failure_files;  // the files the failures point into
};

struct SuiteRun {
  pfr::ExitStatus status;
  std::optional<SuiteReport> report;  // none when it could not be read
  std::string console;                // stdout then stderr, for diagnostics
  std::string stdout_bytes;           // stdout alone
  // Processes that had left the suite's process group and were still
  // running when it ended (see ProcessResult::left_group_stopped).
  size_t left_running = 0;
};

// How a row narrows or fences in one run of the suite.
struct SuiteRunOptions {
  std::string filter;               // a --gtest_filter; empty: every case
  std::vector<std::string> limits = {};  // prlimit options, e.g. "--nofile=256"
  std::vector<std::string> args = {};    // more arguments for the suite, e.g. "--version"
};

SuiteRun run_suite(const Sandbox& sandbox, const std::filesystem::path& suite, pfr::Environment env,
                   const SuiteRunOptions& options = {});

std::optional<SuiteReport> read_report(const std::filesystem::path& file);

// GoogleTest's JSON printer escapes each byte >= 0x80 of a message on its
// own as \u00XX, so a JSON reader sees one U+0080..U+00FF per byte. This
// turns them back into the bytes the suite reported. (No message of ours
// holds Latin-1 text of its own, so nothing else is affected.)
std::string undo_bytewise_escapes(const std::string& text);

}  // namespace zoo

#endif  // PFR_ZOO_SUITE_RUN_H_
