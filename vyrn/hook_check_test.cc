// End-to-end runs of the built `vyrn hook-check` against throw-away homes.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/utf8_path.h"
#include "vyrn/test_home.h"

namespace vyrn::test_support {
namespace {

using nlohmann::json;

const std::string kPayload = R"({"session_id":"s","tool_name":"Bash","tool_input":{"command":"ls"}})";
const std::string kSentinel = "last-seen-version.json";

// Stands in a row's complaint for the system's text for "a path goes
// through a file" (ENOTDIR on POSIX, "path not found" on Windows).
const std::string kNotADirectory = "<the system's text for a path through a file>";

std::string not_a_directory_text(const TempDir& root) {
  write_file(root / "probe-file", "x");
  const std::string text = pfr::os_error_text(pfr::entry_status(pfr::path_of_utf8(root / "probe-file/x")).error);
  std::filesystem::remove(pfr::path_of_utf8(root / "probe-file"));
  return text;
}

// Everything a row may rearrange before vyrn runs.
struct Sandbox {
  TempDir root;
  pfr::Environment env = vyrn_env(root);
  std::string home = root / "kvx";  // where the sentinel belongs
  std::string payload = kPayload;

  Sandbox() {
    std::filesystem::create_directory(root / "user");
    std::filesystem::create_directory(home);
  }
};

// The primer must be there, whole, for the version given, and carry none of
// the marks that would make the assistant treat it as a channel message.
void expect_primer_envelope(const std::string& out, const std::string& version) {
  ASSERT_EQ(lines_of(out).size(), 1u) << out;
  ASSERT_EQ(out.back(), '\n');
  // Bytes pass unchanged: no text mode turned the line end into "\r\n".
  EXPECT_EQ(out.find('\r'), std::string::npos) << out;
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
  bool needs_non_root = false;                         // modes do not bind root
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
       const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 10);
       std::filesystem::last_write_time(s.home + "/" + kSentinel, old);
     },
     Expect::kSilent},
    {"SentinelIsDanglingSymlink",
     [](Sandbox& s) {
       const std::filesystem::path link = pfr::path_of_utf8(s.home + "/" + kSentinel);
       ASSERT_EQ(pfr::make_symlink(pfr::path_of_utf8(s.home + "/nowhere"), link, false), 0);
       // wine reports success for a link to nothing but leaves no entry.
       if (!pfr::entry_exists(link)) GTEST_SKIP() << "this system keeps no link to a missing target";
     },
     Expect::kSilent},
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
    {"EmptyPayload", [](Sandbox& s) { s.payload = ""; }, Expect::kComplaint, "9.9.9", "", {"payload is empty"}},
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
    // Trailing separators and "." name the home again: it is made once,
    // and the sentinel lands in it.
    {"MissingHomeWithTrailingSeparators",
     [](Sandbox& s) {
       s.home = s.root / "fresh/kvx";
       s.env.set("KVX_HOME", s.home + "//");
     },
     Expect::kPrimer},
    {"MissingHomeEndingInDot",
     [](Sandbox& s) {
       s.home = s.root / "fresh/kvx";
       s.env.set("KVX_HOME", s.home + "/./.");
     },
     Expect::kPrimer},
    {"HomeIsAFile",
     [](Sandbox& s) {
       s.home = s.root / "plain-file";
       write_file(s.home, "x");
       s.env.set("KVX_HOME", s.home);
     },
     Expect::kComplaint, "9.9.9", "", {"plain-file", kNotADirectory}},
    {"HomeParentIsAFile",
     [](Sandbox& s) {
       write_file(s.root / "plain-file", "x");
       s.home = s.root / "plain-file/kvx";
       s.env.set("KVX_HOME", s.home);
     },
     Expect::kComplaint, "9.9.9", "", {"plain-file", kNotADirectory}},
    {"ReadOnlyHome",
     [](Sandbox& s) {
       std::filesystem::permissions(s.home, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
     }, Expect::kComplaint, "9.9.9", "",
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
       s.env.remove(std::string(pfr::kUserHomeVariable));
     },
     Expect::kComplaint, "9.9.9", "", {std::string(pfr::kUserHomeVariable)}},
    // Set but empty counts as unset for the user's home too: never a home
    // taken from the working directory.
    {"NoHomeWhenUserHomeEmpty",
     [](Sandbox& s) {
       s.env.remove("KVX_HOME");
       s.env.set(std::string(pfr::kUserHomeVariable), "");
     },
     Expect::kComplaint, "9.9.9", "", {"neither KVX_HOME nor " + std::string(pfr::kUserHomeVariable) + " is set"}},
    {"NoHomeWhenBothEmpty",
     [](Sandbox& s) {
       s.env.set("KVX_HOME", "");
       s.env.set(std::string(pfr::kUserHomeVariable), "");
     },
     Expect::kComplaint, "9.9.9", "", {"neither KVX_HOME nor " + std::string(pfr::kUserHomeVariable) + " is set"}},
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const Case& row, std::ostream* os) { *os << row.name; }

class VyrnHookCheck : public ::testing::TestWithParam<Case> {};

// True when a file can be made in `dir` although its modes forbid it, as
// they do not bind root.
bool modes_ignored_in(const std::string& dir) {
  const std::string probe = dir + "/.probe";
  if (!std::ofstream(probe)) return false;
  std::filesystem::remove(probe);
  return true;
}

TEST_P(VyrnHookCheck, Outcome) {
  const Case& c = GetParam();
  Sandbox sandbox;
  c.arrange(sandbox);
  if (IsSkipped() || HasFatalFailure()) return;
  if (c.needs_non_root && modes_ignored_in(sandbox.home)) GTEST_SKIP() << "file modes do not bind this user";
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
      for (std::string piece : c.complaint_mentions) {
        if (piece == kNotADirectory) piece = not_a_directory_text(sandbox.root);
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

}  // namespace
}  // namespace vyrn::test_support
