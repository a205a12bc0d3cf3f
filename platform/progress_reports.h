// The schedule of a run's reports to Command::progress, platform-internal
// for the runners, process_posix.cc and process_win32.cc: the first once
// the run has lasted Command::progress_after, each next one a quarter
// second after the one before. The wait of a run asks it at each of its wake-ups, and on
// Windows wakes by due() for it; a run that no one watches is never due,
// and asking costs a test of an empty optional.
//
// Thread-compatible: one per run, used by the thread that waits for it.
#ifndef PFR_PLATFORM_PROGRESS_REPORTS_H_
#define PFR_PLATFORM_PROGRESS_REPORTS_H_

#include <chrono>
#include <optional>

#include "platform/process.h"

namespace pfr {

class ProgressReports {
 public:
  using Clock = std::chrono::steady_clock;

  // No sooner than this after the one before: a person reading a line that
  // shows whole seconds needs no more, and the watcher costs little.
  static constexpr Clock::duration kInterval = std::chrono::milliseconds(250);

  // For `command`, whose run started at `start`.
  ProgressReports(const Command& command, Clock::time_point start);

  // When the next report falls due; none for a run that no one watches.
  std::optional<Clock::time_point> due() const { return due_; }

  // When a report is due: tells the watcher that the run waits for the
  // child's exit.
  void waiting_for_exit();

  // When a report is due: tells the watcher that the child has exited and
  // the run waits for the outputs named still to end. Nothing when neither
  // is open: then nothing is waited for.
  void waiting_for_outputs(bool stdout_open, bool stderr_open);

 private:
  bool is_due(Clock::time_point now) const { return due_ && now >= *due_; }
  void report(Clock::time_point now, RunProgress progress);

  const std::function<void(const RunProgress&)>& watcher_;
  const Clock::time_point start_;
  std::optional<Clock::time_point> due_;
};

}  // namespace pfr

#endif  // PFR_PLATFORM_PROGRESS_REPORTS_H_
