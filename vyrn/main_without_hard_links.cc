// vyrn as it runs on a file system without hard links (FAT, some network
// shares), for the tests of that path on any machine: the same command
// line, but hook-check names a new sentinel by a no-replace rename alone.
// Built only with the tests, and never installed: no switch in the
// environment can steer the vyrn that ships.
#include <exception>

#include "platform/files.h"
#include "vyrn/cli.h"

int main(int argc, char** argv) {
  try {
    return vyrn::run_cli(argc, argv, pfr::NamingStep::kRenameOnly);
  } catch (const std::exception& e) {
    vyrn::report_internal_error(e.what());
  } catch (...) {
    vyrn::report_internal_error("unknown exception");
  }
  // As vyrn's own main: a hook never blocks its host.
  return 0;
}
