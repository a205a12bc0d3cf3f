/*
 * Launches a program through posix_spawn, each standard stream either inherited from us or opened
 * on /dev/null.
 */
#include <fcntl.h>
#include <spawn.h>

#include "platform/spawn_posix.h"
#include "platform/test_spawn.h"

extern char** environ;

namespace pfr {

bool start_background(const std::filesystem::path& program, const std::vector<std::string>& args,
                      SharedStreams shared) {
  Command command;
  command.program = program;
  command.args = args;
  CStrings argv = make_argv(command);
  posix_spawn_file_actions_t actions;
  if (::posix_spawn_file_actions_init(&actions) != 0) return false;
  // Indexed by descriptor number: kStdoutOnly gives {false, true, false}, so 0 and 2 are opened on
  // /dev/null and 1 stays ours.
  const bool shares[] = {shared == SharedStreams::kAll,
                         shared == SharedStreams::kAll || shared == SharedStreams::kStdoutOnly,
                         shared == SharedStreams::kAll || shared == SharedStreams::kStderrOnly};
  for (const int fd : {0, 1, 2}) {
    if (!shares[fd]) ::posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
  }
  pid_t pid = -1;
  // With null attributes the child stays in our session and process group, unlike one from
  // start_child.
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.get(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  // Never waited for: when it dies, whoever adopted it reaps it.
  return rc == 0;
}

}  // namespace pfr
