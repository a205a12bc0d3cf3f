// What a run leaves behind outside its process group, on POSIX:
// platform-internal, for run_process and the other starters of children.
//
// Where the system lets us be the subreaper of our descendants (Linux), a
// process that a run started and that left the run's process group (setsid,
// setpgid, a double fork) comes back to us as our child once its parent
// has gone. stop_adopted_children() finds such children and kills and
// reaps them, so that they do not outlive the run that started them. That
// holds for one in our own process group too, although a run's processes,
// in a session of their own, cannot join it.
//
// Telling them apart from children of ours of other kinds: every child
// that this process starts, through the platform layer or in a test, is on
// the record of own children from before it runs until it and everything
// in its group have been reaped (hold a ChildStart across the start, and
// forget_child afterwards). So an adopted child is one of ours that is not
// on the record and not in the group of a child on the record: that group
// belongs to a run still in progress, which kills it itself. Whatever
// group else it is in, our own included, it is stopped; so is a child that
// this process inherited across an exec, which no run of ours started. The record is held
// still while the search decides and kills, so a child being started
// meanwhile is never taken for adopted, and an adopted child is reaped by
// the search alone, so its id cannot be reused before it is killed.
//
// When runs overlap (run_process on several threads), a process that left
// the group of one may be stopped at the end of another.
//
// Thread-safety: every function may be called from any thread.
#ifndef PFR_PLATFORM_ADOPTED_POSIX_H_
#define PFR_PLATFORM_ADOPTED_POSIX_H_

#include <sys/types.h>

#include <cstddef>
#include <shared_mutex>

namespace pfr {

// Held across the start of a child: until keep() has put it on the record,
// no search for adopted children runs.
class ChildStart {
 public:
  ChildStart();
  ChildStart(const ChildStart&) = delete;
  ChildStart& operator=(const ChildStart&) = delete;

  // Puts `pid`, just started, on the record of own children.
  void keep(pid_t pid);

 private:
  std::shared_lock<std::shared_mutex> hold_;
};

// Takes `pid` off the record, once it and its group have been reaped.
void forget_child(pid_t pid);

// Makes this process the subreaper of its descendants where the system
// offers it; nothing elsewhere. Idempotent.
void adopt_orphans();

// True where this process is the subreaper of its descendants and can find
// its children, so that stop_adopted_children() finds what left a group.
bool adopted_children_found();

// True where this build and this process could find them, but the system
// hides /proc, where they are found.
bool adopted_children_hidden();

// Kills every adopted child (see above), waits briefly for each to die and
// reaps it, then looks again for what those had started, until none is
// left. Returns how many were still running when found (those that had
// already exited are reaped and not counted). Costs one system call when
// we have no child at all. 0 where adopted_children_found() is false.
size_t stop_adopted_children();

}  // namespace pfr

#endif  // PFR_PLATFORM_ADOPTED_POSIX_H_
