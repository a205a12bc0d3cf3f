#include "testing/test_child_probes.h"

namespace pfr {

// A child's handles and its lack of signals are tested through the
// runner's explicit handle list instead (process_win32_test.cc).
std::optional<std::string> open_descriptor_list() { return std::nullopt; }

std::optional<std::string> signal_state() { return std::nullopt; }

}  // namespace pfr
