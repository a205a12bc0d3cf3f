// For tests: runs a program whose standard output and standard error are a
// pseudo-terminal, as when a person watches it, and captures what it shows.
//
// The child gets `Command::program`, `args` and `env` as run_process gives
// them; its standard input is empty (`stdin_bytes` is not fed), and it is
// the leader of a new session whose controlling terminal is the
// pseudo-terminal. The child is reaped before the call returns.
//
// Thread-compatible: meant for one test at a time.
#ifndef PFR_TESTING_PTY_RUN_H_
#define PFR_TESTING_PTY_RUN_H_

#include <string>

#include "platform/process.h"

namespace pfr {

// False where the platform has no pseudo-terminals to offer (Windows).
bool pseudo_terminals_available();

struct TerminalRun {
  ExitStatus status = ExitStatus::exited(0);
  std::string shown;  // every byte the terminal received, line feeds as the terminal turned them (CR LF)
};

// Throws SpawnError when no pseudo-terminal can be opened. A program that
// cannot be started ends with status 127, as under a shell.
TerminalRun run_on_pseudo_terminal(const Command& command);

}  // namespace pfr

#endif  // PFR_TESTING_PTY_RUN_H_
