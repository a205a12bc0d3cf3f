// capture_bench: pfr::run_process capturing a child that writes a large
// stdout (`head -c N /dev/zero`, 256 MiB by default). Prints the time, the
// throughput and this process's peak resident set next to the output size;
// bench/run.sh times the whole program against a `| cat > /dev/null` pipe.
// With --touch-only it just fills a string of that size: the least that
// holding the output in memory costs, whoever captures it.
//
//   capture_bench [--touch-only] [bytes]
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "platform/process.h"
#include "platform/resource_usage.h"

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

double peak_rss_bytes() { return static_cast<double>(pfr::peak_resident_bytes()); }

int run(size_t bytes) {
  pfr::Command command;
  command.program = "/usr/bin/head";
  command.args = {"-c", std::to_string(bytes), "/dev/zero"};
  command.env = pfr::Environment::snapshot_of_process();

  const auto start = std::chrono::steady_clock::now();
  const pfr::ProcessResult result = pfr::run_process(command);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

  if (!result.status.success() || result.stdout_bytes.size() != bytes) {
    std::fprintf(stderr, "capture_bench: got %zu of %zu bytes, %s\n", result.stdout_bytes.size(), bytes,
                 result.status.debug().c_str());
    return 1;
  }
  const double size = static_cast<double>(bytes);
  const double rss = peak_rss_bytes();
  std::printf("captured %.0f MiB in %.3f s (%.0f MiB/s); peak RSS %.1f MiB = %.2fx the output\n", size / kMiB,
              elapsed.count(), size / kMiB / elapsed.count(), rss / kMiB, rss / size);
  return 0;
}

}  // namespace

int touch_only(size_t bytes) {
  const std::string filled(bytes, 'x');
  std::printf("filled %zu bytes; peak RSS %.1f MiB\n", filled.size(), peak_rss_bytes() / kMiB);
  return 0;
}

int main(int argc, char** argv) {
  try {
    const bool touch = argc > 1 && std::string_view(argv[1]) == "--touch-only";
    const int size_arg = touch ? 2 : 1;
    const size_t bytes = argc > size_arg ? std::stoul(argv[size_arg]) : size_t{256} << 20;
    return touch ? touch_only(bytes) : run(bytes);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "capture_bench: %s\n", e.what());
    return 1;
  }
}
