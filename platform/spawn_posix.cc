#include "platform/spawn_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

#include "platform/adopted_posix.h"
#include "platform/os_error.h"
#include "platform/process.h"

namespace pfr {

CStrings::CStrings(std::vector<std::string> texts) : texts_(std::move(texts)) {
  pointers_.reserve(texts_.size() + 1);
  for (std::string& text : texts_) pointers_.push_back(text.data());
  pointers_.push_back(nullptr);
}

CStrings make_argv(const Command& command) {
  std::vector<std::string> argv{command.program.string()};
  argv.insert(argv.end(), command.args.begin(), command.args.end());
  return CStrings(std::move(argv));
}

CStrings make_envp(const Environment& env) {
  std::vector<std::string> envp;
  envp.reserve(env.entries().size());
  for (const auto& [name, value] : env.entries()) envp.push_back(name + "=" + value);
  return CStrings(std::move(envp));
}

Pipe make_pipe() {
  int fds[2];
#if PFR_HAVE_PIPE2
  if (::pipe2(fds, O_CLOEXEC) != 0) throw SpawnError(os_error_text(errno));
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
#else
  // Inheritable for a moment: a child that another thread starts meanwhile
  // closes every descriptor but 0, 1 and 2 before it runs anything.
  if (::pipe(fds) != 0) throw SpawnError(os_error_text(errno));
  Pipe pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
  if (::fcntl(fds[0], F_SETFD, FD_CLOEXEC) != 0 || ::fcntl(fds[1], F_SETFD, FD_CLOEXEC) != 0) {
    throw SpawnError(os_error_text(errno));
  }
  return pipe;
#endif
}

namespace {

#if PFR_HAVE_SPAWN_ADDCLOSEFROM_NP && PFR_HAVE_SPAWN_ADDCHDIR_NP && PFR_HAVE_SPAWN_SETSID

// Spawn attributes and file actions, destroyed on every way out.
class SpawnSetup {
 public:
  SpawnSetup() {
    check(::posix_spawn_file_actions_init(&actions_));
    if (int rc = ::posix_spawnattr_init(&attr_); rc != 0) {
      ::posix_spawn_file_actions_destroy(&actions_);
      throw SpawnError(os_error_text(rc));
    }
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    ::posix_spawnattr_destroy(&attr_);
    ::posix_spawn_file_actions_destroy(&actions_);
  }

  // The child sees `in`, `out` and `err` as 0, 1 and 2, and nothing else.
  void wire_stdio(int in, int out, int err) {
    check(::posix_spawn_file_actions_adddup2(&actions_, in, STDIN_FILENO));
    check(::posix_spawn_file_actions_adddup2(&actions_, out, STDOUT_FILENO));
    check(::posix_spawn_file_actions_adddup2(&actions_, err, STDERR_FILENO));
    check(::posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1));
  }

  // The child starts there; nothing changes for an empty path.
  void enter(const std::filesystem::path& working_directory) {
    if (!working_directory.empty()) check(::posix_spawn_file_actions_addchdir_np(&actions_, working_directory.c_str()));
  }

  // Default dispositions for every signal (an ignored SIGPIPE of ours must
  // not be inherited) and an empty signal mask.
  void reset_signals() {
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    check(::posix_spawnattr_setsigdefault(&attr_, &all));
    check(::posix_spawnattr_setsigmask(&attr_, &none));
  }

  // A session of its own, and so a process group of its own (everything
  // it starts can be killed at once) and no controlling terminal.
  void apply_flags() {
    check(::posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID));
  }

  pid_t spawn(const std::filesystem::path& program, char* const argv[], char* const envp[]) {
    pid_t pid = -1;
    check(::posix_spawn(&pid, program.c_str(), &actions_, &attr_, argv, envp));
    return pid;
  }

 private:
  static void check(int rc) {
    if (rc != 0) throw SpawnError(os_error_text(rc));
  }
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

pid_t spawn_child(const std::filesystem::path& program, char* const argv[], char* const envp[], int in, int out,
                  int err, const std::filesystem::path& working_directory) {
  SpawnSetup setup;
  setup.wire_stdio(in, out, err);
  setup.enter(working_directory);
  setup.reset_signals();
  setup.apply_flags();
  return setup.spawn(program, argv, envp);
}

}  // namespace

#else  // !(PFR_HAVE_SPAWN_ADDCLOSEFROM_NP && PFR_HAVE_SPAWN_ADDCHDIR_NP && PFR_HAVE_SPAWN_SETSID)

// Without spawn actions that close every other descriptor and change the
// working directory, or a flag for a new session, the child is
// made by fork and set up by our own code before exec. Between the two it
// may call only async-signal-safe functions (another thread may have held
// any lock at the fork), so everything it needs is worked out beforehand.
struct ChildPlan {
  const char* program;
  const char* working_directory;  // nullptr: ours
  char* const* argv;
  char* const* envp;
  std::array<int, 3> stdio;  // become 0, 1 and 2
  int error_pipe;            // close-on-exec; gets errno if exec fails
  int descriptor_limit;      // no descriptor of ours is at or above it
  int signal_limit;          // no signal number is at or above it
};

// One past the highest descriptor number that can be open. A limit that
// is very large or infinite is capped: the child looks at each number.
int descriptor_limit() {
  constexpr rlim_t kCap = rlim_t{1} << 20;
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    return static_cast<int>(std::min(limit.rlim_cur, kCap));
  }
  const long open_max = ::sysconf(_SC_OPEN_MAX);
  return open_max > 0 ? static_cast<int>(std::min(static_cast<rlim_t>(open_max), kCap)) : static_cast<int>(kCap);
}

int signal_limit() {
#if defined(SIGRTMAX)
  return SIGRTMAX + 1;
#elif defined(NSIG)
  return NSIG;
#else
  return 65;
#endif
}

// Closes every descriptor from 3 up to the limit except `keep`. Numbers
// are looked at 256 at a time: poll marks those not open (POLLNVAL), so
// a high limit costs few calls.
void close_inherited(int limit, int keep) {
  constexpr int kBatch = 256;
  std::array<pollfd, kBatch> batch;
  for (int first = STDERR_FILENO + 1; first < limit; first += kBatch) {
    const int count = std::min(kBatch, limit - first);
    for (int i = 0; i < count; ++i) batch[static_cast<size_t>(i)] = pollfd{first + i, 0, 0};
    const bool polled = ::poll(batch.data(), static_cast<nfds_t>(count), 0) >= 0;
    for (int i = 0; i < count; ++i) {
      const bool open = !polled || (batch[static_cast<size_t>(i)].revents & POLLNVAL) == 0;
      if (open && first + i != keep) ::close(first + i);
    }
  }
}

[[noreturn]] void report_and_exit(int error_pipe, int err) {
  ssize_t ignored = ::write(error_pipe, &err, sizeof err);
  (void)ignored;
  ::_exit(127);
}

// Runs in the child between fork and exec: async-signal-safe calls only.
[[noreturn]] void become_child(const ChildPlan& plan) {
  // Our descriptors may sit on 0, 1 or 2 when our own standard streams
  // are closed; move them up first, or one dup2 would clobber another.
  int error_pipe = plan.error_pipe;
  if (error_pipe <= STDERR_FILENO) error_pipe = ::fcntl(error_pipe, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (error_pipe < 0) ::_exit(127);
  std::array<int, 3> stdio = plan.stdio;
  for (int& fd : stdio) {
    if (fd <= STDERR_FILENO) fd = ::fcntl(fd, F_DUPFD, STDERR_FILENO + 1);
    if (fd < 0) report_and_exit(error_pipe, errno);
  }
  for (int target = 0; target < 3; ++target) {
    if (::dup2(stdio[static_cast<size_t>(target)], target) < 0) report_and_exit(error_pipe, errno);
  }
  close_inherited(plan.descriptor_limit, error_pipe);
  // A session of its own, and so a process group of its own (everything
  // it starts can be killed at once) and no controlling terminal.
  if (::setsid() < 0) report_and_exit(error_pipe, errno);
  if (plan.working_directory != nullptr && ::chdir(plan.working_directory) != 0) report_and_exit(error_pipe, errno);

  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  // Fails harmlessly for SIGKILL, SIGSTOP and numbers the system keeps.
  for (int signal = 1; signal < plan.signal_limit; ++signal) ::sigaction(signal, &default_action, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  ::execve(plan.program, plan.argv, plan.envp);
  report_and_exit(error_pipe, errno);
}

// Reaps a child that failed before it could run anything.
void reap(pid_t pid) {
  int status;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Returns only once the program runs: an exec failure comes back through
// a pipe that the exec itself closes.
pid_t spawn_child(const std::filesystem::path& program, char* const argv[], char* const envp[], int in, int out,
                  int err, const std::filesystem::path& working_directory) {
  Pipe error = make_pipe();
  const ChildPlan plan{program.c_str(),
                       working_directory.empty() ? nullptr : working_directory.c_str(),
                       argv,
                       envp,
                       {in, out, err},
                       error.write_end.get(),
                       descriptor_limit(),
                       signal_limit()};
  // No handler of ours may run in the child before its dispositions are
  // reset: every signal stays blocked across the fork.
  sigset_t all, saved;
  sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, &saved);
  const pid_t pid = ::fork();
  if (pid == 0) become_child(plan);
  const int fork_error = errno;
  ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  if (pid < 0) throw SpawnError(os_error_text(fork_error));

  error.write_end.reset();
  int exec_error = 0;
  ssize_t n;
  while ((n = ::read(error.read_end.get(), &exec_error, sizeof exec_error)) < 0 && errno == EINTR) {
  }
  if (n == static_cast<ssize_t>(sizeof exec_error)) {
    reap(pid);
    throw SpawnError(os_error_text(exec_error));
  }
  return pid;
}

}  // namespace

#endif  // PFR_HAVE_SPAWN_ADDCLOSEFROM_NP && PFR_HAVE_SPAWN_ADDCHDIR_NP && PFR_HAVE_SPAWN_SETSID

pid_t start_child(const std::filesystem::path& program, char* const argv[], char* const envp[], int in, int out,
                  int err, const std::filesystem::path& working_directory) {
  ChildStart start;
  const pid_t pid = spawn_child(program, argv, envp, in, out, err, working_directory);
  start.keep(pid);
  return pid;
}

}  // namespace pfr
