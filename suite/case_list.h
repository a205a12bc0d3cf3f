// The suite's cases as one constant table, built from suite/case_names.inc
// and shared by the entry (which hands it to GoogleTest), --help (which
// lists and counts it) and the checks before any case (which match a
// filter against it). The order is the list's, ascending byte order of the
// names; a case is independent of the others and of this order. Constant
// from before main: safe to read from any thread.
#ifndef PFR_SUITE_CASE_LIST_H_
#define PFR_SUITE_CASE_LIST_H_

#include <string>
#include <string_view>

#include "suite/fixtures/case_failure.h"
#include "suite/primer_cases.h"

namespace pfr {

// GoogleTest's name for the suite: a case's full name is
// "primer_first_run.<case>".
inline constexpr std::string_view kSuiteName = "primer_first_run";

struct CaseEntry {
  std::string_view name;  // the name of `body`
  void (*body)();
  SourcePlace where;  // the case's line in the list
};

inline constexpr CaseEntry kCases[] = {
#define PFR_CASE(name) {#name, &cases::name, SourcePlace::current()},
#include "suite/case_names.inc"
#undef PFR_CASE
};

// "primer_first_run.<case>", as a filter matches it.
inline std::string full_case_name(const CaseEntry& entry) {
  return std::string(kSuiteName).append(".").append(entry.name);
}

// The full name of every case, a line each, indented by two spaces.
inline std::string case_names_text() {
  std::string names;
  for (const CaseEntry& entry : kCases) names.append("  ").append(full_case_name(entry)).append("\n");
  return names;
}

}  // namespace pfr

#endif  // PFR_SUITE_CASE_LIST_H_
