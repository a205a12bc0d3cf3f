#include "vyrn/hook_check.h"

#include <string>
#include <string_view>

#include "platform/environment.h"
#include "platform/fd_io.h"
#include "platform/os_error.h"
#include "vyrn/build_version.h"
#include "vyrn/json_writer.h"
#include "vyrn/kvx_home.h"
#include "vyrn/payload.h"
#include "vyrn/primer.h"
#include "vyrn/sentinel.h"

namespace vyrn {
namespace {

void complain(int err_fd, std::string_view why) {
  std::string line = "vyrn hook-check: ";
  line.append(why).push_back('\n');
  pfr::write_all(err_fd, line);
}

std::string_view installed_version(const HookCheckEnv& env) {
  const std::optional<std::string>& v = env.override_version;
  return v.has_value() && !v->empty() ? std::string_view(*v) : build_version();
}

// Everything after the payload has been judged to come from the main agent.
void check_home(const HookCheckEnv& env, pfr::NamingStep step, int out_fd, int err_fd) {
  // Not the user's home instead: KVX_HOME says where the home is, even
  // when we cannot read it.
  if (env.kvx_home_not_text) return complain(err_fd, "KVX_HOME is not valid text, so there is no KVX home");
  HomeLookup home = locate_kvx_home(env.kvx_home, env.user_home);
  if (home.path.empty()) return complain(err_fd, home.error);
  // The steady state of every install: one lstat, then out.
  if (sentinel_exists(home.path)) return;

  if (std::string error = make_directories(home.path); !error.empty()) return complain(err_fd, error);
  std::string_view version = installed_version(env);
  pfr::PublishResult recorded = record_sentinel(home.path, sentinel_contents(version), step);
  // Without a sentinel the primer would come back before every tool call,
  // so it is shown only by the one run that recorded it.
  if (recorded.outcome == pfr::PublishOutcome::kFailed) {
    return complain(err_fd, "primer not shown: " + recorded.error);
  }
  if (recorded.outcome == pfr::PublishOutcome::kNameTaken) return;
  if (int err = pfr::write_all(out_fd, hook_envelope(primer_text(version))); err != 0) {
    complain(err_fd, "cannot write the primer to stdout: " + pfr::os_error_text(err));
  }
}

}  // namespace

HookCheckEnv HookCheckEnv::from_process() {
  HookCheckEnv env;
  env.echo_commune = pfr::get_process_env("VYRN_ECHO_COMMUNE");
  env.kvx_home = pfr::get_process_env("KVX_HOME");
  env.kvx_home_not_text = !env.kvx_home.has_value() && pfr::process_env_is_set("KVX_HOME");
  env.user_home = pfr::get_process_env(std::string(pfr::kUserHomeVariable));
  env.override_version = pfr::get_process_env("KVX_OVERRIDE_PKG_VERSION");
  return env;
}

int answer_hook_check(const HookCheckEnv& env, int in_fd, int out_fd, int err_fd, pfr::NamingStep step) {
  // Drained even when we will stay silent, so the host never sees EPIPE.
  std::string payload;
  int read_error = pfr::read_all(in_fd, &payload);
  if (env.echo_commune == "1") return 0;
  if (read_error != 0) {
    complain(err_fd, "cannot read the payload from stdin: " + pfr::os_error_text(read_error));
    return 0;
  }
  PayloadVerdict verdict = classify_payload(payload);
  if (verdict.kind == PayloadKind::kRejected) {
    complain(err_fd, verdict.reason);
    return 0;
  }
  if (verdict.kind == PayloadKind::kSubagent) return 0;
  check_home(env, step, out_fd, err_fd);
  return 0;
}

}  // namespace vyrn
