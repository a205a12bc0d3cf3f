// The operating system's description of one of its error codes, e.g.
// "Permission denied", for error messages. A code is what the platform
// reports natively: an errno value on POSIX, a GetLastError() value on
// Windows. Every function of this layer that reports an error as an int
// reports such a code. The text is UTF-8 and carries no line break.
// Thread-safe.
#ifndef PFR_PLATFORM_OS_ERROR_H_
#define PFR_PLATFORM_OS_ERROR_H_

#include <string>

namespace pfr {

std::string os_error_text(int code);

// The code of the last failed call on this thread (errno, GetLastError()).
int last_os_error();

}  // namespace pfr

#endif  // PFR_PLATFORM_OS_ERROR_H_
