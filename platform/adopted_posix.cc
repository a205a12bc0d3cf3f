#include "platform/adopted_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#if PFR_HAVE_PR_SET_CHILD_SUBREAPER
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/unique_fd.h"

namespace pfr {
namespace {

#if PFR_HAVE_PR_SET_CHILD_SUBREAPER && PFR_HAVE_PROC_CHILDREN
constexpr bool kCanFindAdopted = true;
#else
constexpr bool kCanFindAdopted = false;
#endif

struct OwnChildren {
  // Shared while a child is being started, exclusive while a search runs.
  std::shared_mutex starting;
  std::mutex lock;
  std::vector<pid_t> pids;

  bool holds(pid_t pid) {
    const std::lock_guard hold(lock);
    return std::find(pids.begin(), pids.end(), pid) != pids.end();
  }
};

OwnChildren& own_children() {
  static OwnChildren instance;
  return instance;
}

bool subreaper() {
#if PFR_HAVE_PR_SET_CHILD_SUBREAPER
  static const bool adopted = ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
  return adopted;
#else
  return false;
#endif
}

// The whole of a small file under /proc; none when it cannot be read.
std::optional<std::string> read_proc_file(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got > 0) {
      text.append(buffer, static_cast<size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      return got == 0 ? std::optional(text) : std::nullopt;
    }
  }
}

// The numeric entries of directory `path`.
std::vector<std::string> numeric_entries(const char* path) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(path);
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

// Adds the numbers of `text`, separated by spaces, to `pids`.
void add_numbers(const std::string& text, std::vector<pid_t>& pids) {
  size_t at = 0;
  while ((at = text.find_first_of("0123456789", at)) != std::string::npos) {
    const size_t end = std::min(text.find_first_not_of("0123456789", at), text.size());
    pids.push_back(static_cast<pid_t>(std::stol(text.substr(at, end - at))));
    at = end;
  }
}

// The parent of process `pid`, from /proc/<pid>/stat, where it follows the
// command's name in parentheses (which may itself hold any byte) and the
// state: "123 (name) S 1 ...".
std::optional<pid_t> parent_of(const std::string& pid) {
  const std::optional<std::string> stat = read_proc_file("/proc/" + pid + "/stat");
  if (!stat) return std::nullopt;
  const size_t name_end = stat->rfind(')');
  if (name_end == std::string::npos || name_end + 4 >= stat->size()) return std::nullopt;
  const size_t parent_start = name_end + 4;
  const size_t parent_end = stat->find(' ', parent_start);
  if (parent_end == std::string::npos) return std::nullopt;
  return static_cast<pid_t>(std::stol(stat->substr(parent_start, parent_end - parent_start)));
}

// Every child of this process, of any of its threads: from each thread's
// list of children where the kernel keeps one, else by asking every process
// for its parent.
std::vector<pid_t> our_children() {
  std::vector<pid_t> pids;
  bool listed = false;
  for (const std::string& thread : numeric_entries("/proc/self/task")) {
    if (std::optional<std::string> children = read_proc_file("/proc/self/task/" + thread + "/children")) {
      listed = true;
      add_numbers(*children, pids);
    }
  }
  if (listed) return pids;
  const pid_t self = ::getpid();
  for (const std::string& pid : numeric_entries("/proc")) {
    if (parent_of(pid) == self) pids.push_back(static_cast<pid_t>(std::stol(pid)));
  }
  return pids;
}

// Our children that are neither on the record nor in the group of a child
// on the record (see the header).
std::vector<pid_t> adopted_children() {
  OwnChildren& own = own_children();
  std::vector<pid_t> adopted;
  for (const pid_t pid : our_children()) {
    if (own.holds(pid)) continue;
    const pid_t group = ::getpgid(pid);
    if (group < 0 && errno == ESRCH) continue;
    if (own.holds(group)) continue;
    adopted.push_back(pid);
  }
  return adopted;
}

bool has_exited(pid_t pid) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0 && errno == EINTR) {
  }
  return info.si_pid == pid;
}

// Reaps `pid`, killed, waiting for it at most until `until`.
void reap_by(pid_t pid, std::chrono::steady_clock::time_point until) {
  auto pause = std::chrono::microseconds(50);
  for (;;) {
    int status;
    const pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got != 0 && !(got < 0 && errno == EINTR)) return;
    if (std::chrono::steady_clock::now() >= until) return;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(20'000));
  }
}

// True unless this process has no child at all: a search finds nothing
// then, and this one call is all it costs.
bool have_any_child() {
  siginfo_t info{};
  int rc;
  while ((rc = ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT)) < 0 && errno == EINTR) {
  }
  return !(rc < 0 && errno == ECHILD);
}

}  // namespace

ChildStart::ChildStart() : hold_(own_children().starting) {}

void ChildStart::keep(pid_t pid) {
  OwnChildren& own = own_children();
  const std::lock_guard hold(own.lock);
  own.pids.push_back(pid);
}

void forget_child(pid_t pid) {
  OwnChildren& own = own_children();
  const std::lock_guard hold(own.lock);
  const auto found = std::find(own.pids.begin(), own.pids.end(), pid);
  if (found != own.pids.end()) own.pids.erase(found);
}

void adopt_orphans() { (void)subreaper(); }

// True where /proc shows this process's threads, whose lists of children
// (or every process's parent) the search reads: a sandbox or a container
// may hide it.
bool proc_shown() {
  static const bool shown = !numeric_entries("/proc/self/task").empty();
  return shown;
}

bool adopted_children_found() { return kCanFindAdopted && subreaper() && proc_shown(); }

bool adopted_children_hidden() { return kCanFindAdopted && subreaper() && !proc_shown(); }

// How long stop_adopted_children waits for what it killed to die and be
// reaped. Killed processes die at once; only one stuck in the kernel could
// take longer, and it is not waited for beyond this. (The runner's grace
// after a kill, kAfterKillGrace in process_posix.cc, is its own bound, on
// reading the pipes.)
constexpr std::chrono::milliseconds kAdoptedDeathWait{500};

size_t stop_adopted_children() {
  if (!adopted_children_found() || !have_any_child()) return 0;
  const auto until = std::chrono::steady_clock::now() + kAdoptedDeathWait;
  const std::unique_lock search(own_children().starting);
  size_t stopped = 0;
  for (;;) {
    const std::vector<pid_t> adopted = adopted_children();
    if (adopted.empty()) return stopped;
    for (const pid_t pid : adopted) {
      if (has_exited(pid)) continue;
      ::kill(pid, SIGKILL);
      ++stopped;
    }
    // What each started becomes ours as it dies, and is found next time.
    for (const pid_t pid : adopted) reap_by(pid, until);
    if (std::chrono::steady_clock::now() >= until) return stopped;
  }
}

}  // namespace pfr
