#include "suite/preflight.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/environment.h"
#include "suite/case_list.h"
#include "suite/empty_selection.h"
#include "suite/fixtures/hook_bound.h"

namespace pfr {
namespace {

// A bound on each run of vyrn that can't be read: every case would fail
// for it alone.
bool hook_bound_is_readable(const char* program) {
  try {
    hook_time_limit();
    return true;
  } catch (const std::invalid_argument& error) {
    std::fprintf(stderr, "%s: %s\n", program, error.what());
    return false;
  }
}

// How many cases `filter` selects.
size_t cases_selected_by(std::string_view filter) {
  size_t selected = 0;
  for (const CaseEntry& entry : kCases) {
    if (filter_selects(filter, full_case_name(entry))) ++selected;
  }
  return selected;
}

// True when the filter selects no case. A shard may rightly hold none
// (more shards than cases), so under sharding it never counts.
bool selects_no_case() {
  return !get_process_env("GTEST_TOTAL_SHARDS") && cases_selected_by(GTEST_FLAG_GET(filter)) == 0;
}

// For a filter that selects no case: the one that does, when the filter
// named the cases without their suite. Empty otherwise.
std::string filter_meant(const std::string& filter) {
  const std::string named = with_suite_name(filter, kSuiteName);
  const size_t selected = named == filter ? 0 : cases_selected_by(named);
  if (selected == 0) return "";
  return "each name starts with " + std::string(kSuiteName) + ".: --gtest_filter=" + named + " selects " +
         std::to_string(selected) + " of them\n";
}

// BIN_EXE_vyrn unset while a variable spelt in other letter case is set:
// its setter meant the vyrn it names, and testing the one beside the suite
// instead would report a success that is none. (Where variable names
// ignore case, as on Windows, that variable is BIN_EXE_vyrn itself.)
std::optional<std::string> misspelt_variable_message(const VyrnLocation& vyrn) {
  if (vyrn.source == VyrnLocation::Source::kVariable) return std::nullopt;
  const std::vector<std::string> names = misspelt_vyrn_variables(Environment::snapshot_of_process());
  if (names.empty()) return std::nullopt;
  const std::string wanted(kVyrnPathVariable);
  return names.front() + " is set, but the suite reads " + wanted +
         " (letter case matters), which is unset; no case ran, since each would have tested the vyrn beside the "
         "suite instead of the one " + names.front() + " names. Rename " + names.front() + " to " + wanted +
         ", or unset it to test the vyrn beside the suite.";
}

// Stops the suite: `message` on stderr, and in the XML or JSON report, when
// one is asked for, as an error.
int stop_with(const char* program, const std::string& message, std::string_view details = "") {
  std::fprintf(stderr, "%s: %s\n%s", kSuiteName.data(), message.c_str(), std::string(details).c_str());
  const std::string recorded = details.empty() ? message : message + "\n" + std::string(details);
  std::string problem;
  if (!write_error_report(GTEST_FLAG_GET(output), program, kSuiteName, recorded, &problem)) {
    std::fprintf(stderr, "%s: %s\n", kSuiteName.data(), problem.c_str());
  }
  return kSuiteFailed;
}

}  // namespace

std::optional<int> stop_before_any_case(const char* program, const VyrnLocation& vyrn) {
  if (!hook_bound_is_readable(program)) return kSuiteFailed;
  if (GTEST_FLAG_GET(list_tests)) return std::nullopt;
  if (selects_no_case()) {
    return stop_with(program, "the filter '" + GTEST_FLAG_GET(filter) + "' selects none of the cases, which are:",
                     case_names_text() + filter_meant(GTEST_FLAG_GET(filter)));
  }
  if (const std::optional<std::string> message = misspelt_variable_message(vyrn)) return stop_with(program, *message);
  return std::nullopt;
}

}  // namespace pfr
