// Starting a child on POSIX: for run_process, and for the test support in
// testing/ that starts children its own way; nothing else uses it.
//
// Thread-safety: every function may be called from several threads at
// once, as run_process is.
#ifndef PFR_PLATFORM_SPAWN_POSIX_H_
#define PFR_PLATFORM_SPAWN_POSIX_H_

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/process.h"
#include "platform/unique_fd.h"

namespace pfr {

// NUL-ended texts and the pointer array that exec and posix_spawn take;
// built before a fork, since the child may only make async-signal-safe
// calls. The pointers point into this object, which must outlive the call.
class CStrings {
 public:
  explicit CStrings(std::vector<std::string> texts);
  char* const* get() { return pointers_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<char*> pointers_;
};

// `command`'s program, then its arguments.
CStrings make_argv(const Command& command);

// `env`'s entries as NAME=value.
CStrings make_envp(const Environment& env);

struct Pipe {
  UniqueFd read_end;
  UniqueFd write_end;
};

// A pipe with both ends close-on-exec. Throws SpawnError.
Pipe make_pipe();

// Starts `program` with `in`, `out` and `err` as its 0, 1 and 2 and nothing
// else of ours, default signal dispositions, an empty mask, and a session
// of its own, with no controlling terminal, whose process group's id is
// the returned pid; both are in place before the program runs. It starts in `working_directory`, or in ours
// when that is empty; `program` is then best absolute. Throws SpawnError with the system's text when
// the program can't be run. posix_spawn does all of it where it can close
// every other descriptor; elsewhere, fork and exec. The child is on the
// record of our own children (adopted_posix.h) from before it runs; the
// caller takes it off with forget_child once it and its group are reaped.
pid_t start_child(const std::filesystem::path& program, char* const argv[], char* const envp[], int in, int out,
                  int err, const std::filesystem::path& working_directory);

}  // namespace pfr

#endif  // PFR_PLATFORM_SPAWN_POSIX_H_
