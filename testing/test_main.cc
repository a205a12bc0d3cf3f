// main() of our GoogleTest programs: GoogleTest's own, after recording how
// the program was started, which is how the code under test finds its own
// directory where the system can't say.
#include <gtest/gtest.h>

#include "platform/self_path.h"

int main(int argc, char** argv) {
  pfr::remember_program_path(argv[0]);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
