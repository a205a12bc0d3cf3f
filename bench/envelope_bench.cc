// envelope_bench: pfr::extract_additional_context over 64 MiB of mixed hook
// output (banners, log lines, JSON of other events, the envelope last), and
// a plain count of the line feeds in the same text (a memchr loop) as the
// reference: the least any line-by-line reader has to do.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "envelope.h"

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

}  // namespace
