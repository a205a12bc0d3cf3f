// vyrn's entry point. Kept trivial so that every piece of behaviour lives in
// pfr_vyrn_core, where it can be tested in-process.
#include <exception>

#include "vyrn/cli.h"

int main(int argc, char** argv) {
  try {
    return vyrn::run_cli(argc, argv);
  } catch (const std::exception& e) {
    vyrn::report_internal_error(e.what());
  } catch (...) {
    vyrn::report_internal_error("unknown exception");
  }
  // Only hook-check does work that can throw, and a hook must never block
  // its host, so even this ends in success.
  return 0;
}
