// The vyrn command line. Single-threaded: run_cli may change the process's
// signal dispositions (hook-check ignores SIGPIPE).
#ifndef VYRN_CLI_H_
#define VYRN_CLI_H_

#include "platform/files.h"

namespace vyrn {

// Runs the command named by `argv` and returns the process exit status:
// 0 for a command that ran, 2 for a command line that names none.
// hook-check names a new sentinel by `step` (see answer_hook_check).
int run_cli(int argc, const char* const* argv, pfr::NamingStep step = pfr::NamingStep::kHardLink);

// Last-resort report for an exception that escaped run_cli; writes one line
// to stderr without allocating, so it works after std::bad_alloc too.
void report_internal_error(const char* what);

}  // namespace vyrn

#endif  // VYRN_CLI_H_
