// A POSIX promise of vyrn's: a host that closes its end of stdout before
// reading the reply sees an ordinary exit, not a death by SIGPIPE.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/adopted_posix.h"
#include "vyrn/test_home.h"

namespace vyrn::test_support {
namespace {

const std::string kPayload = R"({"session_id":"s","tool_name":"Bash","tool_input":{"command":"ls"}})";

// envp for posix_spawn, pointing into `env`.
std::vector<std::string> flatten(const pfr::Environment& env) {
  std::vector<std::string> flat;
  for (const auto& [name, value] : env.entries()) flat.push_back(name + "=" + value);
  return flat;
}

// The host may close its end before reading the reply. The run must still
// end normally rather than die of SIGPIPE, which the host reports as a
// failed hook.
TEST(VyrnHookCheckOnce, ReaderGoneBeforeTheReplyIsNotFatal) {
  TempDir root;
  const pfr::Environment env = vyrn_env(root);
  write_file(root / "payload.json", kPayload);
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  ::close(out[0]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, (root / "payload.json").c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t pipe_only;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &pipe_only);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> flat_env = flatten(env);
  std::vector<char*> envp;
  for (std::string& entry : flat_env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = VYRN_PATH, command = "hook-check";
  char* argv[] = {program.data(), command.data(), nullptr};
  pid_t pid = -1;
  int spawned;
  {
    // On the record of our own children until reaped, as every child that
    // this process starts is: a run ending meanwhile must not stop it.
    pfr::ChildStart start;
    spawned = posix_spawn(&pid, program.c_str(), &actions, &attr, argv, envp.data());
    if (spawned == 0) start.keep(pid);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(out[1]);
  ASSERT_EQ(spawned, 0);
  int status = 0;
  const pid_t reaped = ::waitpid(pid, &status, 0);
  pfr::forget_child(pid);
  ASSERT_EQ(reaped, pid);

  EXPECT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
  EXPECT_TRUE(exists(root / "kvx/last-seen-version.json"));
}

}  // namespace
}  // namespace vyrn::test_support
