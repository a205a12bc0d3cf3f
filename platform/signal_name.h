// The name of a signal as a person reads it ("SIGKILL"), for ExitStatus
// (platform/process.h) and whoever reports a signal death or an interrupt.
// On POSIX (signal_name_posix.cc) the system's own names are taken where
// it has a lookup for them (the default build on glibc); the table there
// of the standard signals serves only where it has none, as in the
// portable build, and a test holds both to the same names. Windows has no
// signals (signal_name_win32.cc). Pure; safe from any thread.
#ifndef PFR_PLATFORM_SIGNAL_NAME_H_
#define PFR_PLATFORM_SIGNAL_NAME_H_

#include <string>

namespace pfr {

// The name of signal `signal` as in "SIGKILL"; empty where the platform
// has no signals or no name for it.
std::string signal_name(int signal);

}  // namespace pfr

#endif  // PFR_PLATFORM_SIGNAL_NAME_H_
