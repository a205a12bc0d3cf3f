// The suite's own part of --help, which comes before GoogleTest's: what the
// suite checks and its cases, what a vyrn must do (made from
// contract/vyrn_contract.txt), the suite's variables and exit statuses, and
// where the README is. It writes to stdout only.
#ifndef PFR_SUITE_HELP_H_
#define PFR_SUITE_HELP_H_

#include <string_view>

namespace pfr {

// The arguments that ask for help. The entry hands each to GoogleTest as
// --help: it prints its own part and runs nothing.
bool is_help_flag(std::string_view arg);

// Prints the suite's part of --help on stdout, then flushes it.
void print_help_part();

}  // namespace pfr

#endif  // PFR_SUITE_HELP_H_
