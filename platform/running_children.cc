#include "platform/running_children.h"

#include <atomic>
#include <map>
#include <mutex>

#include "platform/interrupt.h"

namespace pfr::running_children {
namespace {

struct Record {
  std::mutex lock;
  std::map<const void*, std::function<void()>> kills;
  std::atomic<bool> stopping{false};
};

Record& record() {
  static Record instance;
  return instance;
}

}  // namespace

bool enter(const void* key, std::function<void()> kill) {
  Record& r = record();
  const std::lock_guard hold(r.lock);
  if (r.stopping.load()) return false;
  r.kills.emplace(key, std::move(kill));
  return true;
}

void leave(const void* key) {
  Record& r = record();
  const std::lock_guard hold(r.lock);
  r.kills.erase(key);
}

void stop_all() {
  Record& r = record();
  const std::lock_guard hold(r.lock);
  r.stopping.store(true);
  for (const auto& [key, kill] : r.kills) kill();
}

bool stopping() { return record().stopping.load(); }

}  // namespace pfr::running_children

namespace pfr {

// An interrupt is taken exactly when it has stopped the running children
// (interrupt_posix.cc, interrupt_win32.cc): the record knows it on every
// platform.
bool interrupt_taken() { return running_children::stopping(); }

}  // namespace pfr
