// Fuzzes pfr::extract_additional_context against an oracle that splits the
// text into lines itself and reads each one with a JSON reader of its own
// (rfc_reader.h), which shares no code or rule with the suite's and hands
// nothing to another parser: a fault in the suite's reading of numbers,
// strings, surrogates, nesting or repeated names shows as a disagreement.
// The reader must return exactly the additionalContext of the first
// PreToolUse envelope line (none when that member is not a string), and
// none when no line is one. The input is tried both as raw bytes and
// decoded, the way the suite hands captured output to the reader.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/rfc_reader.h"
#include "fuzz/utf8_check.h"
#include "suite/fixtures/envelope_reader.h"
#include "suite/fixtures/output_text.h"

namespace {

using pfr_fuzz::JsonDocument;
using pfr_fuzz::violation;

// Lines end at "\n"; a "\r" right before it goes too. The last line keeps
// what it has when no "\n" ends it.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    std::string_view line = text.substr(start, i - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// The line as a JSON document, or none when it is not exactly one JSON
// value nested at most kMaxJsonNesting deep.
std::optional<JsonDocument> parse_line(std::string_view line) {
  return pfr_fuzz::read_json_text(line, pfr::kMaxJsonNesting);
}

// What the reader must return for `text`.
std::optional<std::string> expected_context(std::string_view text) {
  for (std::string_view line : split_lines(text)) {
    const std::optional<JsonDocument> doc = parse_line(line);
    if (!doc) continue;
    const JsonDocument* hook = doc->member("hookSpecificOutput");
    const JsonDocument* event = hook ? hook->member("hookEventName") : nullptr;
    if (event == nullptr || event->type != JsonDocument::Type::kString || event->text != "PreToolUse") continue;
    const JsonDocument* context = hook->member("additionalContext");
    if (context == nullptr || context->type != JsonDocument::Type::kString) return std::nullopt;
    return context->text;
  }
  return std::nullopt;
}

void check(std::string_view text, std::string_view input) {
  const std::optional<std::string> got = pfr::extract_additional_context(text);
  const std::optional<std::string> want = expected_context(text);
  if (got.has_value() != want.has_value()) {
    violation(got ? "reader found an envelope where none comes first" : "reader missed the first envelope", input);
  }
  if (got && *got != *want) violation("reader returned the first envelope's additionalContext", input);
  if (got && !pfr_fuzz::valid_utf8(*got)) violation("the returned text is valid UTF-8", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check(input, input);
  const std::string decoded = pfr::decode_output_text(input);
  if (decoded != input) check(decoded, input);
  return 0;
}
