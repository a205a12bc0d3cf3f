// large_envelope_vyrn: a `vyrn hook-check` whose first install prints one
// huge envelope line, for bench/run.sh to watch a whole case of the suite
// on it. It reads the payload, prints
//   {"hookSpecificOutput":{"hookEventName":"PreToolUse","additionalContext":"<kvx-primer>..."},"padding":"..."}
// padded to PFR_BENCH_ENVELOPE_BYTES bytes (default 200,000,000) in chunks
// of 1 MiB, so that it holds no copy of the line itself, and writes the
// sentinel. The case must pass on it: only then does its peak count.
//
//   BIN_EXE_vyrn=large_envelope_vyrn PFR_BENCH_ENVELOPE_BYTES=N primer_first_run --gtest_filter=...
#include <algorithm>
#include <cstdio>
#include <exception>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "platform/environment.h"
#include "platform/fd_io.h"
#include "platform/utf8_path.h"

namespace {

constexpr std::string_view kHead =
    R"({"hookSpecificOutput":{"hookEventName":"PreToolUse",)"
    R"("additionalContext":"<kvx-primer>\nRead the plan first.\n</kvx-primer>"},"padding":")";
constexpr std::string_view kTail = "\"}\n";

int print_envelope(size_t bytes) {
  const std::string chunk(size_t{1} << 20, 'p');
  if (pfr::write_all(pfr::kStdoutFd, kHead) != 0) return 1;
  size_t left = bytes > kHead.size() + kTail.size() ? bytes - kHead.size() - kTail.size() : 0;
  while (left > 0) {
    const size_t now = std::min(left, chunk.size());
    if (pfr::write_all(pfr::kStdoutFd, std::string_view(chunk).substr(0, now)) != 0) return 1;
    left -= now;
  }
  return pfr::write_all(pfr::kStdoutFd, kTail) == 0 ? 0 : 1;
}

int hook_check() {
  std::string payload;
  pfr::read_all(pfr::kStdinFd, &payload);
  const std::optional<std::string> home = pfr::get_process_env("KVX_HOME");
  if (!home) return 1;
  const std::optional<std::string> size = pfr::get_process_env("PFR_BENCH_ENVELOPE_BYTES");
  if (const int status = print_envelope(size ? std::stoul(*size) : size_t{200'000'000}); status != 0) return status;
  std::ofstream(pfr::path_of_utf8(*home) / "last-seen-version.json", std::ios::binary)
      << R"({"version":")" << pfr::get_process_env("KVX_OVERRIDE_PKG_VERSION").value_or("") << R"("})";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::string_view(argv[1]) != "hook-check") {
    std::fprintf(stderr, "usage: large_envelope_vyrn hook-check\n");
    return 2;
  }
  try {
    pfr::prepare_standard_streams();
    return hook_check();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "large_envelope_vyrn: %s\n", e.what());
    return 1;
  }
}
