// For the test programs (test_child, the zoo's misbehaving vyrn): starts a
// process the way a misbehaving program would, outside run_process's care,
// so that the runner's containment can be tested on every platform.
#ifndef PFR_PLATFORM_TEST_SPAWN_H_
#define PFR_PLATFORM_TEST_SPAWN_H_

#include <filesystem>
#include <string>
#include <vector>

namespace pfr {

// Which of our standard streams a background process shares (and so holds
// open while it runs); it gets none of the others.
enum class SharedStreams { kNone, kAll, kStdoutOnly, kStderrOnly };

// Starts `program` with `args` (argv[0] not included) and does not wait
// for it. Returns false when it could not be started.
bool start_background(const std::filesystem::path& program, const std::vector<std::string>& args,
                      SharedStreams shared);

}  // namespace pfr

#endif  // PFR_PLATFORM_TEST_SPAWN_H_
