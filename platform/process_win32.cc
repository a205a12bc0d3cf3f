// run_process on Windows, the runner itself: starting the child in a job
// of its own, feeding its input and capturing its output, within the run's
// time bound; closing the job ends everything it started. The portable
// checks before it are in process.cc.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/command_line_win32.h"
#include "platform/os_error.h"
#include "platform/process.h"
#include "platform/process_native.h"
#include "platform/progress_reports.h"
#include "platform/running_children.h"
#include "platform/utf8_path.h"
#include "platform/windows_support.h"

namespace pfr {
namespace {

using Clock = std::chrono::steady_clock;

bool name_less(const std::wstring& a, const std::wstring& b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_LESS_THAN;
}

// The block that CreateProcessW takes with CREATE_UNICODE_ENVIRONMENT:
// NAME=value entries sorted by name as the system sorts them (upper-cased,
// ordinal), each ended by a NUL, the block by one more.
std::wstring environment_block(const Environment& env) {
  std::vector<std::pair<std::wstring, std::wstring>> entries;
  entries.reserve(env.entries().size());
  for (const auto& [name, value] : env.entries()) entries.emplace_back(wide_of(name), wide_of(value));
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return name_less(a.first, b.first); });
  std::wstring block;
  for (const auto& [name, value] : entries) {
    block += name;
    block += L'=';
    block += value;
    block += L'\0';
  }
  // An empty block still needs its two NULs.
  if (block.empty()) block += L'\0';
  block += L'\0';
  return block;
}

struct Pipe {
  UniqueHandle read_end;
  UniqueHandle write_end;
};

// Neither end is inheritable; the child's end is made so just before the
// start, and only the start's explicit handle list lets it through.
Pipe make_pipe() {
  SECURITY_ATTRIBUTES attributes{sizeof(attributes), nullptr, FALSE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!::CreatePipe(&read_end, &write_end, &attributes, 1 << 16)) throw SpawnError(os_error_text(last_os_error()));
  return Pipe{UniqueHandle(read_end), UniqueHandle(write_end)};
}

void make_inheritable(HANDLE handle) {
  if (!::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
    throw SpawnError(os_error_text(last_os_error()));
  }
}

// The attribute list naming the only handles a child may inherit. Without
// it, every inheritable handle of ours would reach the child, those that
// another thread is about to hand to its own child included.
class InheritedHandles {
 public:
  explicit InheritedHandles(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!::InitializeProcThreadAttributeList(list_, 1, 0, &size)) throw SpawnError(os_error_text(last_os_error()));
    if (!::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                     handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      const int err = last_os_error();
      ::DeleteProcThreadAttributeList(list_);
      throw SpawnError(os_error_text(err));
    }
  }
  InheritedHandles(const InheritedHandles&) = delete;
  InheritedHandles& operator=(const InheritedHandles&) = delete;
  ~InheritedHandles() { ::DeleteProcThreadAttributeList(list_); }

  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::vector<HANDLE> handles_;
  std::vector<char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// The system's text for a failed start. Some texts hold a "%1" for the
// file ("%1 is not a valid Win32 application."): it names the program.
std::string spawn_error_text(int code, const std::filesystem::path& program) {
  std::string text = os_error_text(code);
  if (const size_t at = text.find("%1"); at != std::string::npos) text.replace(at, 2, utf8_of(program));
  return text;
}

// A job object that kills every process in it when its last handle
// closes: whatever a child starts stays in its job, and goes with it.
// Neither breakaway limit is set, so a child asking to leave the job
// (CREATE_BREAKAWAY_FROM_JOB) is refused, and everything else it starts
// is in the job too.
UniqueHandle make_job() {
  UniqueHandle job(::CreateJobObjectW(nullptr, nullptr));
  if (!job.valid()) throw SpawnError(os_error_text(last_os_error()));
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits))) {
    throw SpawnError(os_error_text(last_os_error()));
  }
  return job;
}

// Why a run stops a process, as the exit code that each process it stops
// is given: whatever is in the child's job when the job is ended, or a
// child that never ran. No message shows it: by then the run has its
// answer (the child's own exit code once it has exited, else the exception
// that says why), but a debugger or a trace of the system sees which way
// a run was stopped.
enum class StopReason : UINT {
  kRunEnded = 1,     // the child exited and its outputs ended: what it left running goes
  kNeverRan = 2,     // it could not be put in its job or let go, so it never ran
  kTimeLimit = 3,    // Command::time_limit passed
  kOutputLimit = 4,  // a stream passed Command::output_limit
  kInterrupted = 5,  // this program is being interrupted (platform/interrupt.h)
  kAbandoned = 6,    // the run is left by an exception, the child still in it
};

// A started child in a job of its own, not waited for yet. While it runs
// it is on the record of running children, so that an interrupt kills its
// job. If it is abandoned (we are unwinding), the job is killed and the
// child waited for, so that nothing it started outlives the run.
class Child {
 public:
  Child(UniqueHandle job, UniqueHandle process) : job_(std::move(job)), process_(std::move(process)) {
    const HANDLE job_handle = job_.get();
    recorded_ = running_children::enter(
        this, [job_handle] { ::TerminateJobObject(job_handle, static_cast<UINT>(StopReason::kInterrupted)); });
    if (!recorded_) kill(StopReason::kInterrupted);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (!process_.valid()) return;
    kill(StopReason::kAbandoned);
    running_children::leave(this);
    ::WaitForSingleObject(process_.get(), INFINITE);
  }

  // False when an interrupt came before the child was recorded; it has
  // been killed then.
  bool recorded() const { return recorded_; }

  // Kills the child and everything in its job, for `why`.
  void kill(StopReason why) const { ::TerminateJobObject(job_.get(), static_cast<UINT>(why)); }

  // Waits until the child exits or `timeout` milliseconds pass (INFINITE:
  // no bound); true when it has exited.
  bool wait_for_exit(DWORD timeout) const {
    const DWORD got = ::WaitForSingleObject(process_.get(), timeout);
    if (got == WAIT_FAILED) throw SpawnError(os_error_text(last_os_error()));
    return got == WAIT_OBJECT_0;
  }

  // The exit code of the child, which has exited; it is forgotten here.
  ExitStatus status() {
    DWORD code = 0;
    if (!::GetExitCodeProcess(process_.get(), &code)) throw SpawnError(os_error_text(last_os_error()));
    running_children::leave(this);
    process_.reset();
    return ExitStatus::exited(code);
  }

 private:
  UniqueHandle job_;
  UniqueHandle process_;
  bool recorded_ = false;
};

// A child inherits our error mode: with these flags, a crash ends it at
// once instead of waiting on the system's error-reporting dialog, and a
// drive without a medium fails a call instead of asking the user. They
// are set on our own process for that reason, and stay set: each start
// sets them again, in case something else changed the mode meanwhile.
void turn_off_error_dialogs() {
  ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
}

// Started suspended, put in its job, then let go: it runs not a single
// instruction outside the job, and nor does anything it starts.
Child start(const Command& command, HANDLE in, HANDLE out, HANDLE err) {
  Launch launch = launch_of(command);
  UniqueHandle job = make_job();
  turn_off_error_dialogs();
  std::wstring env = environment_block(command.env);
  InheritedHandles inherited({in, out, err});
  STARTUPINFOEXW info{};
  info.StartupInfo.cb = sizeof(info);
  info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  info.StartupInfo.hStdInput = in;
  info.StartupInfo.hStdOutput = out;
  info.StartupInfo.hStdError = err;
  info.lpAttributeList = inherited.get();
  PROCESS_INFORMATION started{};
  // The program is named on its own too, so that no search (the current
  // directory, PATH, an added ".exe") takes place.
  if (!::CreateProcessW(launch.application.c_str(), launch.command_line.data(), nullptr, nullptr, TRUE,
                        CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW | CREATE_SUSPENDED,
                        env.data(), command.working_directory.empty() ? nullptr : command.working_directory.c_str(),
                        &info.StartupInfo, &started)) {
    throw SpawnError(spawn_error_text(last_os_error(), command.program));
  }
  UniqueHandle process(started.hProcess);
  const UniqueHandle thread(started.hThread);
  if (!::AssignProcessToJobObject(job.get(), process.get()) || ::ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
    const int error = last_os_error();
    ::TerminateProcess(process.get(), static_cast<UINT>(StopReason::kNeverRan));
    ::WaitForSingleObject(process.get(), INFINITE);
    throw SpawnError(os_error_text(error));
  }
  return Child(std::move(job), std::move(process));
}

// One output stream read to its end on a thread of its own.
struct Capture {
  std::string bytes;
  bool exceeded = false;
  bool ended = false;  // guarded by the pump's lock
};

// Reads until end of file or an error (what was read stays). One byte past
// `limit` stops the reading and kills the child's job, so that its other
// stream and its input come to an end too, whoever else held them.
void capture_stream(HANDLE pipe, Capture& capture, size_t limit, const Child& child) {
  std::vector<char> buffer(size_t{1} << 16);
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr)) return;
    if (n > limit - capture.bytes.size()) {
      capture.exceeded = true;
      child.kill(StopReason::kOutputLimit);
      return;
    }
    capture.bytes.append(buffer.data(), n);
  }
}

// How long to wait now: until `deadline`, or INFINITE.
DWORD wait_millis(std::optional<Clock::time_point> deadline) {
  if (!deadline) return INFINITE;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
  return static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INFINITE - 1));
}

// The sooner of two moments, either of which may be none.
std::optional<Clock::time_point> sooner(std::optional<Clock::time_point> a, std::optional<Clock::time_point> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

// Waits until the child exits or `deadline` passes; true when it has
// exited. A run that someone watches wakes when a report to `progress`
// is due, and only then.
bool wait_for_exit(const Child& child, std::optional<Clock::time_point> deadline, ProgressReports& progress) {
  for (;;) {
    const std::optional<Clock::time_point> due = progress.due();
    if (child.wait_for_exit(wait_millis(sooner(deadline, due)))) return true;
    if (!due || (deadline && Clock::now() >= *deadline)) return false;
    progress.waiting_for_exit();
  }
}

// Writes the input whole, or until the child stops reading (the pipe
// reports ERROR_NO_DATA, ERROR_BROKEN_PIPE or, once the child is gone,
// ERROR_INVALID_PARAMETER): any failure ends the write, and closing the
// pipe gives the child end of input.
void feed_stream(UniqueHandle pipe, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD n = 0;
    const DWORD wanted = static_cast<DWORD>(std::min(bytes.size(), size_t{1} << 16));
    if (!::WriteFile(pipe.get(), bytes.data(), wanted, &n, nullptr)) return;
    bytes.remove_prefix(n);
  }
}

// The three threads of a run: one feeds stdin, two drain stdout and
// stderr, all at once, so no order of the child's reads and writes can
// block it. Should we leave before they end (unwinding), the child is
// killed first so that every pipe comes to an end and the joins return.
class Pump {
 public:
  Pump(const Child& child, UniqueHandle in, UniqueHandle out, UniqueHandle err, const Command& command)
      : child_(child), out_(std::move(out)), err_(std::move(err)) {
    try {
      const size_t limit = command.output_limit;
      threads_.emplace_back(feed_stream, std::move(in), std::string_view(command.stdin_bytes));
      threads_.emplace_back([this, limit] { capture_to_end(out_.get(), stdout_, limit); });
      threads_.emplace_back([this, limit] { capture_to_end(err_.get(), stderr_, limit); });
    } catch (...) {
      child_.kill(StopReason::kAbandoned);
      throw;
    }
  }
  Pump(const Pump&) = delete;
  Pump& operator=(const Pump&) = delete;
  ~Pump() {
    if (!finished_) child_.kill(StopReason::kAbandoned);
  }

  // Waits until both outputs have ended, whoever held them, or `deadline`
  // passes; true when they have. The input need not be written whole: once
  // the child has exited, no one else is meant to read it. Wakes when a
  // report to `progress` is due, which is made without the lock.
  bool wait_for_outputs(std::optional<Clock::time_point> deadline, ProgressReports& progress) {
    std::unique_lock hold(lock_);
    const auto both_ended = [this] { return stdout_.ended && stderr_.ended; };
    for (;;) {
      const std::optional<Clock::time_point> wake = sooner(deadline, progress.due());
      if (!wake) {
        ended_.wait(hold, both_ended);
        return true;
      }
      if (ended_.wait_until(hold, *wake, both_ended)) return true;
      if (deadline && Clock::now() >= *deadline) return false;
      const bool stdout_open = !stdout_.ended, stderr_open = !stderr_.ended;
      hold.unlock();
      progress.waiting_for_outputs(stdout_open, stderr_open);
      hold.lock();
    }
  }

  // The outputs that have not ended yet, "stdout" before "stderr".
  std::vector<std::string> open_streams() {
    const std::lock_guard hold(lock_);
    std::vector<std::string> open;
    if (!stdout_.ended) open.push_back("stdout");
    if (!stderr_.ended) open.push_back("stderr");
    return open;
  }

  // Waits for the input to be written and both outputs to end. Once the
  // child's job has been killed, every writer is gone and they do.
  void finish() {
    for (std::jthread& thread : threads_) thread.join();
    finished_ = true;
  }

  // Throws OutputLimitExceeded when a stream passed the limit; otherwise
  // hands the captures over.
  void take(ProcessResult& result, size_t limit) {
    if (stdout_.exceeded) throw OutputLimitExceeded("stdout", limit);
    if (stderr_.exceeded) throw OutputLimitExceeded("stderr", limit);
    take_what_was_written(result);
  }

  void take_what_was_written(ProcessResult& result) {
    result.stdout_bytes = std::move(stdout_.bytes);
    result.stderr_bytes = std::move(stderr_.bytes);
  }

 private:
  void capture_to_end(HANDLE pipe, Capture& capture, size_t limit) {
    capture_stream(pipe, capture, limit, child_);
    const std::lock_guard hold(lock_);
    capture.ended = true;
    ended_.notify_all();
  }

  const Child& child_;
  UniqueHandle out_, err_;
  Capture stdout_, stderr_;
  std::mutex lock_;
  std::condition_variable ended_;
  bool finished_ = false;
  std::vector<std::jthread> threads_;  // last: joined before the rest goes
};

}  // namespace

bool stops_what_leaves_the_group() { return true; }

std::string why_escapes_go_unseen() { return ""; }

ProcessResult run_process_natively(const Command& command) {
  const Clock::time_point started = Clock::now();
  std::optional<Clock::time_point> deadline;
  if (command.time_limit.count() > 0) deadline = started + command.time_limit;
  Pipe in = make_pipe(), out = make_pipe(), err = make_pipe();
  make_inheritable(in.read_end.get());
  make_inheritable(out.write_end.get());
  make_inheritable(err.write_end.get());
  Child child = start(command, in.read_end.get(), out.write_end.get(), err.write_end.get());
  if (!child.recorded()) throw RunInterrupted();

  // The child holds its own copies now; ours must go, or no stream ends.
  in.read_end.reset();
  out.write_end.reset();
  err.write_end.reset();

  ProcessResult result;
  Pump pump(child, std::move(in.write_end), std::move(out.read_end), std::move(err.read_end), command);
  ProgressReports progress(command, started);
  // The run ends when the child has exited and its outputs have ended,
  // whoever held them; or at the deadline, with what was still pending.
  const bool exited = wait_for_exit(child, deadline, progress);
  const auto exited_after = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
  std::vector<std::string> open_streams;
  if (exited && !pump.wait_for_outputs(deadline, progress)) open_streams = pump.open_streams();
  // Whatever the child left running goes now, before anyone looks at what
  // it did; at the deadline, the child too.
  const bool in_time = exited && open_streams.empty();
  child.kill(in_time ? StopReason::kRunEnded : StopReason::kTimeLimit);
  pump.finish();
  if (running_children::stopping()) throw RunInterrupted();
  if (!in_time) {
    pump.take_what_was_written(result);
    if (!exited) throw TimeLimitExceeded(command.time_limit, std::move(result));
    throw TimeLimitExceeded(command.time_limit, std::move(result), exited_after, std::move(open_streams));
  }
  result.status = child.status();
  pump.take(result, command.output_limit);
  return result;
}

}  // namespace pfr
