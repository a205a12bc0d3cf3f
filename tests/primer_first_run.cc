// primer_first_run: the acceptance suite for the first-run primer of
// `vyrn hook-check`.
//
// The entry only hands the registry to GoogleTest, which reads the command
// line (--gtest_filter, --gtest_list_tests, --gtest_output, --gtest_repeat,
// sharding, ...), runs the cases and reports each under its name. The exit
// status is 0 when every case that ran passed and 101 otherwise, including
// for an argument that GoogleTest does not take.
//
// The vyrn under test is BIN_EXE_vyrn, or `vyrn` beside this executable.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fixtures/case_failure.h"
#include "fixtures/env_guard.h"
#include "fixtures/hook_runner.h"
#include "platform/process.h"
#include "tests/primer_cases.h"

namespace {

struct CaseEntry {
  std::string_view name;
  void (*body)();
  pfr::SourcePlace where;
};

// In ascending byte order of the names. A case is independent of the
// others and of this order.
constexpr std::array<CaseEntry, 7> kRegistry = {{
    {"first_install_emits_primer_and_writes_sentinel", &pfr::cases::first_install_emits_primer_and_writes_sentinel,
     pfr::SourcePlace::current()},
    {"no_sentinel_first_install_does_not_require_perch",
     &pfr::cases::no_sentinel_first_install_does_not_require_perch, pfr::SourcePlace::current()},
    {"primer_body_contains_verbatim_blurb", &pfr::cases::primer_body_contains_verbatim_blurb,
     pfr::SourcePlace::current()},
    {"second_invocation_does_not_re_prompt", &pfr::cases::second_invocation_does_not_re_prompt,
     pfr::SourcePlace::current()},
    {"sentinel_present_no_emit", &pfr::cases::sentinel_present_no_emit, pfr::SourcePlace::current()},
    {"subagent_invocation_skips_primer", &pfr::cases::subagent_invocation_skips_primer,
     pfr::SourcePlace::current()},
    {"vyrn_echo_commune_guard_skips_emission", &pfr::cases::vyrn_echo_commune_guard_skips_emission,
     pfr::SourcePlace::current()},
}};

// Runs one case body. Returning is passing; a CaseFailure thrown from any
// depth becomes the case's one failure, reported at the failed check with
// the check's message as it stands.
class RegisteredCase : public testing::Test {
 public:
  explicit RegisteredCase(const CaseEntry& entry) : entry_(entry) {}

  void TestBody() override {
    try {
      entry_.body();
    } catch (const pfr::CaseFailure& failure) {
      // GoogleTest's own reporting path, minus the "Failed" line that
      // ADD_FAILURE_AT puts before the message: the message stands alone.
      // It is streamed, not passed as a C string, so that a NUL from the
      // child's output does not cut it short (GoogleTest shows it as \0).
      GTEST_MESSAGE_AT_(failure.where.file_name(), failure.where.line(), "",
                        testing::TestPartResult::kNonFatalFailure)
          << failure.message;
    }
  }

 private:
  const CaseEntry& entry_;
};

void register_cases() {
  for (const CaseEntry& entry : kRegistry) {
    testing::RegisterTest("primer_first_run", std::string(entry.name).c_str(), nullptr, nullptr,
                          entry.where.file_name(), entry.where.line(),
                          // GoogleTest takes ownership of the test object.
                          [&entry]() -> testing::Test* { return std::make_unique<RegisteredCase>(entry).release(); });
  }
}

// An interrupt (Ctrl-C, a CI runner's SIGTERM) stops the running hook, then
// waits for ENV_LOCK, which the interrupted case releases last, after its
// home is removed and the environment restored. Holding the lock, no
// further case starts; the process says why it stops and ends by the
// interrupt.
void stop_cleanly_on_interrupt(const char* program) {
  pfr::take_interrupts([program](const std::string& interrupt) {
    pfr::ENV_LOCK.lock();
    std::fflush(stdout);
    std::fprintf(stderr, "%s: interrupted by %s: the running case was stopped and cleaned up, no further case runs\n",
                 program, interrupt.c_str());
    std::fflush(stderr);
  });
}

// A bound on each run of vyrn that can't be read stops the suite before
// any case runs: every case would fail for it alone.
bool hook_bound_is_readable(const char* program) {
  try {
    pfr::hook_time_limit();
    return true;
  } catch (const std::invalid_argument& error) {
    std::fprintf(stderr, "%s: %s\n", program, error.what());
    return false;
  }
}

// GoogleTest leaves in argv what it did not take. Its help flags stay there
// too (it prints the help and runs nothing); anything else is an error.
bool is_help_flag(std::string_view arg) { return arg == "--help" || arg == "-h" || arg == "-?" || arg == "/?"; }

}  // namespace

int main(int argc, char** argv) {
  // First: the suite finds the vyrn beside itself from this where the
  // system can't name the running program.
  pfr::remember_program_path(argv[0]);
  // Before any other thread starts: see take_interrupts.
  stop_cleanly_on_interrupt(argv[0]);
  constexpr int kFailed = 101;
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    if (is_help_flag(argv[i])) continue;
    std::fprintf(stderr, "%s: unknown argument '%s'\nusage: %s [GoogleTest options, see --help]\n", argv[0], argv[i],
                 argv[0]);
    return kFailed;
  }
  if (!hook_bound_is_readable(argv[0])) return kFailed;
  register_cases();
  return RUN_ALL_TESTS() == 0 ? 0 : kFailed;
}
