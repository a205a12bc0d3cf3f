// What remember_program_path recorded at start-up, for the platform's own
// current_executable_path to resolve. Written once before any thread
// starts, only read afterwards.
#ifndef PFR_PLATFORM_PROGRAM_RECORD_H_
#define PFR_PLATFORM_PROGRAM_RECORD_H_

#include <filesystem>
#include <string>

namespace pfr {

struct ProgramRecord {
  std::string argv0;                       // empty: nothing recorded
  std::filesystem::path working_directory; // at the time of recording
  std::string search_path;                 // PATH at the time of recording
};

ProgramRecord& program_record();

// The absolute path, links resolved, of the program that `record`
// describes: argv[0] taken against the working directory when it holds a
// slash, else the first executable file of that name along PATH (an empty
// entry meaning the working directory), as a shell finds it. Empty when
// nothing fits. POSIX only.
std::filesystem::path recorded_program_path(const ProgramRecord& record);

}  // namespace pfr

#endif  // PFR_PLATFORM_PROGRAM_RECORD_H_
