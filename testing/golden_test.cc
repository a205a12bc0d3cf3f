// The diff a golden file's mismatch shows, and blessing: what a person
// reads when a transcript changes, and how it is brought back.
#include "testing/golden.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/environment.h"
#include "platform/temp_dir.h"

namespace pfr {
namespace {

namespace fs = std::filesystem;

// Each row compares the whole diff, headers included; `what` only names the row when it fails.
struct DiffRow {
  const char* what;
  std::string before;
  std::string after;
  std::string diff;
};

// Each line holds its own number, so the numbers in a hunk's header can be checked against its
// text.
const std::string kTen = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n";

// Worked through for "one line changed": four equal steps precede the change, so the hunk starts
// at step 1, with one line of each text before it. That gives "-2,7 +2,7": three lines of context,
// the changed line and three more. An empty side counts from the line before it, hence "-0,0" when
// everything is new.
TEST(UnifiedDiffTest, ShowsEachChangeWithThreeLinesAround) {
  const DiffRow rows[] = {
      {"the same", kTen, kTen, ""},
      {"both empty", "", "", ""},
      {"one line changed", kTen, "1\n2\n3\n4\nfive\n6\n7\n8\n9\n10\n",
       "--- a\n+++ b\n@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+five\n 6\n 7\n 8\n"},
      {"a line added at the start", "x\ny\n", "new\nx\ny\n", "--- a\n+++ b\n@@ -1,2 +1,3 @@\n+new\n x\n y\n"},
      {"the last line removed", "x\ny\nz\n", "x\ny\n", "--- a\n+++ b\n@@ -1,3 +1,2 @@\n x\n y\n-z\n"},
      {"everything from nothing", "", "x\ny\n", "--- a\n+++ b\n@@ -0,0 +1,2 @@\n+x\n+y\n"},
      {"the last line feed lost", "x\ny\n", "x\ny",
       "--- a\n+++ b\n@@ -1,2 +1,2 @@\n x\n-y\n+y\n\\ No newline at end of file\n"},
      // Apart by more than twice the context: two hunks.
      {"two changes far apart", kTen, "one\n2\n3\n4\n5\n6\n7\n8\n9\nten\n",
       "--- a\n+++ b\n@@ -1,4 +1,4 @@\n-1\n+one\n 2\n 3\n 4\n@@ -7,4 +7,4 @@\n 7\n 8\n 9\n-10\n+ten\n"},
      // Within twice the context: one hunk.
      {"two changes close by", kTen, "1\n2\nthree\n4\n5\n6\n7\neight\n9\n10\n",
       "--- a\n+++ b\n@@ -1,10 +1,10 @@\n 1\n 2\n-3\n+three\n 4\n 5\n 6\n 7\n-8\n+eight\n 9\n 10\n"},
      {"a line moved", "a\nb\nc\n", "b\nc\na\n", "--- a\n+++ b\n@@ -1,3 +1,3 @@\n-a\n b\n c\n+a\n"},
  };
  for (const DiffRow& row : rows) EXPECT_EQ(unified_diff(row.before, row.after, "a", "b"), row.diff) << row.what;
}

// Binary, so that line feeds are compared as written; a file that cannot be opened reads as empty.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The blessing variable set, or unset, for one scope.
class BlessingSetTo {
 public:
  explicit BlessingSetTo(std::optional<std::string> value) : saved_(get_process_env(name_)) { put(value); }
  // Puts back what was there before, which for a variable that was not set means unsetting it
  // again.
  ~BlessingSetTo() { put(saved_); }
  BlessingSetTo(const BlessingSetTo&) = delete;
  BlessingSetTo& operator=(const BlessingSetTo&) = delete;

 private:
  void put(const std::optional<std::string>& value) {
    if (value) {
      set_process_env(name_, *value);
    } else {
      unset_process_env(name_);
    }
  }
  // Must stay declared before `saved_`, whose initializer reads the environment by this name.
  const std::string name_{kBlessVariable};
  std::optional<std::string> saved_;
};

// A mismatch names the file and shows the diff from it; blessing writes
// the text there, after which it matches.
TEST(MatchesGoldenTest, FailsWithTheDiffUntilBlessed) {
  TempDir dir;
  const fs::path golden = dir.path() / "run.txt";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // first comparison.
  std::ofstream(golden, std::ios::binary) << "same\nold\n";
  {
    // Needed when the tests themselves run with PFR_BLESS=1: the mismatches below would otherwise
    // be written and succeed.
    const BlessingSetTo unset(std::nullopt);
    EXPECT_TRUE(matches_golden(golden, "same\nold\n"));
    const testing::AssertionResult differs = matches_golden(golden, "same\nnew\n");
    EXPECT_FALSE(differs);
    const std::string said = differs.message();
    EXPECT_NE(said.find("PFR_BLESS=1"), std::string::npos) << said;
    EXPECT_NE(said.find("@@ -1,2 +1,2 @@\n same\n-old\n+new\n"), std::string::npos) << said;
    EXPECT_EQ(read_text(golden), "same\nold\n") << "a comparison wrote the file";

    const testing::AssertionResult missing = matches_golden(dir.path() / "none.txt", "x\n");
    EXPECT_FALSE(missing);
    EXPECT_NE(std::string(missing.message()).find("there is no golden file"), std::string::npos) << missing.message();
  }
  {
    const BlessingSetTo blessing("1");
    EXPECT_TRUE(matches_golden(golden, "same\nnew\n"));
    // Blessing also creates a file that did not exist, the one reported missing above.
    EXPECT_TRUE(matches_golden(dir.path() / "none.txt", "x\n"));
  }
  EXPECT_EQ(read_text(golden), "same\nnew\n");
  EXPECT_EQ(read_text(dir.path() / "none.txt"), "x\n");
  // Nothing is left beside them.
  size_t files = 0;
  // Two are expected, run.txt and none.txt; a ".blessing." temporary left by a write would be a
  // third.
  for ([[maybe_unused]] const fs::directory_entry& entry : fs::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 2u);
  // Only "1" blesses.
  const BlessingSetTo other("yes");
  EXPECT_FALSE(matches_golden(golden, "other\n"));
}

}  // namespace
}  // namespace pfr
