// floor_launcher: the least work that does what primer_first_run does to
// vyrn. It makes the same fresh homes, primes the one home that the suite
// primes, and runs the same `vyrn hook-check` launches with the same
// payloads and environment (built by the suite's own function), through
// the platform's runner. It judges nothing beyond the exit status. Timing
// the suite against this shows what the suite's cases, checks and test
// harness cost on top of launching vyrn.
//
//   floor_launcher path/to/vyrn   (prints how many launches it made)
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "platform/environment.h"
#include "platform/process.h"
#include "platform/temp_dir.h"
#include "suite/fixtures/sentinel_file.h"
#include "suite/fixtures/vyrn_environment.h"

namespace {

namespace fs = std::filesystem;

// Launches of `vyrn hook-check`, counted so that the figures can say how
// many there were.
class Launcher {
 public:
  explicit Launcher(fs::path vyrn) : vyrn_(std::move(vyrn)) {}

  // One launch with `payload` on stdin.
  void launch(const pfr::TempDir& home, std::string_view payload, const pfr::EnvPairs& extra_env = {}) {
    pfr::Command command;
    command.program = vyrn_;
    command.args = {"hook-check"};
    command.env = pfr::environment_for_hook_check(pfr::Environment::snapshot_of_process(), home.path(), extra_env);
    command.stdin_bytes = std::string(payload);
    ++launches_;
    if (!pfr::run_process(command).status.success()) throw std::runtime_error("vyrn hook-check did not exit 0");
  }

  int launches() const { return launches_; }

 private:
  fs::path vyrn_;
  int launches_ = 0;
};

// The suite's cases in its order, each in a home of its own.
void run_all(Launcher& launcher) {
  const auto once = [&](std::string_view payload, const pfr::EnvPairs& extra_env = {}) {
    pfr::TempDir home;
    launcher.launch(home, payload, extra_env);
  };
  once(R"({"session_id":"sess-perchless"})");
  once(R"({"session_id":"sess-no-perch"})");
  once(R"({"session_id":"sess-verbatim"})");
  {
    pfr::TempDir home;
    launcher.launch(home, R"({"session_id":"sess-twice"})");
    launcher.launch(home, R"({"session_id":"sess-twice"})");
  }
  {
    pfr::TempDir home;
    pfr::write_sentinel_file(home.path(), pfr::OVERRIDE_VERSION);
    launcher.launch(home, R"({"session_id":"sess-already-primed"})");
  }
  once(R"({"session_id":"sess-parent","agent_id":"sub-1"})");
  once(R"({"session_id":"sess-echo"})", {{"VYRN_ECHO_COMMUNE", "1"}});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s path/to/vyrn\n", argv[0]);
    return 2;
  }
  Launcher launcher(fs::absolute(argv[1]));
  try {
    run_all(launcher);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "floor_launcher: %s\n", e.what());
    return 1;
  }
  std::printf("%d\n", launcher.launches());
  return 0;
}
