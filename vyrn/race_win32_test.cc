// A first run ended by TerminateProcess at any moment, on Windows: the
// sentinel is published by a hard link of a fully written, flushed file,
// so it is whole or absent, never partial.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/utf8_path.h"
#include "platform/windows_support.h"
#include "vyrn/test_home.h"

namespace vyrn::test_support {
namespace {

std::wstring wide(const std::string& text) { return pfr::path_of_utf8(text).native(); }

// The environment block of `env`, sorted as the system wants it.
std::wstring block_of(const pfr::Environment& env) {
  std::vector<std::wstring> entries;
  for (const auto& [name, value] : env.entries()) entries.push_back(wide(name) + L"=" + wide(value));
  std::sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_LESS_THAN;
  });
  std::wstring block;
  for (const std::wstring& entry : entries) block += entry + L'\0';
  return block + L'\0';
}

// Starts `vyrn` hook-check with the payload waiting on its stdin, and ends
// it by TerminateProcess after `delay` unless it has ended by itself.
// Without a console: wine gives a console child a console host of its own,
// which outlives a child terminated early and keeps our output open.
void run_and_terminate(const std::string& vyrn, const pfr::Environment& env, std::chrono::microseconds delay) {
  SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
  HANDLE read_handle = nullptr, write_handle = nullptr;
  ASSERT_TRUE(::CreatePipe(&read_handle, &write_handle, &inheritable, 1 << 16));
  pfr::UniqueHandle read_end(read_handle), write_end(write_handle);
  ::SetHandleInformation(write_end.get(), HANDLE_FLAG_INHERIT, 0);
  const std::string payload = R"({"session_id":"s"})";
  DWORD written = 0;
  ::WriteFile(write_end.get(), payload.data(), static_cast<DWORD>(payload.size()), &written, nullptr);
  write_end.reset();
  const pfr::UniqueHandle null_out(::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                 &inheritable, OPEN_EXISTING, 0, nullptr));
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = read_end.get();
  startup.hStdOutput = null_out.get();
  startup.hStdError = null_out.get();
  std::wstring line = L"\"" + wide(vyrn) + L"\" hook-check";
  std::wstring block = block_of(env);
  PROCESS_INFORMATION started{};
  ASSERT_TRUE(::CreateProcessW(wide(vyrn).c_str(), line.data(), nullptr, nullptr, TRUE,
                               CREATE_UNICODE_ENVIRONMENT | DETACHED_PROCESS, block.data(), nullptr, &startup,
                               &started))
      << ::GetLastError();
  const pfr::UniqueHandle process(started.hProcess), thread(started.hThread);
  const auto until = std::chrono::steady_clock::now() + delay;
  while (std::chrono::steady_clock::now() < until && ::WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT) {
  }
  ::TerminateProcess(process.get(), 9);
  ::WaitForSingleObject(process.get(), INFINITE);
}

// The moment of TerminateProcess is swept across a whole run (measured
// first), from before the program starts to after it ends. Afterwards a
// later run primes exactly when the killed one recorded nothing.
class VyrnKill : public ::testing::TestWithParam<Publishing> {};

TEST_P(VyrnKill, TerminatedFirstRunNeverLeavesAPartialSentinel) {
  const Publishing publishing = GetParam();
  constexpr int kSweepSteps = 40;
  const long step_micros = first_run_micros(publishing) * 2 / kSweepSteps + 1;
  const std::string kWhole = R"({"version":"9.9.9"})";
  int recorded = 0;
  for (int step = 0; step <= kSweepSteps; ++step) {
    SCOPED_TRACE("terminated after " + std::to_string(step * step_micros) + " us");
    TempDir root;
    const pfr::Environment env = vyrn_env(root);
    const std::string sentinel = root / "kvx/last-seen-version.json";
    run_and_terminate(vyrn_path(publishing), env, std::chrono::microseconds(step * step_micros));

    const bool left_sentinel = exists(sentinel);
    if (left_sentinel) {
      ++recorded;
      EXPECT_EQ(read_file(sentinel), kWhole);
    }
    // A kill may leave the hidden temporary file of the publication (it is
    // never given a name a reader looks for), and nothing else.
    if (exists(root / "kvx")) {
      for (const std::string& name : list_dir(root / "kvx")) {
        if (name != "last-seen-version.json" && !name.starts_with(".last-seen-version.json.")) {
          ADD_FAILURE() << "left behind: " << name;
        }
      }
    }
    const pfr::ProcessResult next = run_vyrn({"hook-check"}, env, R"({"session_id":"s"})", publishing);
    EXPECT_EQ(next.stdout_bytes.find("<kvx-primer>") != std::string::npos, !left_sentinel);
    EXPECT_EQ(read_file(sentinel), kWhole);
  }
  EXPECT_GT(recorded, 0);
  EXPECT_LT(recorded, kSweepSteps + 1);
}

// Where hard links are missing (FAT), the same holds of the no-replace move.
INSTANTIATE_TEST_SUITE_P(Publishing, VyrnKill, ::testing::Values(Publishing::kAsUsual, Publishing::kWithoutHardLinks),
                         [](const ::testing::TestParamInfo<Publishing>& row) { return publishing_name(row.param); });

}  // namespace
}  // namespace vyrn::test_support
