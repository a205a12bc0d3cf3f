// hook-check on Windows, in-process: a KVX_HOME whose UTF-16 value is not
// text (an unpaired surrogate, which no UTF-8 can spell) is reported, and
// the user's home is not taken instead.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <optional>
#include <string>

#include "gtest/gtest.h"
#include "platform/environment.h"
#include "vyrn/hook_check.h"
#include "vyrn/test_home.h"

namespace vyrn::test_support {
namespace {

// Owns one C runtime descriptor.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    // A failed open leaves -1 here, which must not reach _close.
    if (fd_ >= 0) ::_close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

int open_file(const std::string& path, int flags) {
  // Binary mode passes bytes through unchanged; text mode would write each \n as \r\n.
  return ::_wopen(std::filesystem::path(path).c_str(), flags | _O_BINARY, _S_IREAD | _S_IWRITE);
}

TEST(VyrnHookCheckWin32, KvxHomeThatIsNotTextIsReportedAndNothingWritten) {
  TempDir root;
  std::filesystem::create_directory(root / "user");
  const std::optional<std::string> saved_profile = pfr::get_process_env("USERPROFILE");
  // 32768 wide characters hold the longest value Windows allows, terminator included, and the
  // returned length leaves the terminator out. Unset and empty both give 0, so either is restored
  // as unset.
  const std::wstring saved_kvx_home = [] {
    std::wstring value(32768, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(L"KVX_HOME", value.data(), static_cast<DWORD>(value.size()));
    return length == 0 ? std::wstring() : value.substr(0, length);
  }();
  pfr::set_process_env("USERPROFILE", root / "user");
  ASSERT_TRUE(::SetEnvironmentVariableW(L"KVX_HOME", L"C:\\kvx-\xD800"));
  // A value of 1 would end the run silently before the home is looked at.
  pfr::unset_process_env("VYRN_ECHO_COMMUNE");
  // Copies the variables, so the process environment can be put back before hook-check runs on the
  // copy.
  const HookCheckEnv env = HookCheckEnv::from_process();
  saved_profile ? pfr::set_process_env("USERPROFILE", *saved_profile) : pfr::unset_process_env("USERPROFILE");
  ::SetEnvironmentVariableW(L"KVX_HOME", saved_kvx_home.empty() ? nullptr : saved_kvx_home.c_str());
  EXPECT_TRUE(env.kvx_home_not_text);

  // Without an agent_id the payload counts as the main agent's, so the run gets as far as the
  // home.
  write_file(root / "payload.json", R"({"session_id":"s"})");
  {
    // The inner scope closes the descriptors before the files are read back.
    const Fd in(open_file(root / "payload.json", _O_RDONLY));
    const Fd out(open_file(root / "out", _O_WRONLY | _O_CREAT));
    const Fd err(open_file(root / "err", _O_WRONLY | _O_CREAT));
    ASSERT_GE(in.get(), 0);
    ASSERT_GE(out.get(), 0);
    ASSERT_GE(err.get(), 0);
    EXPECT_EQ(answer_hook_check(env, in.get(), out.get(), err.get()), 0);
  }
  EXPECT_EQ(read_file(root / "err"), "vyrn hook-check: KVX_HOME is not valid text, so there is no KVX home\n");
  EXPECT_EQ(read_file(root / "out"), "");
  // A fallback to the user's home would have left a .kvx directory here.
  EXPECT_EQ(list_dir(root / "user"), std::vector<std::string>{});
}

}  // namespace
}  // namespace vyrn::test_support
