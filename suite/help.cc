/*
 * Prints the suite's help as three blocks of text on stdout: what it checks with the list of
 * cases, the contract, then the settings, exit statuses and places of the README. Numbers and
 * names that the code also uses, such as the count of cases and the default time limit, are taken
 * from their constants, so the text follows when those change.
 */
#include "suite/help.h"

#include <cstdio>
#include <iterator>
#include <string>

#include "contract/contract_help.h"
#include "platform/self_path.h"
#include "suite/case_list.h"
#include "suite/fixtures/hook_bound.h"
#include "suite/preflight.h"

namespace pfr {
namespace {

// What the suite checks, and its cases.
void print_what_it_checks() {
  // This text is a printf format: a literal percent sign has to be doubled, and the arguments must
  // stay in the order of their placeholders. The count comes from the table itself, so a new case
  // needs no edit here.
  std::printf(
      "primer_first_run %s: the acceptance suite for the first-run primer of\n"
      "`vyrn hook-check`. On a first install vyrn shows a brief primer once and\n"
      "records that in a sentinel file; afterwards, as a guarded child or for a\n"
      "subagent, it stays silent. The %u cases, each in a fresh, empty temporary\n"
      "folder T (the home, the KVX home and the plugin root at once):\n",
      PFR_VERSION, static_cast<unsigned>(std::size(kCases)));
  std::fputs(case_names_text().c_str(), stdout);
}

void print_contract() {
  std::fputs("\nWhat your vyrn must do, in brief:\n", stdout);
  // Written by length and not as a format, so percent signs in the contract print as they are and
  // no terminating null is needed.
  std::fwrite(kContractForHelp.data(), 1, kContractForHelp.size(), stdout);
}

// The suite's variables and exit statuses, and where the README is.
void print_settings_and_more() {
  // Also a printf format. %-3d pads the status to three columns, so that its text lines up with
  // that of status 0. The temporary string for the suffix lives until printf returns.
  std::printf(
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
      "  %-3d  a case failed, an argument was not understood, the filter selected no\n"
      "       case, or BIN_EXE_vyrn was spelt in other letter case\n"
      "\n"
      "All of it: README.md, section \"What your vyrn must do\"; what each failure\n"
      "means: its section \"Reading a failure\". Where it is:\n"
      "  Debian package               /usr/share/doc/primer-first-run/README.md\n"
      "  Linux archive or Windows zip beside this program\n"
      "  cmake --install              <prefix>/share/doc/primer-first-run/README.md\n"
      "  source checkout              at its top\n"
      "\n"
      "GoogleTest's options, which the suite takes too:\n\n",
      std::string(kExecutableSuffix).c_str(), static_cast<long long>(kDefaultHookTimeout.count()), kSuiteFailed);
}

}  // namespace

// The whole argument must match, so --help=1 is not taken for a help flag here.
bool is_help_flag(std::string_view arg) { return arg == "--help" || arg == "-h" || arg == "-?" || arg == "/?"; }

// The settings come last because their closing line introduces GoogleTest's options. The flush
// hands the text on before the caller continues, so that it stays ahead of output that bypasses
// this buffer.
void print_help_part() {
  print_what_it_checks();
  print_contract();
  print_settings_and_more();
  std::fflush(stdout);
}

}  // namespace pfr
