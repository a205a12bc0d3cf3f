// The checks that stop the suite before any case runs, each for a fault
// that would otherwise fail every case alike or report a success that is
// none: a bound on each run of vyrn that can't be read, a filter that
// selects no case (not under sharding, where a shard may rightly hold none)
// and BIN_EXE_vyrn unset while a variable spelt in other letter case is
// set. A stop says why on stderr; the last two also record it, as an error,
// in the XML or JSON report asked for, so that a CI that reads the report
// does not take the run for a success. Call from main alone.
//
// A vyrn that can't be found (BIN_EXE_vyrn naming no file, nothing beside
// the suite) stops nothing here: the line before the first case names it
// ("vyrn under test: none: ..."), and every case fails with its message,
// built in suite/fixtures/vyrn_location.cc (VyrnLocation::problem), so that
// each case, and each report, shows it.
#ifndef PFR_SUITE_PREFLIGHT_H_
#define PFR_SUITE_PREFLIGHT_H_

#include <optional>

#include "suite/fixtures/vyrn_location.h"

namespace pfr {

// The suite's exit status for a failure: of a case, of an argument, or of
// a check here.
inline constexpr int kSuiteFailed = 101;

// Runs the checks, after InitGoogleTest (they read its flags); `program`
// is argv[0] and `vyrn` where the vyrn under test was looked for. Returns
// the exit status to end with when one stops the suite, none when the cases
// may run. With --gtest_list_tests only the bound is checked.
std::optional<int> stop_before_any_case(const char* program, const VyrnLocation& vyrn);

}  // namespace pfr

#endif  // PFR_SUITE_PREFLIGHT_H_
