// A death the way a crash would come, for tests of how one is reported:
// die_abruptly() ends this process at once, and abrupt_death_status() is
// what run_process then reports of it, on each platform.
//
// Thread-safety: both may be called from any thread.
#ifndef PFR_TESTING_ABRUPT_DEATH_H_
#define PFR_TESTING_ABRUPT_DEATH_H_

#include "platform/process.h"

namespace pfr {

// Ends this process at once: no clean-up, no buffers flushed (SIGKILL on
// POSIX).
[[noreturn]] void die_abruptly();

// How a child that called die_abruptly() is reported: killed by SIGKILL
// on POSIX, exit code 0xC0000409 (the C runtime's fail-fast) on Windows.
ExitStatus abrupt_death_status();

}  // namespace pfr

#endif  // PFR_TESTING_ABRUPT_DEATH_H_
