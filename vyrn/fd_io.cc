#include "fd_io.h"

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vyrn {

ScopedFd& ScopedFd::operator=(ScopedFd&& other) noexcept {
  if (this != &other) {
    reset();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

int ScopedFd::reset() {
  if (fd_ < 0) return 0;
  // No EINTR retry: on Linux the descriptor is released either way.
  int rc = ::close(std::exchange(fd_, -1));
  return rc == 0 ? 0 : errno;
}

int read_all(int fd, std::string* out) {
  // Pipes hand over at most 64 KiB per read by default; a bigger chunk
  // would only zero-fill memory that the read never touches.
  constexpr size_t kChunk = size_t{1} << 16;
  // A payload redirected from a file tells us its size: one allocation.
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    out->reserve(out->size() + static_cast<size_t>(st.st_size) + kChunk);
  }
  for (;;) {
    size_t used = out->size();
    out->resize(used + kChunk);
    ssize_t n = ::read(fd, out->data() + used, kChunk);
    int err = n < 0 ? errno : 0;
    out->resize(used + (n > 0 ? static_cast<size_t>(n) : 0));
    if (n == 0) return 0;
    if (n < 0 && err != EINTR) return err;
  }
}

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

std::string_view error_text(int err) {
  const char* text = ::strerrordesc_np(err);
  return text != nullptr ? text : "Unknown error";
}

}  // namespace vyrn
