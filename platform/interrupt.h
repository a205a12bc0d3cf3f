// Interrupts of this program (Ctrl-C, a terminal closing, a kill from
// whoever started us): taken on one thread of our own, where they stop
// every child that run_process is running and then end this process as
// interrupted, so that whoever started us sees the real cause.
//
// Thread-safety: take_interrupts is called once, before any other thread
// starts (see below); interrupt_taken may be called from any thread.
#ifndef PFR_PLATFORM_INTERRUPT_H_
#define PFR_PLATFORM_INTERRUPT_H_

#include <functional>
#include <string>

namespace pfr {

// Takes interrupts on one thread of its own from now on: SIGINT, SIGTERM
// and SIGHUP on POSIX, taken by sigwait (never in an asynchronous
// handler), each but one that is ignored when this is called (as nohup
// ignores SIGHUP), which stays ignored; Ctrl-C, Ctrl-Break and the console's close on Windows. When
// one comes, every child that run_process is running is killed with its
// group or job, no new one starts, and `before_exit` runs on that thread,
// given the interrupt's name ("SIGINT", "Ctrl-C", ...); it may wait, e.g.
// for a lock that the interrupted work releases last.
// When it returns, this process ends as interrupted: on POSIX by the same
// signal with its default action, so that whoever started us sees the real
// cause; on Windows with STATUS_CONTROL_C_EXIT.
//
// Call it once, first thing in main, before any other thread starts: on
// POSIX it blocks those signals in the calling thread, so that every
// thread started after it inherits the block and only the watcher takes
// them. Children start with an empty mask all the same.
void take_interrupts(std::function<void(const std::string& interrupt)> before_exit);

// True once an interrupt has been taken: this process is on its way out,
// and no child starts any more.
bool interrupt_taken();

}  // namespace pfr

#endif  // PFR_PLATFORM_INTERRUPT_H_
