// Removal of a TempDir where fdopendir fails, as it does when memory runs
// out. This program's own fdopendir stands in front of the C library's
// (an executable's definition wins), refusing on request.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/temp_dir.h"
#include "testing/test_child_probes.h"

namespace {

std::atomic<bool> refuse_fdopendir{false};
std::atomic<int> fdopendir_refused{0};

}  // namespace

extern "C" DIR* fdopendir(int fd) {
  if (refuse_fdopendir.load()) {
    ++fdopendir_refused;
    errno = ENOMEM;
    return nullptr;
  }
  using Fdopendir = DIR* (*)(int);
  static const auto real = reinterpret_cast<Fdopendir>(::dlsym(RTLD_NEXT, "fdopendir"));
  return real(fd);
}

namespace pfr {
namespace {

namespace fs = std::filesystem;

TEST(TempDirTest, RemovalWithoutDirectoryListingsLeaksNoDescriptor) {
  const std::optional<std::string> open_before = open_descriptor_list();
  ASSERT_TRUE(open_before.has_value());
  fs::path left;
  {
    TempDir dir;
    left = dir.path();
    std::ofstream(dir.path() / "kept") << "x";
    refuse_fdopendir = true;
  }
  refuse_fdopendir = false;
  EXPECT_GT(fdopendir_refused.load(), 0) << "removal never listed a directory";
  EXPECT_EQ(open_descriptor_list(), open_before);
  // Nothing could be listed, so the tree is still there.
  EXPECT_TRUE(fs::exists(left / "kept"));
  fs::remove_all(left);
}

}  // namespace
}  // namespace pfr
