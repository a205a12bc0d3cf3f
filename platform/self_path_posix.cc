// What this program knows of itself on POSIX: its file is /proc/self/exe
// where the system has it, else what remember_program_path recorded; its
// arguments are main()'s as they are.
#include "platform/self_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string_view>

#include "platform/program_record.h"

namespace pfr {
namespace {

// `path` with every link and dot resolved, as /proc/self/exe would name
// it; the absolute path as it stands when that fails.
std::filesystem::path real_path(const std::filesystem::path& path) {
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  return resolved ? std::filesystem::path(resolved.get()) : path.lexically_normal();
}

bool is_executable_file(const std::filesystem::path& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

const std::string_view kExecutableSuffix = "";

// Where the program that `record` describes was started from: argv[0]
// taken against the working directory when it names a path, else looked
// up in PATH as the shell that started us did. Empty when nothing fits.
std::filesystem::path recorded_program_path(const ProgramRecord& record) {
  const std::string& name = record.argv0;
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return real_path(record.working_directory / name);
  std::string_view dirs = record.search_path;
  for (;;) {
    const size_t colon = dirs.find(':');
    // An empty entry means the working directory.
    const std::filesystem::path dir = record.working_directory / std::string(dirs.substr(0, colon));
    if (const std::filesystem::path candidate = dir / name; is_executable_file(candidate)) return real_path(candidate);
    if (colon == std::string_view::npos) return {};
    dirs.remove_prefix(colon + 1);
  }
}

std::filesystem::path current_executable_path() {
#if PFR_HAVE_PROC_SELF_EXE
  std::error_code ignored;
  if (std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ignored); !path.empty()) return path;
#endif
  return recorded_program_path(program_record());
}

std::vector<std::string> program_arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

}  // namespace pfr
