// run_process on POSIX: waiting for the child and capturing its output,
// within the run's time bound.
#include "platform/capture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "platform/adopted_posix.h"
#include "platform/os_error.h"
#include "platform/process.h"
#include "platform/progress_reports.h"
#include "platform/running_children.h"
#include "platform/spawn_posix.h"
#include "platform/unique_fd.h"

namespace pfr {
namespace {

using Clock = std::chrono::steady_clock;

// While its pipes stay open, a run looks this often whether the child has
// exited (a process that it started may hold them), whether its time is up,
// whether an interrupt has come, and whether a progress report is due.
constexpr Clock::duration kExitCheckInterval = std::chrono::milliseconds(20);
// How long, after a kill, the pipes are still read for what was written
// before it, and the killed group may take to vanish: its processes die at
// once, but only an escaped one could keep a pipe open.
constexpr Clock::duration kAfterKillGrace = std::chrono::milliseconds(500);

// `wait` in whole milliseconds for poll, rounded up so that a wait never
// ends before its time.
int poll_millis(Clock::duration wait) {
  const auto millis = std::chrono::ceil<std::chrono::milliseconds>(std::max(wait, Clock::duration::zero()));
  return static_cast<int>(std::min<std::chrono::milliseconds::rep>(millis.count(), 60'000));
}

// Sleeps a little longer each time it is called, from 50 us up to the
// check interval: a child that has closed its pipes is usually gone a few
// microseconds later.
class Backoff {
 public:
  void sleep(std::optional<Clock::time_point> until) {
    Clock::duration wait = delay_;
    if (until) wait = std::min(wait, std::max(Clock::duration::zero(), *until - Clock::now()));
    std::this_thread::sleep_for(wait);
    delay_ = std::min<Clock::duration>(delay_ * 2, kExitCheckInterval);
  }

 private:
  Clock::duration delay_ = std::chrono::microseconds(50);
};

// A child in a process group of its own (its id is the child's pid),
// started and not yet reaped. While it runs it is on the record of running
// children, so that an interrupt kills its group. The group is killed
// before the child is reaped: until then its id can't have been reused. If
// the child is abandoned (we are unwinding), its group is killed and it is
// reaped, so that neither a zombie nor anything it started outlives us.
// When the run ends, what left the group and came back to us is stopped
// too (adopted_posix.h).
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {
    recorded_ = running_children::enter(this, [pid] { ::kill(-pid, SIGKILL); });
    if (!recorded_) kill_group();
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0) stop();
  }

  // False when an interrupt came before the child was recorded; it has
  // been killed then.
  bool recorded() const { return recorded_; }

  // True once the child has exited; it is not reaped here, so its group id
  // stays ours.
  bool has_exited() const {
    siginfo_t info{};
    int rc;
    while ((rc = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT)) < 0 && errno == EINTR) {
    }
    if (rc < 0) throw SpawnError(os_error_text(errno));
    return info.si_pid == pid_;
  }

  void kill_group() const { ::kill(-pid_, SIGKILL); }

  // Once its outputs have ended: waits for the child's end, telling
  // `progress` meanwhile, kills what it left in its group or outside it,
  // and reaps it into `output`. Throws TimeLimitExceeded (with `output`)
  // when `deadline` passes first, and RunInterrupted on an interrupt.
  void finish(std::optional<Clock::time_point> deadline, std::chrono::milliseconds limit, ProcessResult& output,
              ProgressReports& progress) {
    Backoff backoff;
    while (!has_exited()) {
      if (running_children::stopping()) throw RunInterrupted();
      if (deadline && Clock::now() >= *deadline) {
        output.left_group_stopped = stop();
        throw TimeLimitExceeded(limit, std::move(output));
      }
      progress.waiting_for_exit();
      backoff.sleep(deadline);
    }
    kill_group();
    running_children::leave(this);
    try {
      output.status = reap();
    } catch (const SpawnError&) {
      end_group();
      throw;
    }
    output.left_group_stopped = end_group();
  }

  // Kills the child's group and reaps the child; a failure to reap is
  // of no interest to a run that ends early anyway. Returns how many
  // processes that had left the group were stopped.
  size_t stop() noexcept {
    kill_group();
    running_children::leave(this);
    try {
      reap();
    } catch (const SpawnError&) {
    }
    return end_group();
  }

 private:
  ExitStatus reap() {
    int status = 0;
    pid_t got;
    while ((got = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
    }
    const int wait_error = errno;
    pid_ = -1;
    if (got < 0) throw SpawnError(os_error_text(wait_error));
    if (WIFSIGNALED(status)) return ExitStatus::signaled(WTERMSIG(status));
    return ExitStatus::exited(static_cast<uint32_t>(WEXITSTATUS(status)));
  }

  // Waits, briefly, until no process of the killed group is left, so that
  // none is still at work (in the case's home, say) when we go on. Its id
  // stays taken while any of them is left, so no other group can answer.
  // Where we are the subreaper of our descendants, the killed ones are our
  // children now, and are reaped here; elsewhere init reaps them. Then
  // stops what had left the group, and takes the child off the record of
  // our own. Returns how many of those were stopped.
  size_t end_group() const {
    const Clock::time_point until = Clock::now() + kAfterKillGrace;
    Backoff backoff;
    for (;;) {
#if PFR_HAVE_PR_SET_CHILD_SUBREAPER
      int status;
      while (::waitpid(-group_, &status, WNOHANG) > 0) {
      }
#endif
      if (::kill(-group_, 0) != 0 || Clock::now() >= until) break;
      backoff.sleep(until);
    }
    const size_t stopped = stop_adopted_children();
    forget_child(group_);
    return stopped;
  }

  pid_t pid_;
  const pid_t group_ = pid_;
  bool recorded_ = false;
};

// Blocks SIGPIPE on the calling thread while we write to the child, so a
// child that closes its stdin early gives us EPIPE instead of killing us.
// A SIGPIPE raised meanwhile is consumed before the old mask comes back.
class SigpipeBlock {
 public:
  SigpipeBlock() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;
  ~SigpipeBlock() {
    if (raised_) consume_pending();
    ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  void note_raised() { raised_ = true; }

 private:
  void consume_pending() {
#if PFR_HAVE_SIGTIMEDWAIT
    const timespec zero{0, 0};
    while (::sigtimedwait(&pipe_, nullptr, &zero) < 0 && errno == EINTR) {
    }
#else
    // The failed write directed its SIGPIPE at this thread, where no other
    // thread can take it: once pending, sigwait returns at once.
    sigset_t pending;
    int signal;
    if (::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) ::sigwait(&pipe_, &signal);
#endif
  }

  sigset_t pipe_;
  sigset_t old_;
  bool raised_ = false;
};

void set_nonblocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) throw SpawnError(os_error_text(errno));
}

// Makes room for `more` bytes in `sink`, which never needs more than
// `limit`. A capture of hundreds of MiB is dominated by the first touch of
// each fresh page and by the copies made as it grows. So a large buffer
// grows eightfold (pages never written cost no memory, only address space)
// and, where the system offers them, is asked to use transparent huge
// pages (1/512 of the faults) before anything is copied into it. Where the
// system declines the advice, it costs nothing.
void reserve_for(std::string& sink, size_t more, size_t limit) {
  constexpr size_t kHugePage = size_t{2} << 20;
  const size_t needed = sink.size() + more;
  if (needed <= sink.capacity()) return;
  if (needed < 4 * kHugePage) {
    sink.reserve(std::min(std::max(needed, 2 * sink.capacity()), limit));
    return;
  }
  const size_t capacity = std::min(std::max(needed, 8 * sink.capacity()), limit);
  std::string grown;
  grown.reserve(capacity);
#if PFR_HAVE_MADV_HUGEPAGE
  const auto start = reinterpret_cast<uintptr_t>(grown.data());
  const uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t last = (start + capacity) & ~(kHugePage - 1);
  if (first < last) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
  grown.append(sink);
  sink.swap(grown);
}

// Moves bytes between us and the child until both of its outputs are at
// end of file and its input has been written whole (or refused).
class PumpLoop {
 public:
  PumpLoop(UniqueFd in, UniqueFd out, UniqueFd err, const Command& command, ProcessResult& result)
      : in_(std::move(in)),
        out_(std::move(out)),
        err_(std::move(err)),
        input_(command.stdin_bytes),
        output_limit_(command.output_limit),
        time_limit_(command.time_limit),
        result_(result) {
#if PFR_HAVE_F_SETPIPE_SZ
    // A large pipe lets a chatty child run ahead of us; failure is harmless.
    ::fcntl(out_.get(), F_SETPIPE_SZ, 1 << 20);
#endif
    set_nonblocking(out_.get());
    set_nonblocking(err_.get());
    if (input_.empty()) {
      in_.reset();
    } else {
      set_nonblocking(in_.get());
    }
  }

  // Pumps until both outputs end, whoever holds them: a process that the
  // child started and that writes after the child has exited is read to
  // its end too. Input still unwritten once the child has exited is given
  // up: no one else is meant to read it. Tells `progress`, at the loop's
  // wake-ups, what it waits for. Throws TimeLimitExceeded when `deadline`
  // passes first (the group killed, the child reaped, what was written
  // kept) and RunInterrupted on an interrupt.
  void run(Child& child, Clock::time_point start, std::optional<Clock::time_point> deadline,
           ProgressReports& progress) {
    SigpipeBlock sigpipe;
    while (out_.valid() || err_.valid() || (in_.valid() && !exited_after_)) {
      // Told here, where the loop's condition has just held: once the
      // child has exited, an output is still open.
      if (exited_after_) {
        progress.waiting_for_outputs(out_.valid(), err_.valid());
      } else {
        progress.waiting_for_exit();
      }
      Clock::duration wait = kExitCheckInterval;
      if (deadline) wait = std::min(wait, std::max(Clock::duration::zero(), *deadline - Clock::now()));
      pump_once(sigpipe, poll_millis(wait));
      if (running_children::stopping()) throw RunInterrupted();
      note_exit(child, start);
      if (deadline && Clock::now() >= *deadline) time_out(child, start);
    }
    in_.reset();
  }

 private:
  // What was written so far, read for a short while after the group was
  // killed: every writer is gone, so the pipes come to their end unless a
  // process left the group.
  void drain_after_kill() {
    in_.reset();
    const Clock::time_point until = Clock::now() + kAfterKillGrace;
    while ((out_.valid() || err_.valid()) && Clock::now() < until) {
      std::array<pollfd, 2> fds{{{out_.get(), POLLIN, 0}, {err_.get(), POLLIN, 0}}};
      if (::poll(fds.data(), fds.size(), poll_millis(until - Clock::now())) < 0 && errno != EINTR) return;
      if (fds[0].revents != 0) drain(out_, result_.stdout_bytes, "stdout");
      if (fds[1].revents != 0) drain(err_, result_.stderr_bytes, "stderr");
    }
  }

  void note_exit(const Child& child, Clock::time_point start) {
    if (!exited_after_ && child.has_exited()) {
      exited_after_ = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    }
  }

  // One poll of the three pipes, waiting at most `millis` for one of them.
  void pump_once(SigpipeBlock& sigpipe, int millis) {
    std::array<pollfd, 3> fds{{{in_.get(), POLLOUT, 0}, {out_.get(), POLLIN, 0}, {err_.get(), POLLIN, 0}}};
    if (::poll(fds.data(), fds.size(), millis) < 0) {
      if (errno == EINTR) return;
      throw SpawnError(os_error_text(errno));
    }
    if (fds[0].revents != 0) write_some(sigpipe);
    if (fds[1].revents != 0) drain(out_, result_.stdout_bytes, "stdout");
    if (fds[2].revents != 0) drain(err_, result_.stderr_bytes, "stderr");
  }

  // Says what was still pending: the child, or only the outputs that a
  // process it started held open.
  [[noreturn]] void time_out(Child& child, Clock::time_point start) {
    note_exit(child, start);
    std::vector<std::string> open_streams;
    if (out_.valid()) open_streams.push_back("stdout");
    if (err_.valid()) open_streams.push_back("stderr");
    result_.left_group_stopped = child.stop();
    drain_after_kill();
    if (exited_after_ && !open_streams.empty()) {
      throw TimeLimitExceeded(time_limit_, std::move(result_), *exited_after_, std::move(open_streams));
    }
    throw TimeLimitExceeded(time_limit_, std::move(result_));
  }

  void write_some(SigpipeBlock& sigpipe) {
    ssize_t n = ::write(in_.get(), input_.data() + written_, input_.size() - written_);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) return;
      // EPIPE: the child will not read any more. Any other error ends the
      // write the same way; the child then sees end of input.
      if (errno == EPIPE) sigpipe.note_raised();
      in_.reset();
      return;
    }
    written_ += static_cast<size_t>(n);
    if (written_ == input_.size()) in_.reset();
  }

  // Reads what is there now. End of file or a read error closes the stream;
  // what was read before an error is kept. Throws as soon as the stream
  // has passed the output limit.
  void drain(UniqueFd& fd, std::string& sink, const char* stream) {
    for (;;) {
      ssize_t n = ::read(fd.get(), buffer_.get(), kReadSize);
      if (n > 0) {
        if (static_cast<size_t>(n) > output_limit_ - sink.size()) throw OutputLimitExceeded(stream, output_limit_);
        reserve_for(sink, static_cast<size_t>(n), output_limit_);
        sink.append(buffer_.get(), static_cast<size_t>(n));
        if (static_cast<size_t>(n) < kReadSize) return;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return;
      fd.reset();
      return;
    }
  }

  UniqueFd in_, out_, err_;
  const std::string& input_;
  const size_t output_limit_;
  const std::chrono::milliseconds time_limit_;
  ProcessResult& result_;
  size_t written_ = 0;
  // Since the start, when the child was first seen to have exited.
  std::optional<std::chrono::milliseconds> exited_after_;
  // Left uninitialized: a run that writes a few lines touches one page of
  // it, not all 256 KiB.
  static constexpr size_t kReadSize = size_t{1} << 18;
  std::unique_ptr<char[]> buffer_ = std::make_unique_for_overwrite<char[]>(kReadSize);
};

}  // namespace

bool stops_what_leaves_the_group() { return adopted_children_found(); }

ProcessResult run_process_natively(const Command& command) {
  // What a child leaves behind becomes ours once the child has gone, where
  // the system offers it: end_group reaps it instead of waiting for init,
  // which may be slow to (or, as PID 1 of some containers, never) reap, and
  // finds what left the group.
  adopt_orphans();
  Pipe in = make_pipe(), out = make_pipe(), err = make_pipe();
  CStrings argv = make_argv(command);
  CStrings envp = make_envp(command.env);

  const Clock::time_point start = Clock::now();
  std::optional<Clock::time_point> deadline;
  if (command.time_limit.count() > 0) deadline = start + command.time_limit;
  Child child(start_child(command.program, argv.get(), envp.get(), in.read_end.get(), out.write_end.get(),
                          err.write_end.get()));
  if (!child.recorded()) throw RunInterrupted();

  // The child holds its own copies now; ours must go, or we never see EOF.
  in.read_end.reset();
  out.write_end.reset();
  err.write_end.reset();

  ProcessResult result;
  ProgressReports progress(command, start);
  // Should the pump throw, `child` is killed with its group and reaped on
  // the way out. Once the outputs have ended, whatever the child left in
  // its group is killed (finish), before anyone looks at what it did.
  PumpLoop(std::move(in.write_end), std::move(out.read_end), std::move(err.read_end), command, result)
      .run(child, start, deadline, progress);
  child.finish(deadline, command.time_limit, result, progress);
  return result;
}

}  // namespace pfr
