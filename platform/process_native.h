// Each system's half of run_process, platform-internal, for process.cc
// only: the runner itself, which starts the child, feeds its input and
// captures its output within the bound (process_posix.cc,
// process_win32.cc), once the portable checks of process.cc (the command's
// texts, a pending interrupt) have passed. It keeps every promise of
// run_process (platform/process.h) but those checks.
//
// Thread-safety: as run_process, it may be called from several threads at
// once.
#ifndef PFR_PLATFORM_PROCESS_NATIVE_H_
#define PFR_PLATFORM_PROCESS_NATIVE_H_

#include "platform/process.h"

namespace pfr {

// run_process for a command whose texts hold no NUL, with no interrupt
// pending.
ProcessResult run_process_natively(const Command& command);

}  // namespace pfr

#endif  // PFR_PLATFORM_PROCESS_NATIVE_H_
