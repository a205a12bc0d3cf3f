// What the zoo's tables share: the two programs their rows run, the suite's
// case names, and the ways a row hands the suite a vyrn.
#ifndef PFR_ZOO_ZOO_COMMON_H_
#define PFR_ZOO_ZOO_COMMON_H_

#include <filesystem>
#include <string>

#include "platform/environment.h"
#include "platform/utf8_path.h"
#include "testing/suite_run.h"

namespace zoo {

// Built for the zoo, and named by CMake.
inline const std::filesystem::path kSuitePath = ZOO_SUITE_PATH;
inline const std::filesystem::path kMisbehavingVyrnPath = ZOO_MISBEHAVING_VYRN_PATH;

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

}  // namespace zoo

#endif  // PFR_ZOO_ZOO_COMMON_H_
