// For the test programs (test_child, the zoo's misbehaving vyrn): starts a
// process the way a misbehaving program would, outside run_process's care,
// so that the runner's containment can be tested on every platform.
#ifndef PFR_PLATFORM_TEST_SPAWN_H_
#define PFR_PLATFORM_TEST_SPAWN_H_

#include <filesystem>
#include <string>
#include <vector>

namespace pfr {

// Starts `program` with `args` (argv[0] not included) and does not wait
// for it. With `inherit_stdio` it gets our stdin, stdout and stderr (and so
// holds them open while it runs); without, it gets none of our streams.
// Returns false when it could not be started.
bool start_background(const std::filesystem::path& program, const std::vector<std::string>& args, bool inherit_stdio);

}  // namespace pfr

#endif  // PFR_PLATFORM_TEST_SPAWN_H_
