// Interrupting the suite while a hook runs: Ctrl-C in a terminal (SIGINT to
// the suite's process group), a CI runner cancelling its job (SIGTERM to
// the suite alone), a closed terminal (SIGHUP). The suite must stop the
// hook with everything it started, remove the case's home, report the case
// as stopped by the interrupt, run no further case, and end by that very
// signal, within two seconds.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "platform/process.h"
#include "platform/signal_name.h"
#include "platform/utf8_path.h"
#include "testing/escapes.h"
#include "testing/suite_run.h"
#include "zoo/zoo_common.h"

namespace zoo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A vyrn that never ends and leaves a grandchild that never ends either,
// and, with ZOO_DAEMON set, a daemon that has left its process group. It
// counts its starts, and notes its grandchild, its daemon, itself and its
// parent (the suite), the last note once all are running.
constexpr const char* kHangingVyrn = R"(#!/bin/sh
echo start >> "$ZOO_MARKS/starts"
sleep 1000 &
echo $! > "$ZOO_MARKS/grandchild"
if [ -n "$ZOO_DAEMON" ]; then
  setsid sh -c 'echo $$ > "$ZOO_MARKS/daemon"; exec sleep 1000' </dev/null >/dev/null 2>&1 &
  while [ ! -s "$ZOO_MARKS/daemon" ]; do sleep 0.01; done
fi
echo $$ > "$ZOO_MARKS/vyrn"
echo $PPID > "$ZOO_MARKS/suite.tmp" && mv "$ZOO_MARKS/suite.tmp" "$ZOO_MARKS/suite"
wait
)";

pid_t read_pid(const fs::path& file) {
  std::ifstream in(file);
  pid_t pid = -1;
  in >> pid;
  return pid;
}

// True once `pid` has ended: gone, or a zombie that its new parent has not
// reaped yet (ours, when it was handed to us, is reaped here).
bool has_ended(pid_t pid) {
  int status;
  ::waitpid(pid, &status, WNOHANG);
  if (::kill(pid, 0) != 0) return errno == ESRCH;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pid_field, name, state;
  return stat >> pid_field >> name >> state && state == "Z";
}

struct InterruptRow {
  const char* name;
  int signal;
  bool to_group;  // the suite's whole process group, as a terminal does
  // The interrupt's thread held back until the next case, or the end of
  // the run, waits for it: what a loaded machine does now and then, and
  // what the suite's build for these rows does every time.
  bool held = false;
  // The interrupted case run alone: the end of the run, not a next case,
  // comes after it.
  bool alone = false;
};

size_t count_of(const std::string& text, const std::string& piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

void PrintTo(const InterruptRow& row, std::ostream* out) { *out << row.name; }

// The suite built to hold the interrupt's thread back, named by CMake.
const fs::path kSuiteHoldingInterruptsPath = ZOO_SUITE_HOLDING_INTERRUPTS_PATH;

// The filter of the row's run: the first case alone, or every case.
std::string cases_run(const InterruptRow& row) { return row.alone ? "primer_first_run." + kFirstInstall : ""; }

class InterruptedSuite : public testing::TestWithParam<InterruptRow> {};

TEST_P(InterruptedSuite, StopsTheHookCleansUpAndDiesByTheSignal) {
  const InterruptRow& row = GetParam();
  const Sandbox sandbox;
  const fs::path marks = sandbox.root() / "marks";
  fs::create_directory(marks);
  const fs::path vyrn = put_script(sandbox, "hanging-vyrn", kHangingVyrn);

  pfr::Environment env;
  env.set("BIN_EXE_vyrn", pfr::utf8_of(vyrn));
  env.set("ZOO_MARKS", pfr::utf8_of(marks));
  env.set("PATH", "/usr/bin:/bin");
  // Where a daemon would escape the suite, none is started.
  const bool daemon = pfr::kBuildStopsEscapes && pfr::stops_what_leaves_the_group();
  if (daemon) env.set("ZOO_DAEMON", "1");
  // No bound: only the interrupt can end the hook.
  env.set("PRIMER_FIRST_RUN_HOOK_TIMEOUT", "0");
  const fs::path program = row.held ? kSuiteHoldingInterruptsPath : kSuitePath;
  std::future<SuiteRun> suite =
      std::async(std::launch::async, [&] { return run_suite(sandbox, program, env, {cases_run(row)}); });

  const Clock::time_point give_up = Clock::now() + std::chrono::seconds(60);
  while (!fs::exists(marks / "suite") && Clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const pid_t suite_pid = read_pid(marks / "suite");
  ASSERT_GT(suite_pid, 1) << "the hook never ran";
  const Clock::time_point sent = Clock::now();
  ASSERT_EQ(::kill(row.to_group ? -suite_pid : suite_pid, row.signal), 0);
  const SuiteRun run = suite.get();
  const auto took = Clock::now() - sent;

  EXPECT_EQ(run.status.debug(), pfr::ExitStatus::signaled(row.signal).debug()) << run.console;
  EXPECT_LT(took, std::chrono::seconds(2));
  // Only a run that came to its end writes its report: the one whose last
  // case was interrupted, before it waits to be ended.
  EXPECT_EQ(run.report.has_value(), row.alone) << run.console;
  // One case ran vyrn and was stopped; no other got as far (GoogleTest
  // may have announced the next one, which then waited for the lock).
  std::ifstream starts(marks / "starts");
  std::string line;
  int count = 0;
  while (std::getline(starts, line)) ++count;
  EXPECT_EQ(count, 1) << run.console;
  EXPECT_NE(run.console.find(": interrupted by " + pfr::signal_name(row.signal) +
                             ": the running case was stopped and cleaned up, no further case runs\n"),
            std::string::npos)
      << run.console;
  // The case stopped by the interrupt says so; it never reads as a vyrn
  // that failed on its own, killed as it was.
  EXPECT_EQ(run.console.find("exit non-zero"), std::string::npos) << run.console;
  // Held, the interrupted case is reported before the suite ends, and no
  // case after it is.
  if (row.held) {
    EXPECT_EQ(count_of(run.console, "vyrn hook-check was stopped: the suite is being interrupted"), 1u)
        << run.console;
  }
  EXPECT_EQ(sandbox.leftovers(), std::vector<std::string>{}) << "left in the suite's TMPDIR";
  for (const char* name : {"vyrn", "grandchild", "daemon"}) {
    if (name == std::string("daemon") && !daemon) continue;
    const pid_t pid = read_pid(marks / name);
    EXPECT_TRUE(has_ended(pid)) << name << " " << pid << " is still running";
  }
  // Had the suite left the daemon running, it would have come to us, and
  // our runner would have stopped it.
  EXPECT_EQ(run.left_running, 0u) << "processes outlived the suite";
}

INSTANTIATE_TEST_SUITE_P(zoo_interrupt, InterruptedSuite,
                         testing::Values(InterruptRow{"sigint_to_the_group", SIGINT, true},
                                         InterruptRow{"sigterm_to_the_suite", SIGTERM, false},
                                         InterruptRow{"sighup_to_the_suite", SIGHUP, false},
                                         InterruptRow{"held_until_the_next_case_waits", SIGTERM, false, true},
                                         InterruptRow{"held_until_the_run_ends", SIGTERM, false, true, true}),
                         [](const testing::TestParamInfo<InterruptRow>& row) { return row.param.name; });

// A vyrn that notes the suite, then waits until the test has sent its
// signal; every later run finds it sent and ends at once.
constexpr const char* kWaitingVyrn = R"(#!/bin/sh
if [ ! -e "$ZOO_MARKS/sent" ]; then
  echo $PPID > "$ZOO_MARKS/suite.tmp" && mv "$ZOO_MARKS/suite.tmp" "$ZOO_MARKS/suite"
  while [ ! -e "$ZOO_MARKS/sent" ]; do sleep 0.01; done
fi
exit 0
)";

// Started with SIGHUP ignored, as nohup starts it, the suite stays deaf to
// it: a SIGHUP while a case runs stops nothing, and the run ends as ever.
TEST(zoo_interrupt_ignored, SighupIgnoredAtTheStartStaysIgnored) {
  const Sandbox sandbox;
  const fs::path marks = sandbox.root() / "marks";
  fs::create_directory(marks);
  const fs::path vyrn = put_script(sandbox, "waiting-vyrn", kWaitingVyrn);
  const fs::path nohup = put_script(sandbox, "nohup-suite", "#!/bin/sh\ntrap '' HUP\nexec \"$ZOO_SUITE\" \"$@\"\n");
  pfr::Environment env;
  env.set("BIN_EXE_vyrn", pfr::utf8_of(vyrn));
  env.set("ZOO_MARKS", pfr::utf8_of(marks));
  env.set("ZOO_SUITE", pfr::utf8_of(kSuitePath));
  env.set("PATH", "/usr/bin:/bin");
  std::future<SuiteRun> suite = std::async(std::launch::async, [&] { return run_suite(sandbox, nohup, env); });

  const Clock::time_point give_up = Clock::now() + std::chrono::seconds(60);
  while (!fs::exists(marks / "suite") && Clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const pid_t suite_pid = read_pid(marks / "suite");
  ASSERT_GT(suite_pid, 1) << "the hook never ran";
  ASSERT_EQ(::kill(suite_pid, SIGHUP), 0);
  // Time for the signal to arrive before the run goes on.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::ofstream(marks / "sent") << "sent";
  const SuiteRun run = suite.get();

  EXPECT_EQ(run.status.debug(), pfr::ExitStatus::exited(101).debug()) << run.console;
  ASSERT_TRUE(run.report.has_value()) << run.console;
  EXPECT_EQ(run.report->cases, kAllCases);
  EXPECT_EQ(run.console.find("interrupted by"), std::string::npos) << run.console;
}

}  // namespace
}  // namespace zoo
