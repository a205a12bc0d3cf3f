// What run_process promises on Windows beyond the portable tests: exit
// codes of 32 bits, the environment block's rules, and the explicit list
// of inherited handles.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/environment.h"
#include "platform/os_error.h"
#include "platform/process.h"
#include "platform/temp_dir.h"
#include "platform/utf8_path.h"
#include "testing/test_child_output.h"

namespace pfr {
namespace {

namespace fs = std::filesystem;

const fs::path kTestChild = path_of_utf8(TEST_CHILD_PATH);

ProcessResult run_child(std::vector<std::string> args, Environment env = {}) {
  return run_process(Command{kTestChild, std::move(args), std::move(env), {}, SIZE_MAX});
}

// Runs `program` with our own environment: a batch file's %OS% has
// something to expand then.
ProcessResult run_child_of(const fs::path& program, std::vector<std::string> args) {
  return run_process(Command{program, std::move(args), Environment::snapshot_of_process(), {}, SIZE_MAX});
}

// The entries of a child's environment whose names match `name` in any
// letter case.
std::vector<std::string> entries_named(const std::vector<std::string>& seen, const std::string& name) {
  std::vector<std::string> found;
  for (const std::string& entry : seen) {
    const size_t eq = entry.find('=', 1);
    if (eq != std::string::npos && env_names_equal(entry.substr(0, eq), name)) found.push_back(entry);
  }
  return found;
}

// Crash codes such as 0xC0000005 are large: the whole 32 bits arrive, shown
// unsigned, and only 0 is success. 259 is STILL_ACTIVE, which a run that
// did not wait for the end would confuse with a live child.
TEST(RunProcessWin32Test, ExitCodesAreUnsigned32Bit) {
  const std::pair<uint32_t, std::string> rows[] = {
      {256, "256"},
      {259, "259"},
      {0x80000000u, "2147483648"},
      {0xC0000005u, "3221225477"},
      {0xFFFFFFFFu, "4294967295"},
  };
  for (const auto& [code, shown] : rows) {
    const ProcessResult result = run_child({"exit", std::to_string(code)});
    EXPECT_EQ(result.status.debug(), "ExitStatus(ExitStatus(" + shown + "))");
    EXPECT_FALSE(result.status.success()) << shown;
  }
}

// A parent whose variables are spelt in another letter case: setting and
// removing by name still finds them, so the child sees one KVX_HOME and no
// guard variable at all.
TEST(RunProcessWin32Test, NamesIgnoreLetterCase) {
  ASSERT_EQ(set_process_env("Vyrn_Echo_Commune", "1"), 0);
  ASSERT_EQ(set_process_env("kvx_home", "C:\\elsewhere"), 0);
  Environment env = Environment::snapshot_of_process();
  unset_process_env("Vyrn_Echo_Commune");
  unset_process_env("kvx_home");
  env.set("KVX_HOME", "C:\\T ü");
  env.remove("VYRN_ECHO_COMMUNE");

  const ProcessResult result = run_child({"env"}, env);
  ASSERT_TRUE(result.status.success()) << result.stderr_bytes;
  const std::vector<std::string> seen = pieces(result.stdout_bytes);
  EXPECT_EQ(entries_named(seen, "KVX_HOME"), std::vector<std::string>{"KVX_HOME=C:\\T ü"});
  EXPECT_EQ(entries_named(seen, "VYRN_ECHO_COMMUNE"), std::vector<std::string>{});
}

// The block goes sorted as the system requires (upper-cased, ordinal: "A",
// "AB", "A_B"), whatever order the list has; the hidden per-drive entries
// survive the snapshot and reach the child.
TEST(RunProcessWin32Test, BlockIsSortedAndKeepsDriveEntries) {
  ASSERT_TRUE(::SetEnvironmentVariableW(L"=Q:", L"Q:\\somewhere"));
  Environment env = Environment::snapshot_of_process();
  ::SetEnvironmentVariableW(L"=Q:", nullptr);
  ASSERT_NE(env.find("=Q:"), nullptr);
  for (const char* name : {"A_B", "ab", "A"}) env.set(name, "x");

  const ProcessResult result = run_child({"env"}, env);
  ASSERT_TRUE(result.status.success()) << result.stderr_bytes;
  const std::vector<std::string> seen = pieces(result.stdout_bytes);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "=Q:=Q:\\somewhere"), 1);
  std::vector<std::string> ours;
  for (const std::string& entry : seen) {
    if (entry == "A=x" || entry == "ab=x" || entry == "A_B=x") ours.push_back(entry);
  }
  EXPECT_EQ(ours, (std::vector<std::string>{"A=x", "ab=x", "A_B=x"}));
}

// Two runs at once, on two threads: a child that another thread starts at
// the same moment must not inherit our pipe ends, or our run would wait
// for it. While slow children (5 s each) start one after another, quick
// runs go on; every quick run must be over before the first slow one is.
TEST(RunProcessWin32Test, ConcurrentChildrenInheritOnlyTheirOwnPipes) {
  constexpr int kSlowRuns = 6;
  constexpr auto kQuickWindow = std::chrono::milliseconds(1500);
  std::atomic<int> finished_order{0};
  int quick_done_at = 0, quick_runs = 0;
  std::vector<std::thread> slow;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kSlowRuns; ++i) {
    slow.emplace_back([&, i] {
      std::this_thread::sleep_until(start + kQuickWindow * i / kSlowRuns);
      run_child({"sleep", "5000"});
      ++finished_order;
    });
  }
  std::thread quick([&] {
    while (std::chrono::steady_clock::now() < start + kQuickWindow) {
      EXPECT_TRUE(run_child({"exit", "0"}).status.success());
      ++quick_runs;
    }
    quick_done_at = ++finished_order;
  });
  quick.join();
  for (std::thread& thread : slow) thread.join();
  EXPECT_EQ(quick_done_at, 1) << "one of " << quick_runs << " quick runs waited for a slow child that held its pipe";
}

// What a start that fails says: the system's text, as UTF-8 on one line,
// with the file named where the text has a place for it.
TEST(RunProcessWin32Test, SpawnFailuresCarryTheSystemsText) {
  TempDir dir;
  const fs::path not_a_program = dir.path() / "vyrn.exe";
  std::ofstream(not_a_program) << "not a program\n";
  const std::pair<fs::path, int> rows[] = {
      {dir.path() / "missing.exe", ERROR_FILE_NOT_FOUND},
      {dir.path() / "no such dir" / "vyrn.exe", ERROR_PATH_NOT_FOUND},
  };
  for (const auto& [program, code] : rows) {
    try {
      run_process(Command{program, {}, {}, {}, SIZE_MAX});
      ADD_FAILURE() << utf8_of(program) << " ran";
    } catch (const SpawnError& e) {
      EXPECT_EQ(std::string(e.what()), os_error_text(code)) << utf8_of(program);
    }
  }
  for (const fs::path& program : {dir.path(), not_a_program}) {
    try {
      run_process(Command{program, {}, {}, {}, SIZE_MAX});
      ADD_FAILURE() << utf8_of(program) << " ran";
    } catch (const SpawnError& e) {
      const std::string text = e.what();
      EXPECT_NE(text, "");
      EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
      EXPECT_EQ(text.find("%1"), std::string::npos) << text;
      EXPECT_FALSE(text.starts_with("Unknown error")) << text;
    }
  }
}

// Whether we run under wine, whose cmd.exe differs from Windows' own.
bool under_wine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// A batch file that hands its arguments on to test_child, as a shim that
// an installer writes does: cmd.exe reads our command line first, by
// rules of its own (quotes, & | < > ^, %NAME%), then the C runtime splits
// what the batch file passes on. Both readings must give each argument
// back unchanged, and none may run as a command. The batch file lies in a
// folder whose name cmd.exe would read otherwise, too.
TEST(RunProcessWin32Test, BatchFileArgumentsRoundTrip) {
  TempDir dir;
  const fs::path folder = dir.path() / path_of_utf8("bat & dir (ü) 100%");
  fs::create_directory(folder);
  const fs::path batch = folder / "child.cmd";
  std::ofstream(batch) << "@\"" << utf8_of(kTestChild) << "\" argv %*\r\n";
  std::vector<std::string> args = {
      "plain", "", " ", "two words", "tab\there", "\"", "say \"hi\"", "a\"\"b c", "trailing\\", "trailing space\\",
      "back\\\"quote", "a&echo INJECTED", "\"a&echo INJECTED", "a|b", "<in", ">out", "^", "caret^^x", "!OS!",
      "(x)", "a,b;c=d", "ünï cødé ✓", "{\"json\":1}",
  };
  // Wine's cmd.exe expands a % that a batch file's %* hands on a second
  // time, which Windows' does not: those rows show only on Windows.
  if (!under_wine()) args.insert(args.end(), {"%OS%", "50% off", "%", "%%", "a%OS%b%"});
  for (const fs::path& program : {batch, fs::path(batch.native() + L". ")}) {
    const ProcessResult result = run_child_of(program, args);
    ASSERT_TRUE(result.status.success()) << result.stdout_bytes << result.stderr_bytes;
    std::vector<std::string> seen = pieces(result.stdout_bytes);
    ASSERT_GE(seen.size(), 2u);
    seen.erase(seen.begin(), seen.begin() + 2);  // test_child's own path, its mode
    EXPECT_EQ(seen, args) << utf8_of(program);
    EXPECT_EQ(result.stdout_bytes.find("INJECTED\r\n"), std::string::npos) << result.stdout_bytes;
  }
}

// What cmd.exe cannot be handed unchanged is refused, saying why, and a
// missing batch file fails as any missing program does.
TEST(RunProcessWin32Test, BatchFileRefusalsSayWhy) {
  TempDir dir;
  const fs::path batch = dir.path() / "child.bat";
  std::ofstream(batch) << "@echo ran\r\n";
  const std::pair<std::vector<std::string>, std::string> rows[] = {
      {{"ok", "line\nbreak"}, "argument 2 cannot be passed to a batch file: it holds a line break"},
      {{"carriage\rreturn"}, "argument 1 cannot be passed to a batch file: it holds a line break"},
      {{std::string(9000, 'x')}, "cmd.exe reads at most 8191 characters"},
  };
  for (const auto& [args, says] : rows) {
    try {
      run_child_of(batch, args);
      ADD_FAILURE() << says << ": ran";
    } catch (const SpawnError& e) {
      EXPECT_NE(std::string(e.what()).find(says), std::string::npos) << e.what();
    }
  }
  try {
    run_child_of(dir.path() / "missing.cmd", {});
    ADD_FAILURE() << "a missing batch file ran";
  } catch (const SpawnError& e) {
    EXPECT_EQ(std::string(e.what()), os_error_text(ERROR_FILE_NOT_FOUND));
  }
}

// A crashing child must not wait on the system's error-reporting dialog:
// it inherits our error mode, which a start sets. (Wine passes no error
// mode on to a child, so only our own side shows there.)
TEST(RunProcessWin32Test, ChildrenStartWithoutErrorDialogs) {
  ::SetErrorMode(0);
  ASSERT_TRUE(run_child({"exit", "0"}).status.success());
  const UINT mode = ::GetErrorMode();
  EXPECT_EQ(mode & SEM_NOGPFAULTERRORBOX, UINT{SEM_NOGPFAULTERRORBOX}) << mode;
  EXPECT_EQ(mode & SEM_FAILCRITICALERRORS, UINT{SEM_FAILCRITICALERRORS}) << mode;
}

// The wording is the system's (and its language's): what must hold is one
// line, without the "\r\n" that system messages end with.
TEST(OsErrorWin32Test, SystemTextIsOneLineOfUtf8) {
  for (const int code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_BAD_EXE_FORMAT, ERROR_BROKEN_PIPE}) {
    const std::string text = os_error_text(code);
    EXPECT_FALSE(text.empty()) << code;
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << code << ": " << text;
    EXPECT_NE(text.back(), ' ') << code << ": " << text;
  }
  EXPECT_NE(os_error_text(ERROR_FILE_NOT_FOUND), os_error_text(ERROR_ACCESS_DENIED));
  EXPECT_EQ(os_error_text(0x7FFFFFFF), "Unknown error 2147483647");
}

}  // namespace
}  // namespace pfr
