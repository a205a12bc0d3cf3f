// What the small-file functions promise on every platform.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "platform/os_error.h"
#include "platform/temp_dir.h"
#include "platform/utf8_path.h"

namespace pfr {
namespace {

namespace fs = std::filesystem;

// Sets the publish write fault for as long as it lives.
class PublishWriteFault {
 public:
  explicit PublishWriteFault(int error) { fail_publish_writes_for_testing(error); }
  PublishWriteFault(const PublishWriteFault&) = delete;
  PublishWriteFault& operator=(const PublishWriteFault&) = delete;
  ~PublishWriteFault() { fail_publish_writes_for_testing(0); }
};

// A write that fails (a full disk) publishes nothing and leaves no
// temporary file behind; the next publish works as usual.
TEST(PublishExclusivelyTest, FailedWriteLeavesNothingBehind) {
  TempDir dir;
  // Any code of this system's will do; "no such file" is one to hand.
  const int code = entry_status(dir.path() / "missing").error;
  {
    const PublishWriteFault fault(code);
    const PublishResult result = publish_exclusively(dir.path(), "sentinel.json", std::string(1 << 18, 'x'));
    EXPECT_EQ(result.outcome, PublishOutcome::kFailed);
    EXPECT_NE(result.error.find("cannot write"), std::string::npos) << result.error;
    EXPECT_NE(result.error.find(os_error_text(code)), std::string::npos) << result.error;
  }
  std::vector<std::string> left;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) left.push_back(utf8_of(entry.path()));
  EXPECT_EQ(left, std::vector<std::string>{});

  EXPECT_EQ(publish_exclusively(dir.path(), "sentinel.json", "{}").outcome, PublishOutcome::kPublished);
  EXPECT_EQ(read_regular_file(dir.path() / "sentinel.json", 64), "{}");
}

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

// Each entry once, a directory told from a file and from a link to a
// directory (which a walk must not enter), and no more than asked for.
TEST(ListDirectoryTest, NamesEachEntryAndEntersNoLink) {
  TempDir dir;
  TempDir elsewhere;
  fs::create_directory(dir.path() / "sub");
  ASSERT_EQ(write_file(dir.path() / "file", "x"), 0);
  const fs::path link = dir.path() / "link";
  const bool linked = make_symlink(elsewhere.path(), link, true) == 0 && entry_exists(link);

  std::map<std::string, bool> seen;
  for (const DirectoryEntry& entry : list_directory(dir.path(), 100)) {
    EXPECT_TRUE(seen.emplace(utf8_of(entry.name), entry.is_directory).second) << utf8_of(entry.name);
  }
  std::map<std::string, bool> expected = {{"sub", true}, {"file", false}};
  if (linked) expected.emplace("link", false);
  EXPECT_EQ(seen, expected);

  EXPECT_EQ(list_directory(dir.path(), 1).size(), 1u);
  EXPECT_TRUE(list_directory(dir.path() / "file", 100).empty());
  EXPECT_TRUE(list_directory(dir.path() / "missing", 100).empty());
}

}  // namespace
}  // namespace pfr
