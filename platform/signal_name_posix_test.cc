// signal_name on POSIX, where the plain-POSIX build names signals from a
// table of its own: both builds must name them alike.
#include "platform/signal_name.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <utility>

#include "platform/process.h"

namespace pfr {
namespace {

TEST(SignalNameTest, NamesEveryStandardSignalAndNoOther) {
  // Each signal is given by the system's own constant, since some numbers differ between POSIX
  // systems. The last three rows are numbers that name no signal: zero, one far above the range
  // and a negative one must all give an empty string.
  const std::pair<int, std::string> rows[] = {
      {SIGHUP, "SIGHUP"},   {SIGINT, "SIGINT"},   {SIGQUIT, "SIGQUIT"},     {SIGILL, "SIGILL"},
      {SIGTRAP, "SIGTRAP"}, {SIGABRT, "SIGABRT"}, {SIGBUS, "SIGBUS"},       {SIGFPE, "SIGFPE"},
      {SIGKILL, "SIGKILL"}, {SIGUSR1, "SIGUSR1"}, {SIGSEGV, "SIGSEGV"},     {SIGUSR2, "SIGUSR2"},
      {SIGPIPE, "SIGPIPE"}, {SIGALRM, "SIGALRM"}, {SIGTERM, "SIGTERM"},     {SIGCHLD, "SIGCHLD"},
      {SIGCONT, "SIGCONT"}, {SIGSTOP, "SIGSTOP"}, {SIGTSTP, "SIGTSTP"},     {SIGTTIN, "SIGTTIN"},
      {SIGTTOU, "SIGTTOU"}, {SIGURG, "SIGURG"},   {SIGXCPU, "SIGXCPU"},     {SIGXFSZ, "SIGXFSZ"},
      {SIGPROF, "SIGPROF"}, {SIGSYS, "SIGSYS"},   {SIGVTALRM, "SIGVTALRM"}, {SIGWINCH, "SIGWINCH"},
      {0, ""},              {1000, ""},           {-1, ""},
  };
  for (const auto& [signal, name] : rows) EXPECT_EQ(signal_name(signal), name) << signal;
  // The text spells out 15, the number SIGTERM has on POSIX systems.
  EXPECT_EQ(ExitStatus::signaled(SIGTERM).debug(), "ExitStatus(signal 15 (SIGTERM))");
  // signal_name gives an empty string for 1000, and debug() must show "unknown signal" in its
  // place.
  EXPECT_EQ(ExitStatus::signaled(1000).debug(), "ExitStatus(signal 1000 (unknown signal))");
}

}  // namespace
}  // namespace pfr
