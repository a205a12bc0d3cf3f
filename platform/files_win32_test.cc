// The small-file functions on Windows: network long paths, and links that
// lead to what must never be opened.
#include <windows.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/files.h"
#include "platform/temp_dir.h"
#include "platform/utf8_path.h"
#include "platform/windows_support.h"

namespace pfr {
namespace {

namespace fs = std::filesystem;

// The server and the share of a network path are names that cannot be
// made: the first directory tried is the one after them, with or without
// the long-path prefix. No such server exists, so that one fails.
TEST(MakeDirectoriesWin32Test, NetworkPathsStartPastServerAndShare) {
  const std::pair<std::wstring, std::wstring> rows[] = {
      {L"\\\\pfr-no-such-server.invalid\\share\\a\\b", L"\\\\pfr-no-such-server.invalid\\share\\a"},
      {L"\\\\?\\UNC\\pfr-no-such-server.invalid\\share\\a\\b", L"\\\\?\\UNC\\pfr-no-such-server.invalid\\share\\a"},
      {L"\\\\?\\unc\\pfr-no-such-server.invalid\\share\\a", L"\\\\?\\unc\\pfr-no-such-server.invalid\\share\\a"},
  };
  for (const auto& [path, first] : rows) {
    fs::path failed_at;
    EXPECT_NE(make_directories(path, &failed_at), 0) << utf8_of(path);
    EXPECT_EQ(failed_at.native(), first) << utf8_of(path);
  }
}

// Links are read, never opened through: one to a named pipe does not
// connect to its server (which would see a client come and go), while
// links to a file, relative or absolute, one after another, read it.
// Wine makes no symbolic links (CreateSymbolicLinkW succeeds and makes
// nothing): there only the pipe named directly is tried.
TEST(ReadRegularFileWin32Test, LinksAreReadNotOpenedThrough) {
  TempDir dir;
  std::ofstream(dir.path() / "file") << "content";
  fs::create_directory(dir.path() / "sub");
  EXPECT_EQ(read_regular_file(dir.path() / "file", 64), "content");
  EXPECT_EQ(read_regular_file(dir.path() / "sub", 64), std::nullopt);

  const std::wstring pipe_name = L"\\\\.\\pipe\\pfr-test-" + random_alnum(12);
  const UniqueHandle server(::CreateNamedPipeW(pipe_name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_NOWAIT,
                                               1, 4096, 4096, 0, nullptr));
  ASSERT_TRUE(server.valid());
  EXPECT_EQ(read_regular_file(pipe_name, 64), std::nullopt);
  const bool links = make_symlink(pipe_name, dir.path() / "to-pipe", false) == 0 && entry_exists(dir.path() / "to-pipe");
  if (links) {
    EXPECT_EQ(read_regular_file(dir.path() / "to-pipe", 64), std::nullopt);
  }
  // Still waiting for its first client: none connected, not even briefly.
  EXPECT_FALSE(::ConnectNamedPipe(server.get(), nullptr));
  EXPECT_EQ(::GetLastError(), DWORD{ERROR_PIPE_LISTENING});
  if (!links) GTEST_SKIP() << "this system made no symbolic link";

  ASSERT_EQ(make_symlink(dir.path() / "file", dir.path() / "absolute", false), 0);
  ASSERT_EQ(make_symlink("file", dir.path() / "relative", false), 0);
  ASSERT_EQ(make_symlink("relative", dir.path() / "chained", false), 0);
  ASSERT_EQ(make_symlink("..\\file", dir.path() / "sub" / "up", false), 0);
  for (const char* name : {"absolute", "relative", "chained", "sub\\up"}) {
    EXPECT_EQ(read_regular_file(dir.path() / name, 64), "content") << name;
  }
  ASSERT_EQ(make_symlink("loop-b", dir.path() / "loop-a", false), 0);
  ASSERT_EQ(make_symlink("loop-a", dir.path() / "loop-b", false), 0);
  EXPECT_EQ(read_regular_file(dir.path() / "loop-a", 64), std::nullopt);
}

}  // namespace
}  // namespace pfr
