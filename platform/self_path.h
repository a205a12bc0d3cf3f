// What this program knows of itself: the file it runs from, the arguments
// it was given, and how an executable file is named here (so that a
// program beside it can be named too).
//
// Thread-safety: remember_program_path is called once, first thing in
// main, before any other thread starts; everything else may be called
// from any thread afterwards.
#ifndef PFR_PLATFORM_SELF_PATH_H_
#define PFR_PLATFORM_SELF_PATH_H_

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pfr {

// ".exe" on Windows, nothing elsewhere.
extern const std::string_view kExecutableSuffix;

// The path of the running executable; empty when the system won't say.
// Where the system has no way to tell (POSIX without /proc), it is found
// from what remember_program_path recorded.
std::filesystem::path current_executable_path();

// Records how this program was started, for current_executable_path: its
// argv[0], with the working directory and PATH of this moment, against
// which it is resolved. Call it first thing in main, before any thread
// starts and before the working directory changes.
void remember_program_path(const char* argv0);

// This program's arguments as UTF-8, argv[0] included, from main()'s
// `argc` and `argv`. POSIX gives them as they are; Windows takes the C
// runtime's split of the UTF-16 command line instead, since main()'s narrow
// argv has lost every character that the code page cannot spell.
std::vector<std::string> program_arguments(int argc, char** argv);

}  // namespace pfr

#endif  // PFR_PLATFORM_SELF_PATH_H_
