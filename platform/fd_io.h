// Byte I/O on the standard streams and other descriptors, for a short-lived
// process that must start fast: no iostreams, no locale, nothing allocated
// unless the caller asks for it. Descriptors are the C runtime's numbers on
// every platform (0, 1 and 2 are stdin, stdout and stderr).
//
// read_all/write_all retry interrupted and short transfers and report a
// failure as an OS error code (see os_error.h), 0 on success. They keep no
// shared state.
#ifndef PFR_PLATFORM_FD_IO_H_
#define PFR_PLATFORM_FD_IO_H_

#include <string>
#include <string_view>

namespace pfr {

inline constexpr int kStdinFd = 0;
inline constexpr int kStdoutFd = 1;
inline constexpr int kStderrFd = 2;

// Appends everything readable from `fd` up to end of file to `*out`. What
// was read before a failure stays in `*out`.
int read_all(int fd, std::string* out);

// Writes all of `bytes` to `fd`.
int write_all(int fd, std::string_view bytes);

// Makes the standard streams fit for a hook that its host may stop reading
// at any time: a write to a closed pipe fails with an error instead of
// ending the process by a signal, and bytes pass unchanged (no text-mode
// translation of line ends).
void prepare_standard_streams();

}  // namespace pfr

#endif  // PFR_PLATFORM_FD_IO_H_
