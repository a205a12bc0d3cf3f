/*
 * Asks Windows about the current process through its pseudo-handle, which needs no closing, and
 * gives 0 when a call fails.
 */
#include <windows.h>
// psapi.h needs windows.h first.
#include <psapi.h>

#include <cstdint>

#include "platform/resource_usage.h"

namespace pfr {

size_t peak_resident_bytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof(counters);
  if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof(counters))) return 0;
  return counters.PeakWorkingSetSize;
}

double process_cpu_seconds() {
  FILETIME created, exited, kernel, user;
  if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  // FILETIME counts 100-nanosecond intervals.
  const auto seconds = [](FILETIME t) {
    // The high half is widened to 64 bits first, since a shift by 32 needs the room; 10000000
    // intervals make 1 second.
    return static_cast<double>((uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime) / 1e7;
  };
  return seconds(kernel) + seconds(user);
}

}  // namespace pfr
