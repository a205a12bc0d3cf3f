// The consumer's vyrn: the stand-in's command line, with a switch that
// breaks it on purpose so that the acceptance cases can be seen to fail.
#include "platform/environment.h"
#include "vyrn/cli.h"

int main(int argc, char** argv) {
#ifdef CONSUMER_BREAK_VYRN
  // Acts as a guarded child on every run: never a primer, never a sentinel.
  pfr::set_process_env("VYRN_ECHO_COMMUNE", "1");
#endif
  return vyrn::run_as_main(argc, argv);
}
