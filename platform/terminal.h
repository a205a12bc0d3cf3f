// The user's terminal and prompt: whether our output reaches a person at a
// terminal, and how that person types a command.
//
// Thread-safe: the answers are constants of the platform and of how the
// process was started.
#ifndef PFR_PLATFORM_TERMINAL_H_
#define PFR_PLATFORM_TERMINAL_H_

namespace pfr {

// True when this process's standard output is a terminal (a console on
// Windows), false for a pipe, a file or nothing.
bool stdout_is_terminal();

// How a command line is written at this platform's usual prompt: a POSIX
// shell (`NAME=value program args`), or Windows' cmd.exe
// (`set "NAME=value" && "program" args`).
enum class PromptKind { kPosixShell, kWindowsCmd };

extern const PromptKind kUserPrompt;

}  // namespace pfr

#endif  // PFR_PLATFORM_TERMINAL_H_
