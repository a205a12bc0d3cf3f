// Starting a child on POSIX, for run_process: platform-internal.
#ifndef PFR_PLATFORM_SPAWN_POSIX_H_
#define PFR_PLATFORM_SPAWN_POSIX_H_

#include <sys/types.h>

#include <filesystem>

#include "platform/unique_fd.h"

namespace pfr {

struct Pipe {
  UniqueFd read_end;
  UniqueFd write_end;
};

// A pipe with both ends close-on-exec. Throws SpawnError.
Pipe make_pipe();

// Starts `program` with `in`, `out` and `err` as its 0, 1 and 2 and nothing
// else of ours, default signal dispositions, an empty mask, and a process
// group of its own whose id is the returned pid; the group is in place
// before the program runs. Throws SpawnError with the system's text when
// the program can't be run. posix_spawn does all of it where it can close
// every other descriptor; elsewhere, fork and exec.
pid_t start_child(const std::filesystem::path& program, char* const argv[], char* const envp[], int in, int out,
                  int err);

}  // namespace pfr

#endif  // PFR_PLATFORM_SPAWN_POSIX_H_
