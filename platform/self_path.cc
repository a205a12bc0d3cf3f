// What remember_program_path records, on every platform; only the POSIX
// current_executable_path may need it (self_path_posix.cc).
#include "platform/self_path.h"

#include <system_error>

#include "platform/environment.h"
#include "platform/program_record.h"

namespace pfr {

ProgramRecord& program_record() {
  static ProgramRecord record;
  return record;
}

void remember_program_path(const char* argv0) {
  ProgramRecord& record = program_record();
  record.argv0 = argv0 != nullptr ? argv0 : "";
  std::error_code ignored;
  record.working_directory = std::filesystem::current_path(ignored);
  record.search_path = get_process_env("PATH").value_or("");
}

}  // namespace pfr
