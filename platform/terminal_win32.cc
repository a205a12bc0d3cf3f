#include "platform/terminal.h"

#include <windows.h>

namespace pfr {

// A console answers GetConsoleMode; a pipe, a file or a terminal emulator's
// pipe (mintty) does not, and gets the text exactly as it is.
bool stdout_is_terminal() {
  DWORD mode = 0;
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  return out != nullptr && out != INVALID_HANDLE_VALUE && ::GetConsoleMode(out, &mode) != 0;
}

const PromptKind kUserPrompt = PromptKind::kWindowsCmd;

}  // namespace pfr
