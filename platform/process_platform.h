// The platform's half of run_process (capture_posix.cc, capture_win32.cc),
// for process.cc only: it starts the child and captures its output, once
// the portable checks (the command's texts, a pending interrupt) have
// passed.
#ifndef PFR_PLATFORM_PROCESS_PLATFORM_H_
#define PFR_PLATFORM_PROCESS_PLATFORM_H_

#include "platform/process.h"

namespace pfr {

// run_process for a command whose texts hold no NUL, with no interrupt
// pending.
ProcessResult run_process_natively(const Command& command);

}  // namespace pfr

#endif  // PFR_PLATFORM_PROCESS_PLATFORM_H_
