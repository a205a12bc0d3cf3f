/*
 * Answers through isatty on descriptor 1, with a fixed prompt style.
 */
#include "platform/terminal.h"

#include <unistd.h>

namespace pfr {

bool stdout_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

const PromptKind kUserPrompt = PromptKind::kPosixShell;

}  // namespace pfr
