// For the test programs (test_child, the zoo's misbehaving vyrn): starts a
// process the way a misbehaving program would, outside run_process's care,
// so that the runner's containment can be tested on every platform.
#ifndef PFR_TESTING_TEST_SPAWN_H_
#define PFR_TESTING_TEST_SPAWN_H_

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

// How a process leaves its parent's care, as a daemon does: on POSIX out of
// our process group into a session of its own, started by a child that
// calls setsid (kNewSession), or by a double fork whose middle process
// calls setsid and exits at once (kDoubleFork); or, staying in our
// session, into the process group of our own parent, by a double fork
// whose grandchild calls setpgid (kParentsGroup): where we are vyrn, the
// group of the suite that ran us. On Windows each asks to break away from
// the job (CREATE_BREAKAWAY_FROM_JOB); where the job refuses, the process
// starts inside it.
enum class Escape { kNewSession, kDoubleFork, kParentsGroup };

// Where a process that start_escaped started runs. kRefused: the system
// refused the move into our parent's group (POSIX: that group lies in
// another session, as the suite's does for a vyrn in a session of its
// own), and nothing was started.
enum class Escaped { kNotStarted, kOutside, kInside, kRefused };

// Starts `program` with `args` (argv[0] not included) so, with none of our
// streams, and does not wait for it. kOutside: it left our group (POSIX)
// or job (Windows); kInside: the job refused, and it runs inside.
Escaped start_escaped(const std::filesystem::path& program, const std::vector<std::string>& args, Escape how);

// Waits until a child of this process has ended, and leaves it unreaped:
// one that start_escaped started with kNewSession, which then passes on,
// ended and unreaped, to whoever adopts it when this process exits (POSIX).
// False when there is no child, and on Windows, where nothing passes on.
bool wait_for_a_child_to_end_unreaped();

}  // namespace pfr

#endif  // PFR_TESTING_TEST_SPAWN_H_
