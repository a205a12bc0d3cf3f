/*
 * Checks current_executable_path against the running test binary itself, so it holds only while
 * that binary is named platform_test.
 */
#include "platform/self_path.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "platform/utf8_path.h"

namespace pfr {
namespace {

namespace fs = std::filesystem;

TEST(ProgramPathTest, NamesThisTestProgram) {
  const fs::path self = current_executable_path();
  EXPECT_TRUE(self.is_absolute()) << utf8_of(self);
  EXPECT_EQ(entry_status(self).kind, EntryKind::kRegularFile) << utf8_of(self);
  EXPECT_EQ(self.stem(), "platform_test") << utf8_of(self);
  // Where kExecutableSuffix is empty, the path must have no extension.
  EXPECT_EQ(utf8_of(self.extension()), kExecutableSuffix);
}

}  // namespace
}  // namespace pfr
