// The KVX home is one user's state: when vyrn makes it, it makes it private
// (0700), however KVX_HOME spells it.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vyrn/test_home.h"

namespace vyrn::test_support {
namespace {

mode_t mode_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// The umask of this process, which the children inherit.
mode_t current_umask() {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

TEST(VyrnKvxHome, MadePrivateHoweverItsPathIsSpelled) {
  for (const std::string spelling : {"", "/", "//", "/.", "/./", "/./."}) {
    SCOPED_TRACE("KVX_HOME=<root>/fresh/kvx" + spelling);
    TempDir root;
    pfr::Environment env = vyrn_env(root);
    const std::string home = root / "fresh/kvx";
    env.set("KVX_HOME", home + spelling);

    const pfr::ProcessResult result = run_vyrn({"hook-check"}, env, R"({"session_id":"s"})");

    EXPECT_EQ(result.stderr_bytes, "");
    EXPECT_NE(result.stdout_bytes.find("<kvx-primer>"), std::string::npos);
    EXPECT_EQ(mode_of(home), 0700u);
    // The parents it made are ordinary directories.
    EXPECT_EQ(mode_of(root / "fresh"), 0777u & ~current_umask());
    EXPECT_EQ(list_dir(home), std::vector<std::string>{"last-seen-version.json"});
  }
}

}  // namespace
}  // namespace vyrn::test_support
