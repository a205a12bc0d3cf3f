// take_interrupts on Windows: the console's control handler. The system
// calls it on a thread of its own, not in an interrupted context, so what
// runs there is ordinary code, free to lock and allocate.
#include <windows.h>

#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/interrupt.h"
#include "platform/os_error.h"
#include "platform/running_children.h"
#include "platform/windows_support.h"

namespace pfr {
namespace {

// The exit status of a process that a console interrupt ended.
constexpr UINT kControlCExit = 0xC000013A;  // STATUS_CONTROL_C_EXIT

// Set once, before the handler is installed; only read afterwards.
std::function<void(const std::string&)>& before_exit_action() {
  static std::function<void(const std::string&)> action;
  return action;
}

std::string event_name(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT: return "Ctrl-C";
    case CTRL_BREAK_EVENT: return "Ctrl-Break";
    case CTRL_CLOSE_EVENT: return "the console's close";
    default: return "";
  }
}

BOOL WINAPI on_console_event(DWORD event) {
  const std::string name = event_name(event);
  if (name.empty()) return FALSE;
  // The first interrupt ends the process; one that comes meanwhile waits
  // for that end.
  static std::once_flag once;
  std::call_once(once, [&name] {
    running_children::stop_all();
    before_exit_action()(name);
    ::ExitProcess(kControlCExit);
  });
  for (;;) ::Sleep(INFINITE);
}

}  // namespace

void take_interrupts(std::function<void(const std::string& interrupt)> before_exit) {
  before_exit_action() = std::move(before_exit);
  if (!::SetConsoleCtrlHandler(on_console_event, TRUE)) {
    throw std::runtime_error("cannot take console interrupts: " + os_error_text(last_os_error()));
  }
}

}  // namespace pfr
