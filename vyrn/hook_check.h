// `vyrn hook-check`: the host runs this before tool calls, several at once
// at times. It reads one JSON payload, and on the first run of a fresh
// install (and only then) replies with an envelope carrying the primer.
//
// answer_hook_check never fails its host: every outcome returns exit
// status 0, and anything worth knowing goes to `err_fd` as one prefixed
// line.
// It is safe to run in many processes against one KVX home at once.
#ifndef VYRN_HOOK_CHECK_H_
#define VYRN_HOOK_CHECK_H_

#include <optional>
#include <string>

#include "platform/files.h"

namespace vyrn {

// The environment variables hook-check reads, each none when unset.
struct HookCheckEnv {
  std::optional<std::string> echo_commune;      // VYRN_ECHO_COMMUNE: "1" means stay out of it
  std::optional<std::string> kvx_home;          // KVX_HOME
  std::optional<std::string> user_home;         // HOME (USERPROFILE on Windows)
  std::optional<std::string> override_version;  // KVX_OVERRIDE_PKG_VERSION
  // KVX_HOME is set to something that is not text (on Windows, UTF-16
  // with an unpaired surrogate); `kvx_home` is none then.
  bool kvx_home_not_text = false;

  static HookCheckEnv from_process();
};

// Reads the payload from `in_fd` to its end, replies on `out_fd`, reports on
// `err_fd`. Returns the exit status (always 0). The caller has prepared the
// standard streams (pfr::prepare_standard_streams). `step` names a new
// sentinel (see pfr::NamingStep): vyrn links it; the tests' own build of
// vyrn passes kRenameOnly to take the path of a file system without hard
// links on any machine.
int answer_hook_check(const HookCheckEnv& env, int in_fd, int out_fd, int err_fd,
                      pfr::NamingStep step = pfr::NamingStep::kHardLink);

}  // namespace vyrn

#endif  // VYRN_HOOK_CHECK_H_
