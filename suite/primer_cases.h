// The cases of primer_first_run, a function each, named in
// suite/case_names.inc. Each one runs `vyrn hook-check` in a fresh temporary
// home of its own and either returns (passed) or stops with a
// pfr::CaseFailure whose message says what went wrong.
#ifndef PFR_SUITE_PRIMER_CASES_H_
#define PFR_SUITE_PRIMER_CASES_H_

namespace pfr::cases {

#define PFR_CASE(name) void name();
#include "suite/case_names.inc"
#undef PFR_CASE

}  // namespace pfr::cases

#endif  // PFR_SUITE_PRIMER_CASES_H_
