#include <windows.h>

#include "platform/command_line_win32.h"
#include "testing/test_spawn.h"
#include "platform/windows_support.h"

namespace pfr {
namespace {

// Starts `program` with `args` and the standard handles that `info` names
// (handles inherited when `inherits`), with `flags` beside
// CREATE_NO_WINDOW, and lets it go.
bool create_process(const std::filesystem::path& program, const std::vector<std::string>& args, STARTUPINFOW& info,
                    bool inherits, DWORD flags) {
  Command command;
  command.program = program;
  command.args = args;
  Launch launch = launch_of(command);
  info.cb = sizeof(info);
  info.dwFlags = STARTF_USESTDHANDLES;
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(launch.application.c_str(), launch.command_line.data(), nullptr, nullptr, inherits ? TRUE : FALSE,
                        CREATE_NO_WINDOW | flags, nullptr, nullptr, &info, &started)) {
    return false;
  }
  ::CloseHandle(started.hThread);
  ::CloseHandle(started.hProcess);
  return true;
}

}  // namespace

bool start_background(const std::filesystem::path& program, const std::vector<std::string>& args,
                      SharedStreams shared) {
  STARTUPINFOW info{};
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
  info.hStdInput = ours(shared == SharedStreams::kAll, STD_INPUT_HANDLE);
  info.hStdOutput = ours(shared == SharedStreams::kAll || shared == SharedStreams::kStdoutOnly, STD_OUTPUT_HANDLE);
  info.hStdError = ours(shared == SharedStreams::kAll || shared == SharedStreams::kStderrOnly, STD_ERROR_HANDLE);
  return create_process(program, args, info, inherits, 0);
}

Escaped start_escaped(const std::filesystem::path& program, const std::vector<std::string>& args, Escape) {
  // Asked first to leave the job, as a daemon would; where the job refuses
  // (ERROR_ACCESS_DENIED), a plain start, which stays inside. No standard
  // handle of ours goes along.
  STARTUPINFOW info{};
  if (create_process(program, args, info, false, CREATE_BREAKAWAY_FROM_JOB)) return Escaped::kOutside;
  info = STARTUPINFOW{};
  if (create_process(program, args, info, false, 0)) return Escaped::kInside;
  return Escaped::kNotStarted;
}

bool wait_for_a_child_to_end_unreaped() { return false; }

}  // namespace pfr
