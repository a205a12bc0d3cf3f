// The names of signals on Windows: it has none. The runner itself is in
// capture_win32.cc.
#include <string>

#include "platform/process.h"

namespace pfr {

std::string signal_name(int) { return {}; }

}  // namespace pfr
