#include <windows.h>

#include "platform/os_error.h"
#include "platform/windows_support.h"

namespace pfr {

std::string os_error_text(int code) {
  wchar_t* buffer = nullptr;
  // The system's own language (LANG_NEUTRAL), as other programs show it.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(code), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPWSTR>(&buffer), 0,
      nullptr);
  std::wstring text(buffer != nullptr ? buffer : L"", length);
  ::LocalFree(buffer);
  // System messages end with "\r\n"; ours are one line each.
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
  if (text.empty()) return "Unknown error " + std::to_string(static_cast<DWORD>(code));
  return utf8_of_wide(text);
}

int last_os_error() { return static_cast<int>(::GetLastError()); }

}  // namespace pfr
