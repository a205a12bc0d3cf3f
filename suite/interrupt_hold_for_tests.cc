// The suite's build for its own tests of an interrupt: held back until a
// case, or the end of the run, waits for it (see the header). Never
// installed.
#include "suite/interrupt_hold.h"

namespace pfr {

bool interrupt_waits_for_a_case() { return true; }

}  // namespace pfr
