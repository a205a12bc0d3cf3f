#include "platform/temp_dir.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <optional>
#include <regex>
#include <string>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/process.h"
#include "platform/self_path.h"
#include "platform/unique_fd.h"
#include "platform/utf8_path.h"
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

// Runs `script` in sh with `args` as $0, $1, ...; true when it exits 0.
bool shell(const std::string& script, const std::vector<std::string>& args) {
  Command command;
  command.program = "/bin/sh";
  command.args = {"-c", script};
  command.env = Environment::snapshot_of_process();
  command.args.insert(command.args.end(), args.begin(), args.end());
  return run_process(command).status.success();
}

// A folder mounted inside the directory, from another file system or as a
// bind mount of a folder outside it on the same one, is never entered:
// what it shows stays, and the removal names it with its reason (a bind
// mount where the system tells one). Mounting
// takes a mount namespace of our own, as root: the test runs itself again
// in one.
TEST(TempDirPosixTest, RemovalNeverLeavesItsFileSystem) {
  constexpr const char* kInside = "PFR_TEST_IN_OWN_MOUNT_NAMESPACE";
  const std::string name = "TempDirPosixTest.RemovalNeverLeavesItsFileSystem";
  if (!get_process_env(kInside)) {
    if (::geteuid() != 0 || !fs::exists("/usr/bin/unshare")) GTEST_SKIP() << "no mount namespace of our own here";
    Command command;
    command.program = "/usr/bin/unshare";
    command.args = {"-m", utf8_of(current_executable_path()), "--gtest_filter=" + name};
    command.env = Environment::snapshot_of_process();
    command.env.set(kInside, "1");
    const ProcessResult result = run_process(command);
    if (result.stdout_bytes.find("[==========]") == std::string::npos) {
      GTEST_SKIP() << "no mount namespace of our own: " << result.stderr_bytes;
    }
    EXPECT_TRUE(result.status.success()) << result.stdout_bytes << result.stderr_bytes;
    EXPECT_NE(result.stdout_bytes.find("[       OK ] " + name), std::string::npos) << result.stdout_bytes;
    return;
  }
  TempDir outside;
  ASSERT_EQ(write_file(outside.path() / "keep", "decoy"), 0);
  TempDir dir;
  const fs::path bound = dir.path() / "bind", other = dir.path() / "tmpfs";
  fs::create_directory(bound);
  fs::create_directory(other);
  ASSERT_TRUE(shell("mount --bind \"$0\" \"$1\" && mount -t tmpfs none \"$2\"",
                    {outside.path().string(), bound.string(), other.string()}));
  ASSERT_EQ(write_file(other / "on tmpfs", "x"), 0);
  ASSERT_EQ(write_file(dir.path() / "plain", "x"), 0);

  std::vector<std::string> problems = dir.remove();
  std::sort(problems.begin(), problems.end());
  const std::string why = ": another file system is mounted there; not entered, nothing in it removed";
  // Where a bind mount is not told from a folder, it is emptied like one,
  // and its mount point is what stays.
  const std::vector<std::string> expected = {
      bound.string() + (removal_finds_bind_mounts() ? why : ": " + os_error_text(EBUSY)), other.string() + why};
  EXPECT_EQ(problems, expected);
  if (removal_finds_bind_mounts()) {
    EXPECT_TRUE(fs::exists(outside.path() / "keep"));
  }
  EXPECT_TRUE(fs::exists(other / "on tmpfs"));
  EXPECT_FALSE(fs::exists(dir.path() / "plain"));
  EXPECT_TRUE(shell("umount \"$0\" \"$1\"", {bound.string(), other.string()}));
  std::error_code ignored;
  fs::remove_all(dir.path(), ignored);
}

}  // namespace
}  // namespace pfr
