#include "platform/process.h"

#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/process_platform.h"
#include "platform/program_record.h"
#include "platform/running_children.h"
#include "platform/utf8_path.h"

namespace pfr {
namespace {

// `text` with each NUL shown as \0, for a message.
std::string shown(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\0') {
      out += "\\0";
    } else {
      out += c;
    }
  }
  return out;
}

// A NUL ends a string for every system call that takes one: an argument,
// a variable or the program path holding one would reach the child cut
// short, or on Windows run into the next entry of the environment block.
// Refused alike on every platform, before anything starts.
void refuse_nul(const Command& command) {
  constexpr std::string_view kWhy = " holds a NUL character, which no program can be passed";
  if (utf8_of(command.program).find('\0') != std::string::npos) {
    throw SpawnError("the program path " + shown(utf8_of(command.program)) + std::string(kWhy));
  }
  for (size_t i = 0; i < command.args.size(); ++i) {
    if (command.args[i].find('\0') != std::string::npos) {
      throw SpawnError("argument " + std::to_string(i + 1) + std::string(kWhy));
    }
  }
  for (const auto& [name, value] : command.env.entries()) {
    if (name.find('\0') != std::string::npos || value.find('\0') != std::string::npos) {
      throw SpawnError("environment variable " + shown(name) + std::string(kWhy));
    }
  }
}

}  // namespace

std::string ExitStatus::debug() const {
  if (kind_ == Kind::kExited) return "ExitStatus(ExitStatus(" + std::to_string(value_) + "))";
  const int signal = static_cast<int>(value_);
  std::string name = signal_name(signal);
  if (name.empty()) name = "unknown signal";
  return "ExitStatus(signal " + std::to_string(signal) + " (" + name + "))";
}

std::string byte_count_text(size_t bytes) {
  static constexpr const char* kUnits[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
  size_t unit = 0;
  while (bytes != 0 && bytes % 1024 == 0 && unit + 1 < std::size(kUnits)) {
    bytes /= 1024;
    ++unit;
  }
  if (unit == 0 && bytes == 1) return "1 byte";
  return std::to_string(bytes) + " " + kUnits[unit];
}

OutputLimitExceeded::OutputLimitExceeded(std::string stream, size_t limit)
    : std::runtime_error("wrote more than " + byte_count_text(limit) + " to " + stream),
      stream_(std::move(stream)),
      limit_(limit) {}

TimeLimitExceeded::TimeLimitExceeded(std::chrono::milliseconds limit, ProcessResult output)
    : std::runtime_error("did not finish within " + duration_text(limit) + " and was stopped"),
      limit_(limit),
      output_(std::move(output)) {}

TimeLimitExceeded::TimeLimitExceeded(std::chrono::milliseconds limit, ProcessResult output,
                                     std::chrono::milliseconds exited_after, std::vector<std::string> open_streams)
    : std::runtime_error("exited after " + duration_text(exited_after) + ", but its " + streams_text(open_streams) +
                         " stayed open for " + duration_text(limit) +
                         ", held by a process that it started; everything it started was stopped"),
      limit_(limit),
      output_(std::move(output)),
      exited_after_(exited_after),
      open_streams_(std::move(open_streams)) {}

std::string streams_text(const std::vector<std::string>& streams) {
  std::string text;
  for (size_t i = 0; i < streams.size(); ++i) {
    if (i > 0) text += i + 1 == streams.size() ? " and " : ", ";
    text += streams[i];
  }
  return text;
}

std::string duration_text(std::chrono::milliseconds duration) {
  const auto millis = duration.count();
  if (millis < 1000) return std::to_string(millis) + " ms";
  std::string text = std::to_string(millis / 1000);
  if (const auto rest = millis % 1000; rest != 0) {
    std::string fraction = std::to_string(1000 + rest).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    text += "." + fraction;
  }
  return text + " s";
}

bool interrupt_taken() { return running_children::stopping(); }

ProcessResult run_process(const Command& command) {
  refuse_nul(command);
  if (running_children::stopping()) throw RunInterrupted();
  return run_process_natively(command);
}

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
