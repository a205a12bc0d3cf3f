#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "testing/test_child_probes.h"

namespace pfr {
namespace {

// How many descriptors this process may have: every one is below this.
// A limit the system does not state is taken to be the old default.
long descriptor_range() {
  const long range = ::sysconf(_SC_OPEN_MAX);
  return range > 0 ? range : 1024;
}

}  // namespace

std::optional<std::string> open_descriptor_list() {
  // poll() answers for a whole batch of descriptors in one call (POLLNVAL:
  // not open), where fcntl(F_GETFD) takes one call each: a range of a
  // million, common in containers, is then read in milliseconds.
  constexpr long kBatch = 1024;
  std::string list;
  const long range = descriptor_range();
  std::vector<pollfd> batch;
  for (long first = 0; first < range; first += kBatch) {
    batch.clear();
    for (long fd = first; fd < std::min(range, first + kBatch); ++fd) batch.push_back({static_cast<int>(fd), 0, 0});
    if (::poll(batch.data(), static_cast<nfds_t>(batch.size()), 0) < 0) return std::nullopt;
    for (const pollfd& entry : batch) {
      if ((entry.revents & POLLNVAL) == 0) list += std::to_string(entry.fd) + '\0';
    }
  }
  return list;
}

std::optional<std::string> signal_state() {
  sigset_t blocked;
  sigemptyset(&blocked);
  ::pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
  std::string blocked_list = "blocked:";
  std::string ignored_list = "ignored:";
  // A sigset_t has room for every signal number the system has. The calls
  // refuse numbers that are none, or that the C library keeps.
  constexpr int kRoom = static_cast<int>(sizeof(sigset_t) * 8);
  for (int signal = 1; signal < kRoom; ++signal) {
    struct sigaction action {};
    if (::sigaction(signal, nullptr, &action) != 0) continue;
    if (sigismember(&blocked, signal) == 1) blocked_list += " " + std::to_string(signal);
    if (action.sa_handler == SIG_IGN) ignored_list += " " + std::to_string(signal);
  }
  return blocked_list + "\n" + ignored_list + "\n";
}

}  // namespace pfr
