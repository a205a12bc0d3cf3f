// The consumer's vyrn: the stand-in's command line, with a switch that
// breaks it on purpose so that the acceptance cases can be seen to fail.
#include <exception>

#include "platform/environment.h"
#include "vyrn/cli.h"

int main(int argc, char** argv) {
#ifdef CONSUMER_BREAK_VYRN
  // Acts as a guarded child on every run: never a primer, never a sentinel.
  pfr::set_process_env("VYRN_ECHO_COMMUNE", "1");
#endif
  try {
    return vyrn::run_cli(argc, argv);
  } catch (const std::exception& e) {
    vyrn::report_internal_error(e.what());
  }
  return 0;
}
