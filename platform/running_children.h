// The children that run_process is running at this moment, each with the
// way to kill it together with everything it started: what an interrupt
// stops. One record for the whole process; platform-internal.
//
// Thread-safety: every function may be called from any thread. A kill
// runs under the record's lock, so once `leave` has returned, the child's
// kill is never called again: a POSIX caller leaves before it reaps, and
// no group id that the system may have reused is ever signalled.
#ifndef PFR_PLATFORM_RUNNING_CHILDREN_H_
#define PFR_PLATFORM_RUNNING_CHILDREN_H_

#include <functional>

namespace pfr::running_children {

// Records a child that has just been started, under `key` (unique while it
// runs). False when an interrupt has come: nothing is recorded, and the
// caller kills the child itself.
bool enter(const void* key, std::function<void()> kill);

// Forgets the child recorded under `key`; nothing when there is none.
void leave(const void* key);

// From now on enter() refuses; kills every child recorded.
void stop_all();

// True once stop_all() has been called.
bool stopping();

}  // namespace pfr::running_children

#endif  // PFR_PLATFORM_RUNNING_CHILDREN_H_
