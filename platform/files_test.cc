// What the small-file functions promise on every platform.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/temp_dir.h"

namespace pfr {
namespace {

namespace fs = std::filesystem;

// entry_exists looks at the link itself; entry_status follows it.
TEST(EntryExistsTest, ALinkToNowhereExists) {
  TempDir dir;
  const fs::path link = dir.path() / "dangling";
  ASSERT_EQ(make_symlink(dir.path() / "missing", link, false), 0);
  // wine reports success for a link to nothing but leaves no entry.
  std::error_code ignored;
  if (!fs::exists(fs::symlink_status(link, ignored))) GTEST_SKIP() << "this system keeps no link to a missing target";
  EXPECT_TRUE(entry_exists(link));
  EXPECT_EQ(entry_status(link).kind, EntryKind::kMissing);
  EXPECT_FALSE(entry_exists(dir.path() / "missing"));
}

}  // namespace
}  // namespace pfr
