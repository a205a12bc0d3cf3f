// What the zoo's tables share: the two programs their rows run, the suite's
// case names, the ways a row hands the suite a vyrn, and the golden
// transcripts (zoo/golden/) that hold what the suite prints for each.
#ifndef PFR_ZOO_ZOO_COMMON_H_
#define PFR_ZOO_ZOO_COMMON_H_

#include <filesystem>
#include <string>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/utf8_path.h"
#include "suite/fixtures/case_report.h"
#include "testing/abrupt_death.h"
#include "testing/golden.h"
#include "testing/suite_run.h"
#include "testing/transcript.h"
#include "zoo/misbehaving_vyrn_text.h"

namespace zoo {

// Built for the zoo, and named by CMake; as absolute as the system makes
// them (on Windows with a drive), so that a run names them as a person does.
inline const std::filesystem::path kSuitePath = std::filesystem::absolute(ZOO_SUITE_PATH).lexically_normal();
inline const std::filesystem::path kMisbehavingVyrnPath =
    std::filesystem::absolute(ZOO_MISBEHAVING_VYRN_PATH).lexically_normal();
inline const std::filesystem::path kGoldenDir = ZOO_GOLDEN_DIR;

using pfr::Contexts;
using pfr::Failures;
using pfr::kAllCases;
using pfr::put_script;
using pfr::read_report;
using pfr::run_suite;
using pfr::Sandbox;
using pfr::SuiteReport;
using pfr::SuiteRun;
using pfr::SuiteRunOptions;
using pfr::undo_bytewise_escapes;
namespace case_names = pfr::case_names;

// Short names for the tables' rows.
inline const std::string& kFirstInstall = case_names::first_install_emits_primer_and_writes_sentinel;
inline const std::string& kPerchless = case_names::no_sentinel_first_install_does_not_require_perch;
inline const std::string& kBlurb = case_names::primer_body_contains_verbatim_blurb;
inline const std::string& kSecondRun = case_names::second_invocation_does_not_re_prompt;
inline const std::string& kPrimed = case_names::sentinel_present_no_emit;
inline const std::string& kSubagent = case_names::subagent_invocation_skips_primer;
inline const std::string& kEchoGuard = case_names::vyrn_echo_commune_guard_skips_emission;

inline std::string text(const std::filesystem::path& path) { return pfr::utf8_of(path); }

// The suite pointed at `vyrn`, and the misbehaving vyrn asked for `fault`
// (empty: none).
inline pfr::Environment fault_environment(const std::string& vyrn, const std::string& fault) {
  pfr::Environment env;
  env.set("BIN_EXE_vyrn", vyrn);
  env.set("ZOO_FAULT", fault);
  return env;
}

// What stands for the texts that every run of the zoo shows and that vary
// with where it was built and run: the two programs, the folder the rows
// run in, the system's words for a missing file and for an abrupt death,
// and the misbehaving vyrn's primer, which the suite quotes so often that
// the rest would be hard to read beside it (quoted changed, it shows as it
// is).
inline pfr::Placeholders zoo_placeholders() {
  namespace fs = std::filesystem;
  const fs::path missing = kGoldenDir / "no such entry";
  const std::string primer = misbehaving_vyrn_primer("9.9.9");
  const std::string envelope = envelope_line("PreToolUse", primer);
  const size_t opening = envelope.find("<kvx-primer>");
  const std::string in_json = envelope.substr(opening, envelope.rfind('"') - opening);
  return {
      {text(fs::absolute(kSuitePath).lexically_normal()), "{suite}", true},
      {text(fs::absolute(kMisbehavingVyrnPath).lexically_normal()), "{vyrn}", true},
      {text(fs::relative(kMisbehavingVyrnPath)), "{relative-vyrn}", true},
      {text(fs::current_path()), "{cwd}", true},
      // Windows words a missing file and a missing folder on its path apart.
      {pfr::os_error_text(pfr::entry_status(missing).error), "{no such file}"},
      {pfr::os_error_text(pfr::entry_status(missing / "x").error), "{no such file}"},
      {pfr::abrupt_death_status().debug(), "{abrupt death, as ExitStatus}"},
      {pfr::plain_exit_status(pfr::abrupt_death_status()), "{abrupt death}"},
      {primer, "{primer}"},
      {in_json, "{primer in JSON}"},
  };
}

// Holds the transcript of `run`, made in `sandbox`, to zoo/golden/<name>.txt,
// with `more` placeholders than the zoo's.
inline testing::AssertionResult matches_zoo_golden(const std::string& name, const SuiteRun& run,
                                                   const Sandbox& sandbox, pfr::Placeholders more = {}) {
  pfr::Placeholders placeholders = zoo_placeholders();
  placeholders.insert(placeholders.end(), more.begin(), more.end());
  return pfr::matches_golden(kGoldenDir / (name + ".txt"), pfr::suite_transcript(run, sandbox, placeholders));
}

}  // namespace zoo

#endif  // PFR_ZOO_ZOO_COMMON_H_
