#include <windows.h>

#include "platform/command_line_win32.h"
#include "platform/test_spawn.h"
#include "platform/windows_support.h"

namespace pfr {

bool start_background(const std::filesystem::path& program, const std::vector<std::string>& args, bool inherit_stdio) {
  Command command;
  command.program = program;
  command.args = args;
  Launch launch = launch_of(command);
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
  if (!::CreateProcessW(launch.application.c_str(), launch.command_line.data(), nullptr, nullptr, inherit_stdio ? TRUE : FALSE,
                        CREATE_NO_WINDOW, nullptr, nullptr, &info, &started)) {
    return false;
  }
  ::CloseHandle(started.hThread);
  ::CloseHandle(started.hProcess);
  return true;
}

}  // namespace pfr
