#include "platform/process.h"

#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/message_text.h"
#include "platform/os_error.h"
#include "platform/process_native.h"
#include "platform/running_children.h"
#include "platform/signal_name.h"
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

// What kept a run going past `limit`: the child itself (no `open_streams`),
// or the outputs that a process it started still held after it exited.
std::string overrun_cause(std::chrono::milliseconds limit, std::chrono::milliseconds exited_after,
                          const std::vector<std::string>& open_streams) {
  std::string cause;
  if (open_streams.empty()) {
    cause += "did not finish within ";
    cause += duration_text(limit);
    return cause;
  }
  cause += "exited after ";
  cause += duration_text(exited_after);
  cause += ", but its ";
  cause += streams_text(open_streams);
  cause += " stayed open for ";
  cause += duration_text(limit);
  cause += ", held by a process that it started";
  return cause;
}

}  // namespace

std::string ExitStatus::debug() const {
  if (kind_ == Kind::kExited) return "ExitStatus(ExitStatus(" + std::to_string(value_) + "))";
  const int signal = static_cast<int>(value_);
  std::string name = signal_name(signal);
  if (name.empty()) name = "unknown signal";
  return "ExitStatus(signal " + std::to_string(signal) + " (" + name + "))";
}

OutputLimitExceeded::OutputLimitExceeded(std::string stream, size_t limit)
    : std::runtime_error("wrote more than " + byte_count_text(limit) + " to " + stream),
      stream_(std::move(stream)),
      limit_(limit) {}

TimeLimitExceeded::TimeLimitExceeded(std::chrono::milliseconds limit, ProcessResult output)
    : std::runtime_error(overrun_cause(limit, {}, {}) + " and was stopped"),
      limit_(limit),
      output_(std::move(output)) {}

TimeLimitExceeded::TimeLimitExceeded(std::chrono::milliseconds limit, ProcessResult output,
                                     std::chrono::milliseconds exited_after, std::vector<std::string> open_streams)
    : std::runtime_error(overrun_cause(limit, exited_after, open_streams) + "; everything it started was stopped"),
      limit_(limit),
      output_(std::move(output)),
      exited_after_(exited_after),
      open_streams_(std::move(open_streams)) {}

std::string TimeLimitExceeded::cause() const { return overrun_cause(limit_, exited_after_, open_streams_); }

ProcessResult run_process(const Command& command) {
  refuse_nul(command);
  if (running_children::stopping()) throw RunInterrupted();
  if (command.working_directory.empty()) return run_process_natively(command);
  const EntryStatus where = entry_status(command.working_directory);
  if (where.kind != EntryKind::kDirectory) {
    throw SpawnError("cannot start in " + utf8_of(command.working_directory) + ": " +
                     (where.kind == EntryKind::kMissing ? os_error_text(where.error) : std::string("not a directory")));
  }
  if (command.program.is_absolute()) return run_process_natively(command);
  // Each system would resolve a relative program elsewhere (POSIX in the
  // child's new directory, Windows in ours): ours, everywhere.
  Command in_place = command;
  in_place.program = std::filesystem::absolute(command.program);
  return run_process_natively(in_place);
}

}  // namespace pfr
