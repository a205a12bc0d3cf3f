// Whether the thread that takes an interrupt holds back until a case, or
// the end of the run, waits for it. The suite that ships never does. The
// build of it that the suite's own tests run (zoo/interrupt_posix_test.cc)
// always does: it brings about, every time, the order that a loaded
// machine brings about only now and then, so that those tests check what
// the suite does then. Each build links one of the two definitions:
// interrupt_hold.cc or interrupt_hold_for_tests.cc.
#ifndef PFR_SUITE_INTERRUPT_HOLD_H_
#define PFR_SUITE_INTERRUPT_HOLD_H_

namespace pfr {

bool interrupt_waits_for_a_case();

}  // namespace pfr

#endif  // PFR_SUITE_INTERRUPT_HOLD_H_
