// Quantities and lists as the runner's messages state them, for a person
// to read: "20 s", "1 GiB", "stdout and stderr". Portable text, kept here
// beside the errors of platform/process.h that are worded with it.
//
// Thread-safety: pure functions; any thread.
#ifndef PFR_PLATFORM_MESSAGE_TEXT_H_
#define PFR_PLATFORM_MESSAGE_TEXT_H_

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace pfr {

// "20 s", "1.5 s", "250 ms": a duration as a person reads it.
std::string duration_text(std::chrono::milliseconds duration);

// "1 GiB", "64 KiB", "1000 bytes": a byte count in the largest binary unit
// that states it exactly.
std::string byte_count_text(size_t bytes);

// "stdout", "stderr", "stdout and stderr": the streams named as a person
// reads them.
std::string streams_text(const std::vector<std::string>& streams);

}  // namespace pfr

#endif  // PFR_PLATFORM_MESSAGE_TEXT_H_
