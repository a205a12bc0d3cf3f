// For the tests of one promise of run_process: what leaves a run's process
// group is stopped with the run. Whether this build keeps that promise was
// settled when it was configured (a job on Windows; the subreaper and
// /proc's lists of children on Linux), apart from what the platform layer
// finds at run time: a build that should keep it and cannot fails these
// tests instead of skipping them.
#ifndef PFR_TESTING_ESCAPES_H_
#define PFR_TESTING_ESCAPES_H_

#include <string>

#include "gtest/gtest.h"
#include "platform/process.h"

namespace pfr {

inline constexpr bool kBuildStopsEscapes = PFR_BUILD_STOPS_ESCAPES != 0;

}  // namespace pfr

// In a test of that promise: skips it where the build lets such a process
// escape, or where the system hides what finding one takes (/proc); fails
// it where the build should stop one but cannot.
#define PFR_NEED_ESCAPES_STOPPED()                                                                 \
  do {                                                                                             \
    if (!::pfr::kBuildStopsEscapes) GTEST_SKIP() << "a process that leaves the group escapes on this build"; \
    if (const std::string why = ::pfr::why_escapes_go_unseen(); !why.empty()) {                    \
      GTEST_SKIP() << why << ": a process that leaves a run's process group cannot be found";      \
    }                                                                                              \
    ASSERT_TRUE(::pfr::stops_what_leaves_the_group())                                              \
        << "this build is made to stop what leaves a run's process group, yet cannot now "         \
           "(on Linux: becoming the subreaper of our descendants failed)";                         \
  } while (false)

#endif  // PFR_TESTING_ESCAPES_H_
