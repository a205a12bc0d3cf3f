#include "platform/fd_io.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace pfr {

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
    const size_t used = out->size();
    out->resize(used + kChunk);
    const ssize_t n = ::read(fd, out->data() + used, kChunk);
    const int err = n < 0 ? errno : 0;
    out->resize(used + (n > 0 ? static_cast<size_t>(n) : 0));
    if (n == 0) return 0;
    if (n < 0 && err != EINTR) return err;
  }
}

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

void prepare_standard_streams() { ::signal(SIGPIPE, SIG_IGN); }

}  // namespace pfr
