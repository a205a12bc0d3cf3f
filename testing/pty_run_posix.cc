#include "testing/pty_run.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/adopted_posix.h"
#include "platform/os_error.h"
#include "platform/spawn_posix.h"
#include "platform/unique_fd.h"
#include "platform/utf8_path.h"

namespace pfr {
namespace {

[[noreturn]] void throw_os(const std::string& what, int error) { throw SpawnError(what + ": " + os_error_text(error)); }

// The child: a new session, the terminal as its controlling one and as its
// stdout and stderr, nothing on stdin. Only async-signal-safe calls.
[[noreturn]] void become_child(const char* terminal, const char* program, char* const* argv, char* const* envp) {
  if (::setsid() < 0) ::_exit(127);
  const int tty = ::open(terminal, O_RDWR);
  const int null = ::open("/dev/null", O_RDONLY);
  if (tty < 0 || null < 0) ::_exit(127);
  if (::dup2(null, STDIN_FILENO) < 0 || ::dup2(tty, STDOUT_FILENO) < 0 || ::dup2(tty, STDERR_FILENO) < 0) ::_exit(127);
  ::execve(program, argv, envp);
  ::_exit(127);
}

std::string read_until_hangup(int master) {
  std::string shown;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got > 0) {
      shown.append(buffer, static_cast<size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      // 0, or EIO once the last holder of the terminal's other side is gone.
      return shown;
    }
  }
}

// Takes a child off the record of our own once it is reaped.
struct ForgottenAtEnd {
  pid_t pid;
  ~ForgottenAtEnd() { forget_child(pid); }
};

}  // namespace

bool pseudo_terminals_available() { return true; }

TerminalRun run_on_pseudo_terminal(const Command& command) {
  UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY));
  if (!master.valid()) throw_os("posix_openpt", errno);
  if (::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) throw_os("grantpt/unlockpt", errno);
  const char* name = ::ptsname(master.get());
  if (name == nullptr) throw_os("ptsname", errno);
  const std::string terminal = name;

  const std::string program = command.program.string();
  CStrings argv = make_argv(command);
  CStrings envp = make_envp(command.env);

  // On the record of our own children while it runs: a new session of
  // ours, it must not pass for one that left a run's group.
  ChildStart start;
  const pid_t pid = ::fork();
  if (pid < 0) throw_os("fork", errno);
  if (pid == 0) become_child(terminal.c_str(), program.c_str(), argv.get(), envp.get());
  start.keep(pid);
  const ForgottenAtEnd forgotten{pid};

  TerminalRun run;
  run.shown = read_until_hangup(master.get());
  int wait_status = 0;
  while (::waitpid(pid, &wait_status, 0) < 0) {
    if (errno != EINTR) throw_os("waitpid", errno);
  }
  run.status = WIFEXITED(wait_status) ? ExitStatus::exited(static_cast<uint32_t>(WEXITSTATUS(wait_status)))
                                      : ExitStatus::signaled(WTERMSIG(wait_status));
  return run;
}

}  // namespace pfr
