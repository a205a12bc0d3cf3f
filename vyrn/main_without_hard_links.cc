// vyrn as it runs on a file system without hard links (FAT, some network
// shares), for the tests of that path on any machine: the same command
// line, but hook-check names a new sentinel by a no-replace rename alone.
// Built only with the tests, and never installed: no switch in the
// environment can steer the vyrn that ships.
#include "platform/files.h"
#include "vyrn/cli.h"

int main(int argc, char** argv) { return vyrn::run_as_main(argc, argv, pfr::NamingStep::kRenameOnly); }
