#include "platform/process.h"

#include <iterator>

namespace pfr {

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

}  // namespace pfr
