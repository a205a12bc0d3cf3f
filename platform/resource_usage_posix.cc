/*
 * Reads both figures from getrusage with RUSAGE_SELF, which covers all threads of this process but
 * none of its children.
 */
#include "platform/resource_usage.h"

#include <sys/resource.h>

namespace pfr {

size_t peak_resident_bytes() {
  rusage usage{};
  if (::getrusage(RUSAGE_SELF, &usage) != 0) return 0;
#if defined(__APPLE__)
  return static_cast<size_t>(usage.ru_maxrss);  // counted in bytes there
#else
  // Widened before the multiplication; 2048 KiB gives 2097152.
  return static_cast<size_t>(usage.ru_maxrss) * 1024;  // Linux and the BSDs count KiB
#endif
}

double process_cpu_seconds() {
  rusage usage{};
  if (::getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  // A tv_sec of 2 with a tv_usec of 500000 gives 2.5.
  const auto seconds = [](timeval t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace pfr
