// envelope_bench: pfr::extract_additional_context over 64 MiB of mixed hook
// output (banners, log lines, JSON of other events, the envelope last), and
// a plain count of the line feeds in the same text (a memchr loop) as the
// reference: the least any line-by-line reader has to do.
//
// With --large it instead reads one huge envelope line once, in a process of
// its own so that the peak resident set is the reader's: `numbers` carries
// an extra member holding an array of single digits, `string` an
// additionalContext of that size. It prints the throughput and the peak
// memory the read took beyond the line itself.
//
//   envelope_bench [benchmark options]
//   envelope_bench --large numbers|string [bytes, default 200000000]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "platform/resource_usage.h"
#include "suite/fixtures/envelope_reader.h"

namespace {

constexpr size_t kTextSize = size_t{64} << 20;
constexpr std::string_view kExpected = "<kvx-primer>last line</kvx-primer>";

// One round of the lines a chatty hook host might print before the
// envelope; `n` keeps the lines from being identical.
void append_round(std::string& text, size_t n) {
  const std::string id = std::to_string(n);
  text += "vyrn 1.4.2 starting, session sess-" + id + "\n";
  text += "[info] loaded 12 plugins in 3.2 ms (run " + id + ")\r\n";
  text += R"({"hookSpecificOutput":{"hookEventName":"PostToolUse","additionalContext":"tool )" + id +
          R"( finished: 17 files changed"}})" "\n";
  text += R"({"event":"progress","step":)" + id + R"(,"of":40,"detail":"indexing sources","paths":["src/a.cc","src/b.cc"]})" "\n";
  text += R"(  {"hookSpecificOutput":{"hookEventName":"SessionStart","additionalContext":"welcome back"}})" "\n";
  text += "\n";
}

const std::string& mixed_text() {
  static const std::string text = [] {
    const std::string envelope = R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","additionalContext":")" +
                                 std::string(kExpected) + "\"}}\n";
    std::string t;
    t.reserve(kTextSize);
    for (size_t n = 0; t.size() + envelope.size() < kTextSize; ++n) append_round(t, n);
    t.resize(std::min(t.size(), kTextSize - envelope.size()));
    t.resize(t.rfind('\n') + 1);  // whole lines only
    return t + envelope;
  }();
  return text;
}

void set_bytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(mixed_text().size()));
}

void BM_ExtractAdditionalContext(benchmark::State& state) {
  const std::string& text = mixed_text();
  for (auto _ : state) {
    std::optional<std::string> context = pfr::extract_additional_context(text);
    if (!context || *context != kExpected) state.SkipWithError("the envelope was not found");
    benchmark::DoNotOptimize(context);
  }
  set_bytes(state);
}

// Finds every line end with memchr, as any line splitter must.
size_t count_lines(std::string_view text) {
  size_t lines = 0;
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  while (const void* found = std::memchr(at, '\n', static_cast<size_t>(end - at))) {
    ++lines;
    at = static_cast<const char*>(found) + 1;
  }
  return lines;
}

void BM_CountLines(benchmark::State& state) {
  const std::string& text = mixed_text();
  for (auto _ : state) {
    size_t lines = count_lines(text);
    benchmark::DoNotOptimize(lines);
  }
  set_bytes(state);
}

BENCHMARK(BM_ExtractAdditionalContext)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CountLines)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr std::string_view kLargeHead = R"({"hookSpecificOutput":{"hookEventName":"PreToolUse",)";

// A line of about `bytes` whose extra member is an array of single digits,
// and the additionalContext the reader must return from it.
std::string numbers_line(size_t bytes, std::string* expected) {
  *expected = kExpected;
  const std::string tail = "9],\"additionalContext\":\"" + *expected + "\"}}";
  std::string line;
  line.reserve(bytes + tail.size() + kLargeHead.size() + 16);  // exact: no growth to inflate the baseline
  line += kLargeHead;
  line += R"("extra":[)";
  for (size_t n = 0; line.size() + tail.size() < bytes; ++n) {
    line += static_cast<char>('0' + n % 10);
    line += ',';
  }
  line += tail;
  return line;
}

// A line whose additionalContext is about `bytes` of primer-like text with
// an escaped line feed and a two-byte character in every sentence.
std::string string_line(size_t bytes, std::string* expected) {
  constexpr std::string_view kSentence = R"(Read the plan before you edit \u00e9 files, then test.\n)";
  constexpr std::string_view kDecoded = "Read the plan before you edit \xC3\xA9 files, then test.\n";
  const size_t sentences = bytes / kSentence.size();
  std::string line;
  line.reserve(kLargeHead.size() + sentences * kSentence.size() + 32);
  line += kLargeHead;
  line += R"("additionalContext":")";
  expected->clear();
  expected->reserve(sentences * kDecoded.size());
  for (size_t n = 0; n < sentences; ++n) {
    line += kSentence;
    *expected += kDecoded;
  }
  line += "\"}}";
  return line;
}

double peak_rss_bytes() { return static_cast<double>(pfr::peak_resident_bytes()); }

double cpu_seconds() { return pfr::process_cpu_seconds(); }

int read_large_line(std::string_view kind, size_t bytes) {
  std::string expected;
  if (kind != "numbers" && kind != "string") {
    std::fprintf(stderr, "envelope_bench: --large takes numbers or string, not %.*s\n", static_cast<int>(kind.size()),
                 kind.data());
    return 2;
  }
  const std::string line = kind == "numbers" ? numbers_line(bytes, &expected) : string_line(bytes, &expected);
  // Nothing made so far grew through a copy, so the high-water mark taken
  // here is the line (and the expected text) and no transient peak.
  const double baseline = peak_rss_bytes();
  const double cpu_start = cpu_seconds();
  const auto start = std::chrono::steady_clock::now();
  const std::optional<std::string> context = pfr::extract_additional_context(line);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const double cpu = cpu_seconds() - cpu_start;
  const double beyond = peak_rss_bytes() - baseline;

  if (context != expected) {
    std::fprintf(stderr, "envelope_bench: the %.*s line's additionalContext was not returned\n",
                 static_cast<int>(kind.size()), kind.data());
    return 1;
  }
  const double size = static_cast<double>(line.size());
  // The processor time tells a busy machine from a slow reader.
  std::printf(
      "%.*s line of %.1f MB read in %.3f s (%.1f MB/s; %.3f s of CPU); peak beyond the line %.1f MB = %.3fx the "
      "line\n",
      static_cast<int>(kind.size()), kind.data(), size / 1e6, elapsed.count(), size / 1e6 / elapsed.count(), cpu,
      beyond / 1e6, beyond / size);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string_view(argv[1]) == "--large") {
    try {
      return read_large_line(argv[2], argc > 3 ? std::stoul(argv[3]) : size_t{200'000'000});
    } catch (const std::exception& e) {
      std::fprintf(stderr, "envelope_bench: %s\n", e.what());
      return 1;
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
