#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/spawn_posix.h"
#include "testing/test_spawn.h"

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
  const bool shares[] = {shared == SharedStreams::kAll,
                         shared == SharedStreams::kAll || shared == SharedStreams::kStdoutOnly,
                         shared == SharedStreams::kAll || shared == SharedStreams::kStderrOnly};
  for (const int fd : {0, 1, 2}) {
    if (!shares[fd]) ::posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
  }
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.get(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  // Never waited for: when it dies, whoever adopted it reaps it.
  return rc == 0;
}

// How the middle process of kParentsGroup says that joining was refused.
constexpr int kRefusedStatus = 3;

Escaped start_escaped(const std::filesystem::path& program, const std::vector<std::string>& args, Escape how) {
  Command command;
  command.program = program;
  command.args = args;
  CStrings argv = make_argv(command);
  const pid_t parents_group = ::getpgid(::getppid());
  const pid_t pid = ::fork();
  if (pid < 0) return Escaped::kNotStarted;
  if (pid == 0) {
    // Only async-signal-safe calls from here: a test program may have
    // threads.
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0 || (how != Escape::kParentsGroup && ::setsid() < 0)) ::_exit(127);
    for (const int fd : {0, 1, 2}) ::dup2(null, fd);
    // Tried before the second fork, so that a refusal comes back to us.
    if (how == Escape::kParentsGroup && ::setpgid(0, parents_group) != 0) ::_exit(kRefusedStatus);
    if (how != Escape::kNewSession) {
      const pid_t grandchild = ::fork();
      if (grandchild != 0) ::_exit(grandchild < 0 ? 127 : 0);
    }
    ::execve(program.c_str(), argv.get(), environ);
    ::_exit(127);
  }
  if (how == Escape::kNewSession) return Escaped::kOutside;  // never waited for, as above
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Escaped::kNotStarted;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == kRefusedStatus) return Escaped::kRefused;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Escaped::kOutside : Escaped::kNotStarted;
}

bool wait_for_a_child_to_end_unreaped() {
  siginfo_t info{};
  while (::waitid(P_ALL, 0, &info, WEXITED | WNOWAIT) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace pfr
