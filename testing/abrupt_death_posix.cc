#include "testing/abrupt_death.h"

#include <signal.h>
#include <unistd.h>

namespace pfr {

ExitStatus abrupt_death_status() { return ExitStatus::signaled(SIGKILL); }

[[noreturn]] void die_abruptly() {
  ::kill(::getpid(), SIGKILL);
  // SIGKILL cannot be caught or ignored; should it still be delivered late,
  // nothing of ours runs meanwhile.
  for (;;) ::pause();
}

}  // namespace pfr
