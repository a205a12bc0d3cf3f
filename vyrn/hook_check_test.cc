// End-to-end runs of the built `vyrn hook-check` against throw-away homes.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "test_home.h"

namespace vyrn::testing {
namespace {

using nlohmann::json;

const std::string kPayload = R"({"session_id":"s","tool_name":"Bash","tool_input":{"command":"ls"}})";
const std::string kSentinel = "last-seen-version.json";

// Everything a row may rearrange before vyrn runs.
struct Sandbox {
  TempDir root;
  pfr::Environment env = vyrn_env(root);
  std::string home = root / "kvx";  // where the sentinel belongs
  std::string payload = kPayload;

  Sandbox() {
    ::mkdir((root / "user").c_str(), 0700);
    ::mkdir(home.c_str(), 0700);
  }
};

// The primer must be there, whole, for the version given, and carry none of
// the marks that would make the assistant treat it as a channel message.
void expect_primer_envelope(const std::string& out, const std::string& version) {
  ASSERT_EQ(lines_of(out).size(), 1u) << out;
  ASSERT_EQ(out.back(), '\n');
  json envelope = json::parse(out);
  ASSERT_EQ(envelope.size(), 1u) << out;
  const json& hook = envelope.at("hookSpecificOutput");
  EXPECT_EQ(hook.at("hookEventName"), "PreToolUse");
  std::string context = hook.at("additionalContext").get<std::string>();

  EXPECT_TRUE(context.starts_with("<kvx-primer>")) << context;
  EXPECT_TRUE(context.ends_with("</kvx-primer>")) << context;
  std::vector<std::string> lines = lines_of(context);
  auto has_line = [&](const std::string& wanted) {
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
  };
  for (const char* command : {"/live", "/clear", "/commune", "/list-agents", "/send", "/signoff"}) {
    std::string prefix = std::string(command) + " ";
    bool described = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.starts_with(prefix) && line.size() > prefix.size() + 3;
    });
    EXPECT_TRUE(described) << command << " has no line of its own with a description";
  }
  EXPECT_TRUE(has_line("--- KVX Getting Started ---"));
  for (const std::string& piece : {std::string("The KVX plugin is installed! Do you want a brief primer?"),
                                   std::string("\"Yes\""), std::string("\"Skip\""),
                                   "<version>" + version + "</version>"}) {
    EXPECT_NE(context.find(piece), std::string::npos) << "missing: " << piece;
  }
  for (const char* mark :
       {"<vyrn_messages>", "<vyrn_message", "priority=\"", "[VYRN SYSTEM]", "[VYRN SYSTEM - HIGHEST PRIORITY]"}) {
    EXPECT_EQ(context.find(mark), std::string::npos) << "forbidden mark: " << mark;
  }
}

enum class Expect {
  kPrimer,     // one envelope line, the sentinel recorded in the home
  kSilent,     // no output at all, nothing on disk changed
  kComplaint,  // one stderr line and otherwise kSilent
};

struct Case {
  const char* name;
  std::function<void(Sandbox&)> arrange;
  Expect expect;
  std::string version = "9.9.9";                        // as the primer shows it
  std::string sentinel = R"({"version":"9.9.9"})";      // as the home records it
  std::vector<std::string> complaint_mentions = {};    // pieces of the stderr line
  bool needs_non_root = false;                         // root ignores file modes
};

void nothing(Sandbox&) {}

std::string large_payload() {
  return R"({"session_id":"s","tool_input":{"content":")" + std::string(size_t{32} << 20, 'x') + R"("}})";
}

const Case kCases[] = {
    {"FirstInstall", nothing, Expect::kPrimer},
    {"AlreadyPrimed",
     [](Sandbox& s) {
       // Not even JSON, and old: whatever is there counts, and must stay as it is.
       write_file(s.home + "/" + kSentinel, "from an older release\n");
       const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
       ::utimensat(AT_FDCWD, (s.home + "/" + kSentinel).c_str(), old, 0);
     },
     Expect::kSilent},
    {"SentinelIsDanglingSymlink",
     [](Sandbox& s) { ASSERT_EQ(::symlink("nowhere", (s.home + "/" + kSentinel).c_str()), 0); }, Expect::kSilent},
    {"EchoGuard", [](Sandbox& s) { s.env.set("VYRN_ECHO_COMMUNE", "1"); }, Expect::kSilent},
    {"EchoGuardOnlyForOne", [](Sandbox& s) { s.env.set("VYRN_ECHO_COMMUNE", "0"); }, Expect::kPrimer},
    {"EchoGuardBeforePayloadCheck",
     [](Sandbox& s) {
       s.env.set("VYRN_ECHO_COMMUNE", "1");
       s.payload = "not json";
     },
     Expect::kSilent},
    {"Subagent", [](Sandbox& s) { s.payload = R"({"session_id":"s","agent_id":"a"})"; }, Expect::kSilent},
    {"SubagentWithNullId", [](Sandbox& s) { s.payload = R"({"agent_id":null})"; }, Expect::kSilent},
    {"NestedAgentIdIsNotSubagent", [](Sandbox& s) { s.payload = R"({"tool_input":{"agent_id":"a"}})"; },
     Expect::kPrimer},
    {"EmptyPayload", [](Sandbox& s) { s.payload = ""; }, Expect::kComplaint},
    {"NotJson", [](Sandbox& s) { s.payload = "hello"; }, Expect::kComplaint},
    {"Array", [](Sandbox& s) { s.payload = R"([{"session_id":"s"}])"; }, Expect::kComplaint},
    {"Null", [](Sandbox& s) { s.payload = "null"; }, Expect::kComplaint},
    {"Truncated", [](Sandbox& s) { s.payload = R"({"session_id":"s","tool_input":{)"; }, Expect::kComplaint},
    {"InvalidUtf8InString", [](Sandbox& s) { s.payload = "{\"session_id\":\"s\xff\xfe\"}"; }, Expect::kComplaint},
    {"TwoValues", [](Sandbox& s) { s.payload = R"({"session_id":"s"}{"session_id":"t"})"; }, Expect::kComplaint},
    {"SubagentWithTrailingGarbage", [](Sandbox& s) { s.payload = R"({"agent_id":"a"} x)"; }, Expect::kComplaint},
    {"LargePayload", [](Sandbox& s) { s.payload = large_payload(); }, Expect::kPrimer},
    {"MissingNestedHome",
     [](Sandbox& s) {
       s.home = s.root / "not/yet/there/kvx";
       s.env.set("KVX_HOME", s.home);
     },
     Expect::kPrimer},
    {"HomeIsAFile",
     [](Sandbox& s) {
       s.home = s.root / "plain-file";
       write_file(s.home, "x");
       s.env.set("KVX_HOME", s.home);
     },
     Expect::kComplaint, "9.9.9", "", {"plain-file", "Not a directory"}},
    {"HomeParentIsAFile",
     [](Sandbox& s) {
       write_file(s.root / "plain-file", "x");
       s.home = s.root / "plain-file/kvx";
       s.env.set("KVX_HOME", s.home);
     },
     Expect::kComplaint, "9.9.9", "", {"plain-file", "Not a directory"}},
    {"ReadOnlyHome", [](Sandbox& s) { ::chmod(s.home.c_str(), 0500); }, Expect::kComplaint, "9.9.9", "",
     {"/kvx", "Permission denied"}, /*needs_non_root=*/true},
    {"BuildVersionWithoutOverride", [](Sandbox& s) { s.env.remove("KVX_OVERRIDE_PKG_VERSION"); }, Expect::kPrimer,
     VYRN_BUILD_VERSION, R"({"version":")" VYRN_BUILD_VERSION R"("})"},
    {"BuildVersionWhenOverrideEmpty", [](Sandbox& s) { s.env.set("KVX_OVERRIDE_PKG_VERSION", ""); },
     Expect::kPrimer, VYRN_BUILD_VERSION, R"({"version":")" VYRN_BUILD_VERSION R"("})"},
    {"VersionNeedingEscapes", [](Sandbox& s) { s.env.set("KVX_OVERRIDE_PKG_VERSION", "2.0 \"rc\"\\b\n"); },
     Expect::kPrimer, "2.0 \"rc\"\\b\n", R"({"version":"2.0 \"rc\"\\b\n"})"},
    {"HomeFallback",
     [](Sandbox& s) {
       s.env.remove("KVX_HOME");
       s.home = s.root / "user/.kvx";
     },
     Expect::kPrimer},
    {"HomeFallbackWhenKvxHomeEmpty",
     [](Sandbox& s) {
       s.env.set("KVX_HOME", "");
       s.home = s.root / "user/.kvx";
     },
     Expect::kPrimer},
    {"NoHomeAtAll",
     [](Sandbox& s) {
       s.env.remove("KVX_HOME");
       s.env.remove("HOME");
     },
     Expect::kComplaint, "9.9.9", "", {"HOME"}},
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const Case& row, std::ostream* os) { *os << row.name; }

class VyrnHookCheck : public ::testing::TestWithParam<Case> {};

TEST_P(VyrnHookCheck, Outcome) {
  const Case& c = GetParam();
  if (c.needs_non_root && ::geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
  Sandbox sandbox;
  c.arrange(sandbox);
  TreeSnapshot before = snapshot_tree(sandbox.root.path());

  pfr::ProcessResult result = run_vyrn({"hook-check"}, sandbox.env, sandbox.payload);

  EXPECT_TRUE(result.status.success()) << result.status.debug();
  switch (c.expect) {
    case Expect::kPrimer:
      expect_primer_envelope(result.stdout_bytes, c.version);
      EXPECT_EQ(result.stderr_bytes, "");
      EXPECT_EQ(read_file(sandbox.home + "/" + kSentinel), c.sentinel);
      EXPECT_EQ(list_dir(sandbox.home), std::vector<std::string>{kSentinel}) << "stray files in the home";
      break;
    case Expect::kSilent:
      EXPECT_EQ(result.stdout_bytes, "");
      EXPECT_EQ(result.stderr_bytes, "");
      EXPECT_EQ(snapshot_tree(sandbox.root.path()), before) << "a silent run changed the disk";
      break;
    case Expect::kComplaint:
      EXPECT_EQ(result.stdout_bytes, "");
      ASSERT_EQ(lines_of(result.stderr_bytes).size(), 1u) << result.stderr_bytes;
      EXPECT_TRUE(result.stderr_bytes.starts_with("vyrn hook-check: ")) << result.stderr_bytes;
      for (const std::string& piece : c.complaint_mentions) {
        EXPECT_NE(result.stderr_bytes.find(piece), std::string::npos) << result.stderr_bytes;
      }
      EXPECT_EQ(snapshot_tree(sandbox.root.path()), before) << "a rejected run changed the disk";
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, VyrnHookCheck, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& row) { return row.param.name; });

TEST(VyrnHookCheckOnce, SecondRunIsSilentAndLeavesTheSentinelAlone) {
  Sandbox sandbox;
  pfr::ProcessResult first = run_vyrn({"hook-check"}, sandbox.env, kPayload);
  ASSERT_NE(first.stdout_bytes, "");
  TreeSnapshot primed = snapshot_tree(sandbox.root.path());

  pfr::ProcessResult second = run_vyrn({"hook-check"}, sandbox.env, kPayload);

  EXPECT_TRUE(second.status.success()) << second.status.debug();
  EXPECT_EQ(second.stdout_bytes, "");
  EXPECT_EQ(second.stderr_bytes, "");
  EXPECT_EQ(snapshot_tree(sandbox.root.path()), primed);
}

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
  Sandbox sandbox;
  write_file(sandbox.root / "payload.json", kPayload);
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  ::close(out[0]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, (sandbox.root / "payload.json").c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t pipe_only;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &pipe_only);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> env = flatten(sandbox.env);
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = VYRN_PATH, command = "hook-check";
  char* argv[] = {program.data(), command.data(), nullptr};
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, program.c_str(), &actions, &attr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(out[1]);
  ASSERT_EQ(spawned, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);

  EXPECT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
  EXPECT_TRUE(exists(sandbox.home + "/" + kSentinel));
}

}  // namespace
}  // namespace vyrn::testing
