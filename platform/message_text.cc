/*
 * Builds each text with integer arithmetic and string appends alone, so nothing is rounded.
 */
#include "platform/message_text.h"

#include <iterator>

namespace pfr {

std::string duration_text(std::chrono::milliseconds duration) {
  const auto millis = duration.count();
  if (millis < 1000) return std::to_string(millis) + " ms";
  std::string text = std::to_string(millis / 1000);
  if (const auto rest = millis % 1000; rest != 0) {
    // Adding 1000 keeps the leading zeros: for 61005 ms, rest 5 gives "1005", then "005". As rest
    // is not 0, the trimming stops at a nonzero digit.
    std::string fraction = std::to_string(1000 + rest).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    text += "." + fraction;
  }
  return text + " s";
}

std::string byte_count_text(size_t bytes) {
  static constexpr const char* kUnits[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
  size_t unit = 0;
  // Zero divides evenly forever, so without its check it would read "0 TiB".
  while (bytes != 0 && bytes % 1024 == 0 && unit + 1 < std::size(kUnits)) {
    bytes /= 1024;
    ++unit;
  }
  if (unit == 0 && bytes == 1) return "1 byte";
  return std::to_string(bytes) + " " + kUnits[unit];
}

std::string streams_text(const std::vector<std::string>& streams) {
  std::string text;
  for (size_t i = 0; i < streams.size(); ++i) {
    if (i > 0) text += i + 1 == streams.size() ? " and " : ", ";
    text += streams[i];
  }
  return text;
}

}  // namespace pfr
