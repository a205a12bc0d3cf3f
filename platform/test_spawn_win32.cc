#include <windows.h>

#include "platform/test_spawn.h"
#include "platform/windows_support.h"

namespace pfr {

bool start_background(const std::filesystem::path& program, const std::vector<std::string>& args, bool inherit_stdio) {
  // Test arguments hold no quotes: quoting each is enough.
  std::wstring line = L"\"" + program.native() + L"\"";
  for (const std::string& arg : args) line += L" \"" + wide_of(arg) + L"\"";
  STARTUPINFOW info{};
  info.cb = sizeof(info);
  if (inherit_stdio) {
    info.dwFlags = STARTF_USESTDHANDLES;
    info.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    info.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    info.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    for (HANDLE handle : {info.hStdInput, info.hStdOutput, info.hStdError}) {
      ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
  }
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, inherit_stdio ? TRUE : FALSE,
                        CREATE_NO_WINDOW, nullptr, nullptr, &info, &started)) {
    return false;
  }
  ::CloseHandle(started.hThread);
  ::CloseHandle(started.hProcess);
  return true;
}

}  // namespace pfr
