// The name of a signal as a person reads it ("SIGKILL"), for ExitStatus
// (platform/process.h) and whoever reports a signal death or an interrupt.
// signal_name_posix.cc names them; Windows has no signals
// (signal_name_win32.cc). Pure; safe from any thread.
#ifndef PFR_PLATFORM_SIGNAL_NAME_H_
#define PFR_PLATFORM_SIGNAL_NAME_H_

#include <string>

namespace pfr {

// The name of signal `signal` as in "SIGKILL"; empty where the platform
// has no signals or no name for it.
std::string signal_name(int signal);

}  // namespace pfr

#endif  // PFR_PLATFORM_SIGNAL_NAME_H_
