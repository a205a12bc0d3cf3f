#include "platform/temp_dir.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <regex>
#include <string>

#include "platform/unique_fd.h"
#include "suite/fixtures/env_guard.h"

namespace pfr {
namespace {

namespace fs = std::filesystem;

// Sets TMPDIR for as long as it lives; what it was comes back afterwards,
// however the test ends. Only while holding ENV_LOCK.
class TmpdirSetting {
 public:
  explicit TmpdirSetting(const std::string& value) {
    if (const char* saved = ::getenv("TMPDIR")) saved_ = saved;
    ::setenv("TMPDIR", value.c_str(), 1);
  }
  TmpdirSetting(const TmpdirSetting&) = delete;
  TmpdirSetting& operator=(const TmpdirSetting&) = delete;
  ~TmpdirSetting() { saved_ ? ::setenv("TMPDIR", saved_->c_str(), 1) : ::unsetenv("TMPDIR"); }

 private:
  std::optional<std::string> saved_;
};

TEST(TempDirTest, IsAPrivateDotTmpDirectoryInTmpdir) {
  TempDir outer;
  fs::path made;
  {
    std::lock_guard hold(ENV_LOCK);
    const TmpdirSetting tmpdir(outer.path().string());
    TempDir dir;
    made = dir.path();
    EXPECT_EQ(made.parent_path(), outer.path());
    EXPECT_TRUE(std::regex_match(made.filename().string(), std::regex(R"(\.tmp[A-Za-z0-9]{6})")));
    struct stat info;
    ASSERT_EQ(::stat(made.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_TRUE(fs::is_empty(made));
  }
  EXPECT_FALSE(fs::exists(made));
}

// An empty TMPDIR counts as unset: a case's home must never become a
// relative ".tmpXXXXXX" in whatever the working directory is.
TEST(TempDirTest, EmptyTmpdirMeansTmp) {
  std::lock_guard hold(ENV_LOCK);
  const TmpdirSetting tmpdir("");
  TempDir dir;
  EXPECT_EQ(dir.path().parent_path(), "/tmp");
}

// Lowers the soft limit on open descriptors for as long as it lives.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(rlim_t soft) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = soft;
    ::setrlimit(RLIMIT_NOFILE, &lowered);
  }
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;
  ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

 private:
  rlimit saved_{};
};

// A chain of `depth` directories under `top`, made one level at a time
// relative to the last, as no path that long can be spelled out.
void make_chain(const fs::path& top, int depth) {
  UniqueFd dir(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  for (int level = 0; level < depth && dir.valid(); ++level) {
    ASSERT_EQ(::mkdirat(dir.get(), "d", 0700), 0) << "level " << level;
    dir.reset(::openat(dir.get(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  ASSERT_TRUE(dir.valid());
  ASSERT_EQ(::mkdirat(dir.get(), "read-only", 0500), 0);
}

TEST(TempDirTest, RemovesATreeFarDeeperThanTheDescriptorLimit) {
  fs::path made;
  {
    TempDir dir;
    made = dir.path();
    make_chain(made, 1000);
    const DescriptorLimit limit(64);
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(made)));
}

}  // namespace
}  // namespace pfr
