// A run whose filter selects no case, found before any case runs.
//
// GoogleTest works out the selection only inside RUN_ALL_TESTS, and then
// prints "[  PASSED  ] 0 tests." and writes reports that count no failure:
// a CI that reads either sees success. So the entry matches the filter
// against the case names itself, first, with GoogleTest's rules, and when
// none is selected it runs nothing and writes the reports asked for with
// the error in them.
#ifndef PFR_SUITE_EMPTY_SELECTION_H_
#define PFR_SUITE_EMPTY_SELECTION_H_

#include <string>
#include <string_view>

namespace pfr {

// Whether `full_name` ("suite.case") is selected by `filter`, a
// --gtest_filter value: ':'-separated patterns of '*' and '?', the
// positive ones before the first '-' (none: every name), the negative ones
// after it.
bool filter_selects(std::string_view filter, std::string_view full_name);

// `filter` with "`suite_name`." put before each of its patterns that names
// no test suite (holds no '.'), as a person means it who names the cases
// alone: "subagent*" becomes "primer_first_run.subagent*".
std::string with_suite_name(std::string_view filter, std::string_view suite_name);

// Writes the report that `output` (a --gtest_output value: "xml",
// "json:report.json", "xml:reports/") asks for, recording one error of
// test suite `suite_name` with `message`; `program` names the default
// file in a folder. Returns false, with `*problem` set, when the file can't
// be written; true also when no report was asked for.
bool write_error_report(std::string_view output, std::string_view program, std::string_view suite_name,
                        const std::string& message, std::string* problem);

}  // namespace pfr

#endif  // PFR_SUITE_EMPTY_SELECTION_H_
