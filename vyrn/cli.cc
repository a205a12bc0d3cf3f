/*
 * Checks the command line, runs the one command it names and returns the exit status. run_as_main
 * wraps run_cli and turns an escaping exception into a line on stderr and status 0. Usage errors
 * are returned rather than thrown, so their status 2 passes through that wrapper unchanged.
 */
#include "vyrn/cli.h"

#include <exception>
#include <string>
#include <string_view>

#include "platform/fd_io.h"
#include "vyrn/build_version.h"
#include "vyrn/hook_check.h"

namespace vyrn {
namespace {

constexpr std::string_view kUsage = "usage: vyrn hook-check | vyrn --help | vyrn --version\n";

// Its first line repeats kUsage, so a new command has to be added to both.
constexpr std::string_view kHelp =
    "usage: vyrn hook-check | vyrn --help | vyrn --version\n"
    "\n"
    "  hook-check   Run as the host's hook before a tool call: read one JSON payload\n"
    "               on stdin and, on the first run after KVX is installed, print a\n"
    "               one-line hook envelope carrying the KVX primer. Every later run,\n"
    "               and every run for a subagent, prints nothing. Always exits 0.\n"
    "  --help       Show this help.\n"
    "  --version    Show the version of vyrn.\n"
    "\n"
    "Environment:\n"
    "  KVX_HOME                  Where KVX keeps its state (default: .kvx in the\n"
    "                            user's home directory).\n"
    "                            The primer is recorded as shown in\n"
    "                            last-seen-version.json there.\n"
    "  KVX_OVERRIDE_PKG_VERSION  The installed version to report instead of vyrn's own.\n"
    "  VYRN_ECHO_COMMUNE         When \"1\", hook-check stays silent and writes nothing.\n"
    "  KVX_TRAMPOLINE_GUARD      Accepted; has no effect on this stand-in.\n"
    "  ZIVUZO_PLUGIN_ROOT        Accepted; has no effect on this stand-in.\n";

// `vyrn foo` writes "vyrn: unknown command 'foo'" and then the usage line, joined first so that
// they go out in one call.
int usage_error(std::string_view why) {
  std::string text = "vyrn: ";
  text.append(why).append("\n").append(kUsage);
  pfr::write_all(pfr::kStderrFd, text);
  return 2;
}

int hook_check(pfr::NamingStep step) {
  // The host may stop listening at any time; a write to a closed pipe must
  // fail with an error instead of killing us with a signal the host sees.
  pfr::prepare_standard_streams();
  return answer_hook_check(HookCheckEnv::from_process(), pfr::kStdinFd, pfr::kStdoutFd, pfr::kStderrFd, step);
}

// Writes one line to stderr without allocating.
void report_internal_error(const char* what) {
  // Three writes rather than one joined string: after a std::bad_alloc, building a string could
  // throw again, and leaving the noexcept run_as_main that way would end the process through
  // std::terminate.
  constexpr std::string_view kPrefix = "vyrn hook-check: internal error: ";
  pfr::write_all(pfr::kStderrFd, kPrefix);
  pfr::write_all(pfr::kStderrFd, what);
  pfr::write_all(pfr::kStderrFd, "\n");
}

}  // namespace

int run_cli(int argc, const char* const* argv, pfr::NamingStep step) {
  if (argc < 2) return usage_error("no command given");
  std::string_view command = argv[1];
  // The name is checked before the argument count, so `vyrn foo bar` complains of foo, while `vyrn
  // --help bar` complains of bar.
  bool known = command == "hook-check" || command == "--help" || command == "--version";
  if (!known) return usage_error("unknown command '" + std::string(command) + "'");
  if (argc > 2) return usage_error("unexpected argument '" + std::string(argv[2]) + "' after " + std::string(command));

  if (command == "hook-check") return hook_check(step);
  if (command == "--help") {
    pfr::write_all(pfr::kStdoutFd, kHelp);
    return 0;
  }
  // --version's line: "vyrn <the number this binary was built as>".
  std::string line = "vyrn ";
  line.append(build_version()).push_back('\n');
  pfr::write_all(pfr::kStdoutFd, line);
  return 0;
}

int run_as_main(int argc, const char* const* argv, pfr::NamingStep step) noexcept {
  try {
    return run_cli(argc, argv, step);
  } catch (const std::exception& e) {
    report_internal_error(e.what());
  } catch (...) {
    report_internal_error("unknown exception");
  }
  // Reached only after a caught exception; a normal return, status 2 included, has already left
  // from inside the try.
  return 0;
}

}  // namespace vyrn
