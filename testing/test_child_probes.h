// What only the system can tell a process about its own launch, as
// test_child reports it to the runner's tests: the descriptors it was
// given and the signal state it started with. For test_child, and for a
// test that counts its own descriptors.
#ifndef PFR_TESTING_TEST_CHILD_PROBES_H_
#define PFR_TESTING_TEST_CHILD_PROBES_H_

#include <optional>
#include <string>

namespace pfr {

// Every descriptor open in this process, in ascending order, each number
// ended by NUL. Found by asking the system about every descriptor of the
// allowed range, so it needs no /proc. None where descriptors are not the
// system's handles (Windows), or when the system would not say.
std::optional<std::string> open_descriptor_list();

// The signals this thread blocks and the signals this process ignores, as
// "blocked:" and "ignored:" lines, each number after a space:
// "blocked: 10\nignored: 13\n". Signals that the C library keeps for
// itself (glibc's two for threads) are not asked about. None where there
// are no signals (Windows).
std::optional<std::string> signal_state();

}  // namespace pfr

#endif  // PFR_TESTING_TEST_CHILD_PROBES_H_
