// signal_name on Windows, which has no signals: every number is nameless.
#include "platform/signal_name.h"

#include <string>

namespace pfr {

std::string signal_name(int) { return {}; }

}  // namespace pfr
