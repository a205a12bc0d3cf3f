/*
 * Answers false for availability and throws SpawnError on any run.
 */
#include "testing/pty_run.h"

namespace pfr {

bool pseudo_terminals_available() { return false; }

TerminalRun run_on_pseudo_terminal(const Command&) { throw SpawnError("no pseudo-terminals on this platform"); }

}  // namespace pfr
