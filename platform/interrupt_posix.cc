// take_interrupts on POSIX: SIGINT, SIGTERM and SIGHUP, each unless ignored
// when we start, are blocked in every thread and taken by sigwait on a
// thread of their own, so that what runs
// then is ordinary code, free to lock and allocate.
#include "platform/interrupt.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

#include "platform/os_error.h"
#include "platform/running_children.h"
#include "platform/signal_name.h"

namespace pfr {
namespace {

bool ignored(int signal) {
  struct sigaction current {};
  return ::sigaction(signal, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
         current.sa_handler == SIG_IGN;
}

// The interrupts that this process takes: those not ignored from the start.
sigset_t interrupt_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    if (!ignored(signal)) sigaddset(&signals, signal);
  }
  return signals;
}

// Ends the process by `signal` with its default action, on this thread,
// where it is blocked until the last step.
[[noreturn]] void end_by(int signal) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  ::sigaction(signal, &default_action, nullptr);
  ::pthread_kill(::pthread_self(), signal);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  // Not reached: the signal's default action ends the process.
  ::_exit(128 + signal);
}

}  // namespace

void take_interrupts(std::function<void(const std::string& interrupt)> before_exit) {
  // A signal that whoever started us ignores (nohup, a background job of a
  // shell) stays ignored: it is neither blocked nor waited for. Blocked, it
  // would become pending all the same (Linux keeps a blocked signal even
  // while it is ignored), and sigwait would take it.
  const sigset_t signals = interrupt_signals();
  if (const int rc = ::pthread_sigmask(SIG_BLOCK, &signals, nullptr); rc != 0) {
    throw std::runtime_error("cannot block the interrupt signals: " + os_error_text(rc));
  }
  std::thread([signals, before_exit = std::move(before_exit)] {
    int signal = 0;
    while (::sigwait(&signals, &signal) != 0) {
    }
    running_children::stop_all();
    before_exit(signal_name(signal));
    end_by(signal);
  }).detach();
}

}  // namespace pfr
