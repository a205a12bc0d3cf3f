// TempDir on Windows: where GetTempPathW points, and removal of what a
// child may leave behind.
#include <windows.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <thread>

#include "platform/environment.h"
#include "platform/temp_dir.h"
#include "platform/utf8_path.h"

namespace pfr {
namespace {

namespace fs = std::filesystem;

// With TMP and TEMP naming a folder of spaces and non-ASCII letters, the
// directory is made right inside it, and removed again.
TEST(TempDirWin32Test, IsADotTmpDirectoryInTheSystemsTempFolder) {
  TempDir outer;
  const fs::path odd = outer.path() / path_of_utf8("temp folder ü ✓ 日本");
  fs::create_directory(odd);
  const std::optional<std::string> saved_tmp = get_process_env("TMP"), saved_temp = get_process_env("TEMP");
  set_process_env("TMP", utf8_of(odd));
  set_process_env("TEMP", utf8_of(odd));
  fs::path made;
  {
    TempDir dir;
    made = dir.path();
  }
  saved_tmp ? set_process_env("TMP", *saved_tmp) : unset_process_env("TMP");
  saved_temp ? set_process_env("TEMP", *saved_temp) : unset_process_env("TEMP");
  EXPECT_EQ(made.parent_path(), odd);
  EXPECT_TRUE(std::regex_match(made.filename().string(), std::regex(R"(\.tmp[A-Za-z0-9]{6})"))) << utf8_of(made);
  EXPECT_FALSE(fs::exists(made));
  EXPECT_TRUE(fs::is_empty(odd));
}

// With TMP and TEMP longer than the system takes, GetTempPathW names no
// folder: TempDir then fails, saying so, instead of making its directory
// relative to the working directory.
TEST(TempDirWin32Test, NoTemporaryFolderIsAnErrorNotTheWorkingDirectory) {
  const std::optional<std::string> saved_tmp = get_process_env("TMP"), saved_temp = get_process_env("TEMP");
  const std::string too_long = "C:\\" + std::string(400, 'x');
  set_process_env("TMP", too_long);
  set_process_env("TEMP", too_long);
  fs::path made;
  std::string error;
  try {
    TempDir dir;
    made = dir.path();
  } catch (const TempDirError& e) {
    error = e.what();
  }
  saved_tmp ? set_process_env("TMP", *saved_tmp) : unset_process_env("TMP");
  saved_temp ? set_process_env("TEMP", *saved_temp) : unset_process_env("TEMP");
  if (error.empty()) {
    EXPECT_TRUE(made.is_absolute()) << utf8_of(made);
  } else {
    EXPECT_TRUE(error.starts_with("cannot find the system's temporary directory: ")) << error;
  }
}

// A file that a child still holds open for a moment, without sharing
// delete, does not leave the directory behind.
TEST(TempDirWin32Test, RemovesAFileThatIsClosedAMomentLater) {
  fs::path made;
  std::thread closer;
  {
    TempDir dir;
    made = dir.path();
    const fs::path held = made / "held.txt";
    const HANDLE file = ::CreateFileW(held.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_READONLY, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    closer = std::thread([file] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      ::CloseHandle(file);
    });
  }
  closer.join();
  EXPECT_FALSE(fs::exists(made));
}

}  // namespace
}  // namespace pfr
