#include "hook_check.h"

#include <stdlib.h>
#include <string.h>

#include <string>
#include <string_view>

#include "envelope.h"
#include "fd_io.h"
#include "kvx_home.h"
#include "payload.h"
#include "primer.h"
#include "sentinel.h"
#include "version.h"

namespace vyrn {
namespace {

void complain(int err_fd, std::string_view why) {
  std::string line = "vyrn hook-check: ";
  line.append(why).push_back('\n');
  write_all(err_fd, line);
}

std::string_view installed_version(const HookCheckEnv& env) {
  const char* v = env.override_version;
  return v != nullptr && v[0] != '\0' ? std::string_view(v) : build_version();
}

// Everything after the payload has been judged to come from the main agent.
void check_home(const HookCheckEnv& env, int out_fd, int err_fd) {
  HomeLookup home = locate_kvx_home(env.kvx_home, env.home);
  if (home.path.empty()) return complain(err_fd, home.error);
  // The steady state of every install: one lstat, then out.
  if (sentinel_exists(home.path)) return;

  if (std::string error = make_directories(home.path); !error.empty()) return complain(err_fd, error);
  std::string_view version = installed_version(env);
  RecordResult recorded = record_sentinel(home.path, sentinel_contents(version));
  // Without a sentinel the primer would come back before every tool call,
  // so it is shown only by the one run that recorded it.
  if (recorded.outcome == RecordOutcome::kFailed) {
    return complain(err_fd, "primer not shown: " + recorded.error);
  }
  if (recorded.outcome == RecordOutcome::kAlreadyPresent) return;
  if (int err = write_all(out_fd, hook_envelope(primer_text(version))); err != 0) {
    complain(err_fd, "cannot write the primer to stdout: " + std::string(error_text(err)));
  }
}

}  // namespace

HookCheckEnv HookCheckEnv::from_process() {
  HookCheckEnv env;
  env.echo_commune = ::getenv("VYRN_ECHO_COMMUNE");
  env.kvx_home = ::getenv("KVX_HOME");
  env.home = ::getenv("HOME");
  env.override_version = ::getenv("KVX_OVERRIDE_PKG_VERSION");
  return env;
}

int run_hook_check(const HookCheckEnv& env, int in_fd, int out_fd, int err_fd) {
  // Drained even when we will stay silent, so the host never sees EPIPE.
  std::string payload;
  int read_error = read_all(in_fd, &payload);
  if (env.echo_commune != nullptr && ::strcmp(env.echo_commune, "1") == 0) return 0;
  if (read_error != 0) {
    complain(err_fd, "cannot read the payload from stdin: " + std::string(error_text(read_error)));
    return 0;
  }
  PayloadVerdict verdict = classify_payload(payload);
  if (verdict.kind == PayloadKind::kRejected) {
    complain(err_fd, verdict.reason);
    return 0;
  }
  if (verdict.kind == PayloadKind::kSubagent) return 0;
  check_home(env, out_fd, err_fd);
  return 0;
}

}  // namespace vyrn
