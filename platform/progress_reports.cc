#include "platform/progress_reports.h"

#include <string>
#include <utility>
#include <vector>

namespace pfr {

ProgressReports::ProgressReports(const Command& command, Clock::time_point start)
    : watcher_(command.progress), start_(start) {
  if (watcher_) due_ = start + command.progress_after;
}

void ProgressReports::waiting_for_exit() {
  if (!due_) return;
  const Clock::time_point now = Clock::now();
  if (is_due(now)) report(now, RunProgress{});
}

void ProgressReports::waiting_for_outputs(bool stdout_open, bool stderr_open) {
  if (!due_ || (!stdout_open && !stderr_open)) return;
  const Clock::time_point now = Clock::now();
  if (!is_due(now)) return;
  RunProgress progress;
  if (stdout_open) progress.open_streams.push_back("stdout");
  if (stderr_open) progress.open_streams.push_back("stderr");
  report(now, std::move(progress));
}

// The next report is timed from this one, so that a wait that woke late
// does not make up for it with reports in quick succession.
void ProgressReports::report(Clock::time_point now, RunProgress progress) {
  due_ = now + kInterval;
  progress.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - start_);
  watcher_(progress);
}

}  // namespace pfr
