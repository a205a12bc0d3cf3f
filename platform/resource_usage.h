// What this process has used of the machine so far, for benchmarks: its
// peak memory and its processor time. Each figure is 0 where the system
// won't say.
//
// Thread-safety: every function may be called from any thread.
#ifndef PFR_PLATFORM_RESOURCE_USAGE_H_
#define PFR_PLATFORM_RESOURCE_USAGE_H_

#include <cstddef>

namespace pfr {

// The most memory this process has held resident so far (its peak resident
// set, or peak working set on Windows), in bytes.
size_t peak_resident_bytes();

// The processor time this process has used so far, user and system, in
// seconds.
double process_cpu_seconds();

}  // namespace pfr

#endif  // PFR_PLATFORM_RESOURCE_USAGE_H_
