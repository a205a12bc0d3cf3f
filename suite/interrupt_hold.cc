// The suite that ships: an interrupt stops the run as soon as it can.
#include "suite/interrupt_hold.h"

namespace pfr {

bool interrupt_waits_for_a_case() { return false; }

}  // namespace pfr
