// The vyrn command line: its usage, --help's text and --version's line
// (the number in it from build_version.h) are here; hook-check itself is
// in hook_check.h. Single-threaded: run_cli may change the process's
// signal dispositions (hook-check ignores SIGPIPE).
#ifndef VYRN_CLI_H_
#define VYRN_CLI_H_

#include "platform/files.h"

namespace vyrn {

// Runs the command named by `argv` and returns the process exit status:
// 0 for a command that ran, 2 for a command line that names none.
// hook-check names a new sentinel by `step` (see answer_hook_check).
int run_cli(int argc, const char* const* argv, pfr::NamingStep step = pfr::NamingStep::kHardLink);

// run_cli as a program's main runs it: an exception that escapes it is
// reported on stderr as one line, without allocating (so even after
// std::bad_alloc), and the run still ends in success, since a hook must
// never block its host. Only hook-check does work that can throw.
int run_as_main(int argc, const char* const* argv, pfr::NamingStep step = pfr::NamingStep::kHardLink) noexcept;

}  // namespace vyrn

#endif  // VYRN_CLI_H_
