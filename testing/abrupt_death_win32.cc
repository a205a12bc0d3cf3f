#include <windows.h>

#include <cstdint>

#include "testing/abrupt_death.h"

namespace pfr {
namespace {

// The exit code of a process that died by die_abruptly(): what the C
// runtime's fail-fast (abort, a detected overrun) leaves, so a report of
// it reads like any other crash.
constexpr uint32_t kAbruptDeathCode = 0xC0000409;

}  // namespace

ExitStatus abrupt_death_status() { return ExitStatus::exited(kAbruptDeathCode); }

[[noreturn]] void die_abruptly() {
  ::TerminateProcess(::GetCurrentProcess(), kAbruptDeathCode);
  // Terminating ourselves does not return; should it, nothing of ours runs.
  for (;;) ::Sleep(INFINITE);
}

}  // namespace pfr
