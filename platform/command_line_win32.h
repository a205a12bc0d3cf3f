// How run_process starts a program on Windows: the file that CreateProcessW
// runs and the one command line that carries the arguments, which the
// child splits again. For the Windows files of this layer only.
//
// A program is split by its C runtime's rules. A batch file (.bat, .cmd)
// is run by cmd.exe, which reads the line by its own rules first (quotes,
// & | < > ^, %VARIABLE%) before the batch file hands the arguments on: the
// line is written so that both readings give each argument back unchanged.
//
// Thread-safe: they read no state of ours; launch_of looks a batch file up
// on disk and asks where the system directory is.
#ifndef PFR_PLATFORM_COMMAND_LINE_WIN32_H_
#define PFR_PLATFORM_COMMAND_LINE_WIN32_H_

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"

namespace pfr {

struct Launch {
  std::wstring application;   // what CreateProcessW starts; no search takes place
  std::wstring command_line;  // writable copy for CreateProcessW
};

// True for a program that Windows runs through cmd.exe: its name ends in
// .bat or .cmd, in any letter case, trailing dots and spaces aside (the
// system drops those from a file name).
bool is_batch_file(const std::filesystem::path& program);

// The launch of `command`. Throws SpawnError, saying why, for an argument
// that cmd.exe cannot be handed unchanged (a line break ends its command)
// and for a batch file's line longer than cmd.exe reads.
Launch launch_of(const Command& command);

}  // namespace pfr

#endif  // PFR_PLATFORM_COMMAND_LINE_WIN32_H_
