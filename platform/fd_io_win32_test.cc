// read_all on Windows: what ends the input.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/fd_io.h"
#include "platform/windows_support.h"

namespace pfr {
namespace {

// A write of 0 bytes into a pipe completes the reader's ReadFile with 0
// bytes, which is no end of input: only the writer going away is. (Wine
// drops such writes, so there this passes either way.)
TEST(ReadAllWin32Test, ZeroLengthWriteOnAPipeIsNotTheEnd) {
  HANDLE read_end = nullptr, write_end = nullptr;
  ASSERT_TRUE(::CreatePipe(&read_end, &write_end, nullptr, 0));
  UniqueHandle writer(write_end);
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(read_end), _O_RDONLY | _O_BINARY);
  ASSERT_GE(fd, 0);
  DWORD n = 0;
  ASSERT_TRUE(::WriteFile(writer.get(), "head", 4, &n, nullptr));
  ASSERT_TRUE(::WriteFile(writer.get(), "", 0, &n, nullptr));
  ASSERT_TRUE(::WriteFile(writer.get(), "tail", 4, &n, nullptr));
  writer.reset();
  std::string got;
  EXPECT_EQ(read_all(fd, &got), 0);
  ::_close(fd);
  EXPECT_EQ(got, "headtail");
}

}  // namespace
}  // namespace pfr
