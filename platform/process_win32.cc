// The rest of process.h on Windows: what a program learns of itself (its
// path, its arguments, its resource use) and how a death is reported. The
// runner itself is in capture_win32.cc.
#include <windows.h>
// psapi.h needs windows.h first.
#include <psapi.h>

#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/windows_support.h"

// The C runtime's splitter of the wide command line (msvcrt.dll); the
// headers declare it only for the runtime's own start-up code.
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** envp, int expand_wildcards, void* startup_info);

namespace pfr {
namespace {

// The exit code of a process that died by die_abruptly(): what the C
// runtime's fail-fast (abort, a detected overrun) leaves, so a report of
// it reads like any other crash.
constexpr uint32_t kAbruptDeathCode = 0xC0000409;

}  // namespace

const std::string_view kExecutableSuffix = ".exe";

std::string signal_name(int) { return {}; }

ExitStatus abrupt_death_status() { return ExitStatus::exited(kAbruptDeathCode); }

size_t peak_resident_bytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof(counters);
  if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof(counters))) return 0;
  return counters.PeakWorkingSetSize;
}

double process_cpu_seconds() {
  FILETIME created, exited, kernel, user;
  if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  // FILETIME counts 100-nanosecond intervals.
  const auto seconds = [](FILETIME t) {
    return static_cast<double>((uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime) / 1e7;
  };
  return seconds(kernel) + seconds(user);
}

[[noreturn]] void die_abruptly() {
  ::TerminateProcess(::GetCurrentProcess(), kAbruptDeathCode);
  // Terminating ourselves does not return; should it, nothing of ours runs.
  for (;;) ::Sleep(INFINITE);
}

std::filesystem::path current_executable_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::vector<std::string> program_arguments(int, char**) {
  // The C runtime's own split of our command line, in UTF-16: the narrow
  // argv of main() has already lost what the code page cannot spell.
  int argc = 0;
  wchar_t** argv = nullptr;
  wchar_t** envp = nullptr;
  struct { int new_mode; } startup{0};
  std::vector<std::string> args;
  if (__wgetmainargs(&argc, &argv, &envp, 0, &startup) < 0 || argv == nullptr) return args;
  for (int i = 0; i < argc; ++i) args.push_back(utf8_of_wide(argv[i]));
  return args;
}

}  // namespace pfr
