// The seven cases of primer_first_run. Each one runs `vyrn hook-check` in a
// fresh temporary home of its own and either returns (passed) or stops with
// a pfr::CaseFailure whose message says what went wrong.
#ifndef PFR_TESTS_PRIMER_CASES_H_
#define PFR_TESTS_PRIMER_CASES_H_

namespace pfr::cases {

void first_install_emits_primer_and_writes_sentinel();
void sentinel_present_no_emit();
void second_invocation_does_not_re_prompt();
void vyrn_echo_commune_guard_skips_emission();
void subagent_invocation_skips_primer();
void primer_body_contains_verbatim_blurb();
void no_sentinel_first_install_does_not_require_perch();

}  // namespace pfr::cases

#endif  // PFR_TESTS_PRIMER_CASES_H_
