// Raw-descriptor I/O for a short-lived process that must start fast: no
// streams, no locale, nothing that allocates unless the caller asks for it.
//
// ScopedFd owns one descriptor and closes it when it goes away (move-only).
// read_all/write_all retry EINTR and short transfers and report failure as
// an errno value; they are thread-compatible (no shared state).
#ifndef VYRN_FD_IO_H_
#define VYRN_FD_IO_H_

#include <string>
#include <string_view>
#include <utility>

namespace vyrn {

class ScopedFd {
 public:
  ScopedFd() = default;
  explicit ScopedFd(int fd) : fd_(fd) {}
  ScopedFd(ScopedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  ScopedFd& operator=(ScopedFd&& other) noexcept;
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  ~ScopedFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes the descriptor now; returns 0 or the errno of close().
  int reset();

 private:
  int fd_ = -1;
};

// Appends everything readable from `fd` up to end of file to `*out`.
// Returns 0, or the errno of the read that failed (what was read stays).
int read_all(int fd, std::string* out);

// Writes all of `bytes` to `fd`. Returns 0 or the errno of the failed write.
int write_all(int fd, std::string_view bytes);

// The system's description of `err` ("No such file or directory"), without
// consulting the locale.
std::string_view error_text(int err);

}  // namespace vyrn

#endif  // VYRN_FD_IO_H_
