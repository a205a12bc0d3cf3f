// The POSIX implementation's promises where its plain-POSIX paths differ
// most from the glibc and Linux ones: both builds must pass these alike.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "platform/program_record.h"
#include "platform/self_path.h"
#include "platform/temp_dir.h"
#include "platform/unique_fd.h"
#include "testing/test_child_output.h"

namespace pfr {
namespace {

namespace fs = std::filesystem;

// A child that lists the descriptors it holds.
Command fd_listing_command() { return Command{TEST_CHILD_PATH, {"fds"}, {}, {}, SIZE_MAX}; }

// Descriptors opened without close-on-exec by another thread, and the pipes
// of launches on other threads, must never reach a child, whatever the
// moment they are open at.
TEST(RunProcessRaceTest, DescriptorsOpenedMeanwhileNeverReachAChild) {
  constexpr int kLaunchers = 2;
  constexpr int kLaunchesEach = 100;
  std::atomic<bool> stop{false};
  std::thread opener([&stop] {
    while (!stop.load()) UniqueFd inheritable(::open("/dev/null", O_RDONLY));
  });
  std::vector<std::vector<std::string>> listings(kLaunchers);
  std::vector<std::thread> launchers;
  for (auto& listing : listings) {
    launchers.emplace_back([&listing] {
      const Command command = fd_listing_command();
      for (int i = 0; i < kLaunchesEach; ++i) listing.push_back(run_process(command).stdout_bytes);
    });
  }
  for (std::thread& launcher : launchers) launcher.join();
  stop = true;
  opener.join();
  for (const auto& listing : listings) {
    for (const std::string& fds : listing) ASSERT_EQ(pieces(fds), (std::vector<std::string>{"0", "1", "2"}));
  }
}

void make_file(const fs::path& path, fs::perms perms) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "#!/bin/sh\n";
  fs::permissions(path, perms);
}

// How the program is found where the system can't name it: from argv[0]
// and the working directory and PATH of the start.
TEST(RecordedProgramPathTest, ResolvesArgv0AsTheShellDid) {
  TempDir dir;
  const fs::path root = fs::canonical(dir.path());
  make_file(root / "bin" / "prog", fs::perms::owner_all);
  make_file(root / "plain" / "prog", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directories(root / "dir" / "prog");
  fs::create_symlink(root / "bin" / "prog", root / "link");
  const fs::path prog = root / "bin" / "prog";
  const std::string path_var = "/nonexistent:" + (root / "plain").string() + ":" + (root / "dir").string() + ":" +
                               (root / "bin").string();
  struct Row {
    std::string argv0;
    fs::path working_directory;
    std::string search_path;
    fs::path expected;
  };
  const Row rows[] = {
      {"bin/prog", root, "", prog},                 // relative to the working directory
      {"./bin/../bin/prog", root, "/usr/bin", prog},  // dots resolved, PATH unused
      {prog.string(), "/", "", prog},               // absolute
      {"./link", root, "", prog},                   // links resolved
      {"prog", "/", path_var, prog},                // PATH: past a missing dir, a plain file, a directory
      {"prog", root / "bin", "/nonexistent::", prog},  // an empty entry is the working directory
      {"prog", root, "/nonexistent:" + (root / "plain").string(), ""},
      {"", root, path_var, ""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(recorded_program_path(ProgramRecord{row.argv0, row.working_directory, row.search_path}), row.expected)
        << row.argv0 << " in " << row.working_directory << " with PATH=" << row.search_path;
  }
}

// Our test main records argv[0], so this holds with or without /proc.
TEST(CurrentExecutablePathTest, NamesThisProgram) {
  const fs::path path = current_executable_path();
  EXPECT_TRUE(path.is_absolute()) << path;
  EXPECT_EQ(path.filename(), "platform_test");
  EXPECT_TRUE(fs::is_regular_file(path)) << path;
}

}  // namespace
}  // namespace pfr
