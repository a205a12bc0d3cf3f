// What this program knows of itself on Windows: GetModuleFileNameW names
// its file, and the C runtime splits its UTF-16 command line.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/self_path.h"
#include "platform/windows_support.h"

// The C runtime's splitter of the wide command line (msvcrt.dll); the
// headers declare it only for the runtime's own start-up code.
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** envp, int expand_wildcards, void* startup_info);

namespace pfr {

const std::string_view kExecutableSuffix = ".exe";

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
