#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>

#include "platform/fd_io.h"

namespace pfr {
namespace {

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// The most that one ReadFile/WriteFile moves: DWORD counts, and a pipe
// hands over no more than its buffer anyway.
constexpr size_t kChunk = size_t{1} << 16;

}  // namespace

int read_all(int fd, std::string* out) {
  const HANDLE handle = handle_of(fd);
  if (handle == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
  // A read of 0 bytes ends a file. On a pipe it only passes on a write of
  // 0 bytes; there the end comes as ERROR_BROKEN_PIPE, once every writer
  // is gone.
  const bool pipe = ::GetFileType(handle) == FILE_TYPE_PIPE;
  for (;;) {
    const size_t used = out->size();
    out->resize(used + kChunk);
    DWORD n = 0;
    const BOOL ok = ::ReadFile(handle, out->data() + used, static_cast<DWORD>(kChunk), &n, nullptr);
    const DWORD err = ok ? 0 : ::GetLastError();
    out->resize(used + n);
    if (ok && n == 0 && !pipe) return 0;
    if (!ok) return err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF ? 0 : static_cast<int>(err);
  }
}

int write_all(int fd, std::string_view bytes) {
  const HANDLE handle = handle_of(fd);
  if (handle == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
  while (!bytes.empty()) {
    DWORD n = 0;
    const DWORD wanted = static_cast<DWORD>(std::min(bytes.size(), kChunk));
    if (!::WriteFile(handle, bytes.data(), wanted, &n, nullptr)) return static_cast<int>(::GetLastError());
    bytes.remove_prefix(n);
  }
  return 0;
}

// Windows has no SIGPIPE: a write to a pipe nobody reads fails with
// ERROR_NO_DATA or ERROR_BROKEN_PIPE already. What is left is the C
// runtime's text mode, which would turn "\n" into "\r\n" for anything
// written through it.
void prepare_standard_streams() {
  for (int fd : {kStdinFd, kStdoutFd, kStderrFd}) ::_setmode(fd, _O_BINARY);
}

}  // namespace pfr
