#include <windows.h>

#include "platform/command_line_win32.h"
#include "platform/test_spawn.h"
#include "platform/windows_support.h"

namespace pfr {

bool start_background(const std::filesystem::path& program, const std::vector<std::string>& args,
                      SharedStreams shared) {
  Command command;
  command.program = program;
  command.args = args;
  Launch launch = launch_of(command);
  STARTUPINFOW info{};
  info.cb = sizeof(info);
  const bool inherits = shared != SharedStreams::kNone;
  // Every inheritable handle of ours goes along, so a stream not shared
  // must stop being inheritable (ours were inherited, and are); the child
  // gets no handle in its place. The standard handles are always named:
  // without them, wine hands a console program ours all the same.
  const auto ours = [inherits](bool share, DWORD which) {
    const HANDLE handle = ::GetStdHandle(which);
    if (inherits) ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, share ? HANDLE_FLAG_INHERIT : 0);
    return share ? handle : nullptr;
  };
  info.dwFlags = STARTF_USESTDHANDLES;
  info.hStdInput = ours(shared == SharedStreams::kAll, STD_INPUT_HANDLE);
  info.hStdOutput = ours(shared == SharedStreams::kAll || shared == SharedStreams::kStdoutOnly, STD_OUTPUT_HANDLE);
  info.hStdError = ours(shared == SharedStreams::kAll || shared == SharedStreams::kStderrOnly, STD_ERROR_HANDLE);
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(launch.application.c_str(), launch.command_line.data(), nullptr, nullptr, inherits ? TRUE : FALSE,
                        CREATE_NO_WINDOW, nullptr, nullptr, &info, &started)) {
    return false;
  }
  ::CloseHandle(started.hThread);
  ::CloseHandle(started.hProcess);
  return true;
}

Escaped start_escaped(const std::filesystem::path& program, const std::vector<std::string>& args, Escape) {
  Command command;
  command.program = program;
  command.args = args;
  Launch launch = launch_of(command);
  STARTUPINFOW info{};
  info.cb = sizeof(info);
  info.dwFlags = STARTF_USESTDHANDLES;
  PROCESS_INFORMATION started{};
  // Asked first to leave the job, as a daemon would; where the job refuses
  // (ERROR_ACCESS_DENIED), a plain start, which stays inside.
  for (const DWORD breakaway : {DWORD{CREATE_BREAKAWAY_FROM_JOB}, DWORD{0}}) {
    if (::CreateProcessW(launch.application.c_str(), launch.command_line.data(), nullptr, nullptr, FALSE,
                         CREATE_NO_WINDOW | breakaway, nullptr, nullptr, &info, &started)) {
      ::CloseHandle(started.hThread);
      ::CloseHandle(started.hProcess);
      return breakaway != 0 ? Escaped::kOutside : Escaped::kInside;
    }
  }
  return Escaped::kNotStarted;
}

}  // namespace pfr
