// The command line of the built vyrn: which stream answers, with what
// status; what it says is held whole to vyrn/golden/<row>.txt.
#include <filesystem>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/golden.h"
#include "testing/transcript.h"
#include "vyrn/test_home.h"

namespace vyrn::test_support {
namespace {

struct CliCase {
  const char* name;
  std::vector<std::string> args;
  int exit_code;
  std::vector<std::string> stdout_has;  // empty: stdout must be empty
  std::vector<std::string> stderr_has;  // empty: stderr must be empty
  std::vector<std::string> stdout_lacks = {};
};

const CliCase kCliCases[] = {
    // It lists only what a user may set: no switch of our own tests.
    {"Help", {"--help"}, 0, {"hook-check", "--version", "KVX_TRAMPOLINE_GUARD", "ZIVUZO_PLUGIN_ROOT"}, {}, {"TEST"}},
    {"Version", {"--version"}, 0, {"vyrn " VYRN_BUILD_VERSION "\n"}, {}},
    {"NoCommand", {}, 2, {}, {"usage:"}},
    {"UnknownCommand", {"frobnicate"}, 2, {}, {"frobnicate", "usage:"}},
    {"HookCheckWithExtraArgument", {"hook-check", "extra"}, 2, {}, {"extra", "usage:"}},
    {"VersionWithExtraArgument", {"--version", "extra"}, 2, {}, {"usage:"}},
    {"EmptyCommand", {""}, 2, {}, {"usage:"}},
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const CliCase& row, std::ostream* os) { *os << row.name; }

class VyrnCli : public ::testing::TestWithParam<CliCase> {};

TEST_P(VyrnCli, AnswersOnTheRightStream) {
  const CliCase& c = GetParam();
  TempDir root;
  // A payload that would prime a fresh home, so a command line that wrongly
  // falls through to hook-check shows up as a sentinel on disk.
  pfr::ProcessResult result = run_vyrn(c.args, vyrn_env(root), R"({"session_id":"s"})");

  EXPECT_EQ(result.status.code(), c.exit_code) << result.status.debug();
  EXPECT_EQ(result.stdout_bytes.empty(), c.stdout_has.empty()) << result.stdout_bytes;
  EXPECT_EQ(result.stderr_bytes.empty(), c.stderr_has.empty()) << result.stderr_bytes;
  for (const std::string& piece : c.stdout_has) {
    EXPECT_NE(result.stdout_bytes.find(piece), std::string::npos) << "stdout lacks " << piece;
  }
  for (const std::string& piece : c.stdout_lacks) {
    EXPECT_EQ(result.stdout_bytes.find(piece), std::string::npos) << "stdout has " << piece;
  }
  for (const std::string& piece : c.stderr_has) {
    EXPECT_NE(result.stderr_bytes.find(piece), std::string::npos) << "stderr lacks " << piece;
  }
  EXPECT_TRUE(list_dir(root.path()).empty()) << "the command line wrote files";
  EXPECT_TRUE(pfr::matches_golden(std::filesystem::path(VYRN_GOLDEN_DIR) / (std::string(c.name) + ".txt"),
                                  pfr::process_transcript("vyrn", c.args, {}, result, {})));
}

INSTANTIATE_TEST_SUITE_P(Table, VyrnCli, ::testing::ValuesIn(kCliCases),
                         [](const ::testing::TestParamInfo<CliCase>& row) { return row.param.name; });

}  // namespace
}  // namespace vyrn::test_support
