#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/self_path.h"
#include "platform/temp_dir.h"
#include "platform/unique_fd.h"
#include "testing/escapes.h"
#include "testing/test_child_output.h"

extern char** environ;

namespace pfr {
namespace {

Command shell_command(const std::string& script, std::string stdin_bytes = "") {
  Command command;
  command.program = "/bin/sh";
  command.args = {"-c", script};
  command.env.set("PATH", "/usr/bin:/bin");
  command.stdin_bytes = std::move(stdin_bytes);
  return command;
}

ProcessResult run_shell(const std::string& script, std::string stdin_bytes = "") {
  return run_process(shell_command(script, std::move(stdin_bytes)));
}

// What test_child reports of its own launch: "fds" or "signals".
std::string probe_child(const std::string& what) {
  const ProcessResult result = run_process(Command{TEST_CHILD_PATH, {what}, {}, {}, SIZE_MAX});
  EXPECT_TRUE(result.status.success()) << what << ": " << result.status.debug() << " " << result.stderr_bytes;
  return result.stdout_bytes;
}

// One byte past the limit ends the run, even when a grandchild holds the
// pipe: a run that waited for the writers instead of stopping would hang.
TEST(RunProcessTest, OutputPastTheLimitStopsAndKillsTheChild) {
  const std::pair<std::string, std::string> rows[] = {
      {"head -c 1048577 /dev/zero; exec sleep 600", "wrote more than 1 MiB to stdout"},
      {"yes >&2 & exec sleep 600", "wrote more than 1 MiB to stderr"},
  };
  for (const auto& [script, message] : rows) {
    Command command = shell_command(script);
    command.output_limit = 1 << 20;
    try {
      run_process(command);
      ADD_FAILURE() << script << " ran to its end";
    } catch (const OutputLimitExceeded& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

// The bound holds after the pipes have ended too: a child that closes
// them and lives on is stopped all the same.
TEST(RunProcessTest, BoundStopsAChildThatClosedItsPipes) {
  Command command = shell_command("echo bye; exec >&- 2>&- <&-; exec sleep 600");
  command.time_limit = std::chrono::milliseconds(300);
  try {
    run_process(command);
    ADD_FAILURE() << "ran to its end";
  } catch (const TimeLimitExceeded& e) {
    EXPECT_EQ(std::string(e.what()), "did not finish within 300 ms and was stopped");
    EXPECT_EQ(e.output().stdout_bytes, "bye\n");
  }
}

TEST(RunProcessTest, SignalDeathIsNeverSuccess) {
  const ProcessResult result = run_shell("kill -9 $$");
  EXPECT_FALSE(result.status.success());
  EXPECT_TRUE(result.status.is_signal());
  EXPECT_EQ(result.status.debug(), "ExitStatus(signal 9 (SIGKILL))");
}

TEST(RunProcessTest, SpawnFailureCarriesTheSystemError) {
  TempDir dir;
  const auto not_executable = dir.path() / "vyrn";
  std::ofstream(not_executable) << "#!/bin/sh\n";
  const std::pair<std::string, std::string> rows[] = {
      {(dir.path() / "missing").string(), "No such file or directory"},
      {not_executable.string(), "Permission denied"},
      {dir.path().string(), "Permission denied"},
  };
  for (const auto& [program, error] : rows) {
    Command command;
    command.program = program;
    try {
      run_process(command);
      ADD_FAILURE() << program << " ran";
    } catch (const SpawnError& e) {
      EXPECT_EQ(std::string(e.what()), error) << program;
    }
  }
}

// A stray inheritable descriptor of ours, an ignored SIGPIPE and a blocked
// signal must not reach the child.
TEST(RunProcessTest, ChildGetsOnlyStdioAndCleanSignalState) {
  UniqueFd stray(::open("/dev/null", O_RDONLY));
  ASSERT_TRUE(stray.valid());
  struct sigaction ignore {}, saved {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &saved);
  sigset_t usr1, old;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  ::pthread_sigmask(SIG_BLOCK, &usr1, &old);

  const std::string fds = probe_child("fds");
  const std::string signals = probe_child("signals");

  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ::sigaction(SIGPIPE, &saved, nullptr);
  EXPECT_EQ(pieces(fds), (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(signals, "blocked:\nignored:\n");
}

// The probes above see what a launch leaves: a descriptor and ignored
// signals that a shell hands on through exec.
TEST(RunProcessTest, TestChildSeesWhatItsLaunchLeft) {
  const std::string exec_child = std::string("exec '") + TEST_CHILD_PATH + "' ";
  const ProcessResult fds = run_shell("exec 7</dev/null; " + exec_child + "fds");
  const ProcessResult signals = run_shell("trap '' PIPE USR1; " + exec_child + "signals");
  EXPECT_EQ(pieces(fds.stdout_bytes), (std::vector<std::string>{"0", "1", "2", "7"}));
  const std::string ignored = std::to_string(std::min(SIGUSR1, SIGPIPE)) + " " + std::to_string(std::max(SIGUSR1, SIGPIPE));
  EXPECT_EQ(signals.stdout_bytes, "blocked:\nignored: " + ignored + "\n");
}

// Where /proc is hidden (a sandbox, a container), what leaves a run's
// group cannot be found: the tests that need it skip and say why, instead
// of failing. Seen here under an empty /proc of a mount namespace of our
// own, where the system lets us make one.
TEST(RunProcessPosixTest, TestsThatNeedProcSkipWhereItIsHidden) {
  PFR_NEED_ESCAPES_STOPPED();
  const std::filesystem::path unshare = "/usr/bin/unshare";
  if (::geteuid() != 0 || !std::filesystem::exists(unshare)) GTEST_SKIP() << "no mount namespace of our own here";
  Command command;
  command.program = unshare;
  command.args = {"-m", "/bin/sh", "-c", "mount -t tmpfs none /proc || exit 77; exec \"$0\" \"$1\"",
                  current_executable_path().string(),
                  "--gtest_filter=RunProcessEscapeTest.*:RunProcessPosixTest.NothingThatLeftTheGroupIsLeftToUs"};
  command.env = Environment::snapshot_of_process();
  const ProcessResult result = run_process(command);
  if (result.status.debug() == ExitStatus::exited(77).debug()) GTEST_SKIP() << "no /proc of our own: " << result.stderr_bytes;
  EXPECT_TRUE(result.status.success()) << result.stdout_bytes << result.stderr_bytes;
  const std::string reason = "/proc is hidden here: a process that leaves a run's process group cannot be found";
  size_t skipped = 0;
  for (size_t at = result.stdout_bytes.find(reason); at != std::string::npos;
       at = result.stdout_bytes.find(reason, at + 1)) {
    ++skipped;
  }
  EXPECT_EQ(skipped, 2u) << result.stdout_bytes;
  EXPECT_EQ(result.stdout_bytes.find("[  FAILED  ]"), std::string::npos) << result.stdout_bytes;
}

// The child runs in a session of its own: no process of the run can join
// our process group, which lies in another session.
TEST(RunProcessPosixTest, NoProcessOfTheRunCanJoinOurGroup) {
  TempDir dir;
  const std::string file = (dir.path() / "daemon").string();
  Command command;
  command.program = TEST_CHILD_PATH;
  command.args = {"escape", "parents-group", "tick", file};
  const ProcessResult result = run_process(command);
  EXPECT_TRUE(result.status.success()) << result.stderr_bytes;
  EXPECT_EQ(result.stdout_bytes, "refused\n");
  EXPECT_EQ(result.left_group_stopped, 0u);
}

// As the subreaper of our descendants we adopt what leaves a run's group
// once its parent is gone: after the run, not one of them is still ours,
// running or unreaped, though it ignore SIGTERM. One that had ended by
// itself before the run ended is reaped, but was not stopped: it is not
// counted.
TEST(RunProcessPosixTest, NothingThatLeftTheGroupIsLeftToUs) {
  PFR_NEED_ESCAPES_STOPPED();
  struct Row {
    const char* how;
    const char* what;
    size_t stopped;
  };
  const Row rows[] = {
      {"new-session", "tick", 1},    {"new-session", "sleeper", 1}, {"double-fork", "tick", 1},
      {"double-fork", "sleeper", 1}, {"new-session", "stubborn", 1}, {"double-fork", "stubborn", 1},
      {"new-session", "quitter", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.how) + " " + row.what);
    TempDir dir;
    const std::string file = (dir.path() / "daemon").string();
    const ProcessResult result =
        run_process(Command{TEST_CHILD_PATH, {"escape", row.how, row.what, file}, {}, {}, SIZE_MAX});
    EXPECT_EQ(result.stdout_bytes, "outside\n") << result.stderr_bytes;
    EXPECT_EQ(result.left_group_stopped, row.stopped);
    siginfo_t info{};
    const int rc = ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT);
    const int error = errno;
    EXPECT_TRUE(rc == -1 && error == ECHILD) << "a child is left: " << info.si_pid;
  }
}

// A parent may hand us two entries of one name; the snapshot keeps the one
// that getenv sees, once, so a child started from it sees that one too.
TEST(EnvironmentPosixTest, SnapshotKeepsTheFirstOfTwoEntriesWithOneName) {
  char first[] = "PFR_TWICE=first";
  char second[] = "PFR_TWICE=second";
  char* entries[] = {first, second, nullptr};
  char** const saved = environ;
  environ = entries;
  const Environment env = Environment::snapshot_of_process();
  const std::optional<std::string> seen = get_process_env("PFR_TWICE");
  environ = saved;
  EXPECT_EQ(seen, "first");
  EXPECT_EQ(env.entries(), (Environment::Entries{{"PFR_TWICE", "first"}}));
}

}  // namespace
}  // namespace pfr
