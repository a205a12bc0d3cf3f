// vyrn's entry point. Kept trivial so that every piece of behaviour lives in
// pfr_vyrn_core, where it can be tested in-process.
#include "vyrn/cli.h"

int main(int argc, char** argv) { return vyrn::run_as_main(argc, argv); }
