// A child for the tests of run_process: it does one thing that a test can
// check from outside, chosen by its first argument. Portable on purpose,
// so that one test states one promise for every platform.
//
//   hook-check              writes "args=" and its arguments, a line feed, its
//                           stdin, a line feed, then NAME=value lines: what a
//                           hook sees of its launch; then, when
//                           TEST_CHILD_THEN_SLEEP is set, sleeps ten minutes;
//                           when TEST_CHILD_LEAVE_SLEEPER names a file, first
//                           leaves a sleeper behind as `escape new-session
//                           sleeper FILE` does, its line first; when
//                           TEST_CHILD_WRITE_HERE names a file, first writes
//                           it, relative to its working directory
//   argv                    writes each argument, argv[0] included, ended by NUL
//   env                     writes each NAME=value of its environment, ended by NUL
//   cwd                     writes the path of its working directory (UTF-8)
//   exit CODE               exits with CODE (decimal, up to 32 bits)
//   sleep MILLIS            sleeps, then exits 0
//   echo                    copies stdin to stdout, "oops\n" to stderr, exits 3
//   stderr-then-stdin N     writes N bytes to stderr before reading stdin,
//                           then writes stdin back to stdout
//   ignore-stdin            writes "done\n" without reading stdin
//   flood STREAM N          writes N bytes to stdout or stderr, then sleeps for
//                           ten minutes: only a kill ends it early
//   linger HOW FILE [N]     starts `test_child tick FILE` in the background,
//                           holding our streams (HOW = holding), our stdout
//                           alone (holding-stdout), our stderr alone
//                           (holding-stderr), or none (detached), then
//                           waits until FILE has its first byte, writes N
//                           bytes (default 0) to stdout and exits 0
//   tick FILE               appends a byte to FILE every 5 ms, for ever
//   escape HOW WHAT FILE    starts `test_child WHAT FILE` (tick, sleeper,
//                           stubborn or quitter) as a daemon does, holding
//                           none of our streams: HOW = new-session,
//                           double-fork or parents-group (see test_spawn.h);
//                           waits until FILE has its first byte (and, for a
//                           quitter, started by new-session, until it has
//                           ended, unreaped), writes "outside" or "inside"
//                           (where it runs), or "refused" when the system
//                           refused to let it join the group, and a line
//                           feed, then exits 0
//   sleeper FILE            writes "asleep" to FILE, then sleeps ten minutes
//   stubborn FILE           the same, ignoring SIGTERM
//   quitter FILE            writes "done" to FILE and exits 0
//   late MILLIS N           starts `test_child write-later MILLIS N` in the
//                           background, holding our streams, and exits 0
//   write-later MILLIS N    sleeps, writes N bytes to stdout and "late\n" to
//                           stderr, then exits 0
//   fds                     writes the number of each descriptor it holds, ended
//                           by NUL (POSIX)
//   signals                 writes the signals it was started with blocked and
//                           ignored (POSIX; see test_child_probes.h)
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/environment.h"
#include "platform/fd_io.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/self_path.h"
#include "platform/utf8_path.h"
#include "testing/test_child_probes.h"
#include "testing/test_spawn.h"

namespace {

void sleep_millis(unsigned long millis) { std::this_thread::sleep_for(std::chrono::milliseconds(millis)); }

bool ticked(const std::filesystem::path& file) {
  std::error_code ignored;
  return std::filesystem::file_size(file, ignored) > 0 && !ignored;
}

// The streams that `linger` shares with its grandchild, by HOW.
pfr::SharedStreams shared_streams(const std::string& how) {
  if (how == "holding") return pfr::SharedStreams::kAll;
  if (how == "holding-stdout") return pfr::SharedStreams::kStdoutOnly;
  if (how == "holding-stderr") return pfr::SharedStreams::kStderrOnly;
  return pfr::SharedStreams::kNone;
}

// Starts `test_child WHAT FILE` as a daemon would (see test_spawn.h), and
// returns once it is at work (FILE has its first byte), saying where it
// runs: "outside\n" or "inside\n" on stdout. False when it never ran.
bool escape(pfr::Escape how, const std::string& what, const std::string& file) {
  const pfr::Escaped where = pfr::start_escaped(pfr::current_executable_path(), {what, file}, how);
  if (where == pfr::Escaped::kNotStarted) return false;
  if (where == pfr::Escaped::kRefused) return pfr::write_all(pfr::kStdoutFd, "refused\n") == 0;
  for (int i = 0; i < 2000 && !ticked(pfr::path_of_utf8(file)); ++i) sleep_millis(5);
  if (what == "quitter" && !pfr::wait_for_a_child_to_end_unreaped()) return false;
  return ticked(pfr::path_of_utf8(file)) &&
         pfr::write_all(pfr::kStdoutFd, where == pfr::Escaped::kOutside ? "outside\n" : "inside\n") == 0;
}

// Writes what a probe found, or says that this system has no such thing.
int report(const std::string& mode, const std::optional<std::string>& found) {
  if (!found) {
    pfr::write_all(pfr::kStderrFd, "test_child: no '" + mode + "' on this system\n");
    return 2;
  }
  return pfr::write_all(pfr::kStdoutFd, *found) == 0 ? 0 : 1;
}

// `launch_signals`: the signal state as the launch left it.
int run(const std::vector<std::string>& args, const std::optional<std::string>& launch_signals) {
  const std::string mode = args.size() > 1 ? args[1] : "";
  const auto number = [&](size_t at) { return args.size() > at ? std::stoul(args[at]) : 0UL; };
  if (mode == "argv") {
    std::string out;
    for (const std::string& arg : args) out += arg + '\0';
    return pfr::write_all(pfr::kStdoutFd, out) == 0 ? 0 : 1;
  }
  if (mode == "hook-check") {
    if (const std::optional<std::string> file = pfr::get_process_env("TEST_CHILD_WRITE_HERE")) {
      if (pfr::write_file(pfr::path_of_utf8(*file), "left here") != 0) return 1;
    }
    if (const std::optional<std::string> file = pfr::get_process_env("TEST_CHILD_LEAVE_SLEEPER")) {
      if (!escape(pfr::Escape::kNewSession, "sleeper", *file)) return 1;
    }
    std::string out = "args=";
    for (size_t i = 1; i < args.size(); ++i) out += (i > 1 ? " " : "") + args[i];
    out += "\n";
    pfr::read_all(pfr::kStdinFd, &out);
    out += "\n";
    const pfr::Environment env = pfr::Environment::snapshot_of_process();
    for (const auto& [name, value] : env.entries()) out += name + "=" + value + "\n";
    if (pfr::write_all(pfr::kStdoutFd, out) != 0) return 1;
    if (env.find("TEST_CHILD_THEN_SLEEP") != nullptr) sleep_millis(600'000);
    return 0;
  }
  if (mode == "cwd") return pfr::write_all(pfr::kStdoutFd, pfr::utf8_of(std::filesystem::current_path())) == 0 ? 0 : 1;
  if (mode == "env") {
    std::string out;
    const pfr::Environment env = pfr::Environment::snapshot_of_process();
    for (const auto& [name, value] : env.entries()) out += name + "=" + value + '\0';
    return pfr::write_all(pfr::kStdoutFd, out) == 0 ? 0 : 1;
  }
  // exit() hands its int to the system unchanged: all 32 bits on Windows.
  if (mode == "exit") std::exit(static_cast<int>(static_cast<unsigned>(number(2))));
  if (mode == "sleep") {
    sleep_millis(number(2));
    return 0;
  }
  if (mode == "echo" || mode == "stderr-then-stdin") {
    if (mode != "echo") pfr::write_all(pfr::kStderrFd, std::string(number(2), 'e'));
    std::string input;
    pfr::read_all(pfr::kStdinFd, &input);
    pfr::write_all(pfr::kStdoutFd, input);
    if (mode != "echo") return 0;
    pfr::write_all(pfr::kStderrFd, "oops\n");
    return 3;
  }
  if (mode == "ignore-stdin") return pfr::write_all(pfr::kStdoutFd, "done\n") == 0 ? 0 : 1;
  if (mode == "flood") {
    pfr::write_all(args.at(2) == "stdout" ? pfr::kStdoutFd : pfr::kStderrFd, std::string(number(3), 'f'));
    sleep_millis(600'000);
    return 0;
  }
  if (mode == "linger") {
    const std::filesystem::path ticks = pfr::path_of_utf8(args.at(3));
    if (!pfr::start_background(pfr::current_executable_path(), {"tick", args.at(3)}, shared_streams(args.at(2)))) {
      return 1;
    }
    // Exits only once the grandchild is at work.
    for (int i = 0; i < 2000 && !ticked(ticks); ++i) sleep_millis(5);
    return pfr::write_all(pfr::kStdoutFd, std::string(number(4), 'f')) == 0 ? 0 : 1;
  }
  if (mode == "late") {
    const std::vector<std::string> later = {"write-later", args.at(2), args.at(3)};
    return pfr::start_background(pfr::current_executable_path(), later, pfr::SharedStreams::kAll) ? 0 : 1;
  }
  if (mode == "write-later") {
    sleep_millis(number(2));
    pfr::write_all(pfr::kStdoutFd, std::string(number(3), 'f'));
    return pfr::write_all(pfr::kStderrFd, "late\n") == 0 ? 0 : 1;
  }
  if (mode == "tick") {
    std::ofstream file(pfr::path_of_utf8(args.at(2)), std::ios::binary | std::ios::app);
    for (;;) {
      file << '.' << std::flush;
      sleep_millis(5);
    }
  }
  if (mode == "escape") {
    const pfr::Escape how = args.at(2) == "double-fork"     ? pfr::Escape::kDoubleFork
                            : args.at(2) == "parents-group" ? pfr::Escape::kParentsGroup
                                                            : pfr::Escape::kNewSession;
    return escape(how, args.at(3), args.at(4)) ? 0 : 1;
  }
  if (mode == "sleeper" || mode == "stubborn") {
    if (mode == "stubborn") std::signal(SIGTERM, SIG_IGN);
    std::ofstream(pfr::path_of_utf8(args.at(2)), std::ios::binary) << "asleep" << std::flush;
    sleep_millis(600'000);
    return 0;
  }
  if (mode == "quitter") {
    std::ofstream(pfr::path_of_utf8(args.at(2)), std::ios::binary) << "done" << std::flush;
    return 0;
  }
  if (mode == "fds") return report(mode, pfr::open_descriptor_list());
  if (mode == "signals") return report(mode, launch_signals);
  pfr::write_all(pfr::kStderrFd, "test_child: unknown mode '" + mode + "'\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  pfr::remember_program_path(argv[0]);
  // Taken before preparing the streams, which ignores SIGPIPE.
  const std::optional<std::string> launch_signals = pfr::signal_state();
  pfr::prepare_standard_streams();
  return run(pfr::program_arguments(argc, argv), launch_signals);
}
