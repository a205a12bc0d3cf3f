// Fuzzes pfr::extract_additional_context against an oracle that splits the
// text into lines itself and asks nlohmann::json about each one. The reader
// must return exactly the additionalContext of the first PreToolUse
// envelope line (none when that member is not a string), and none when no
// line is one. It must also answer exactly as the reader that built a whole
// document per line did (tree_reader.h), whatever the input; where the two
// could part is at repeated member names, escapes in names and strings, and
// nesting at the limit. The input is tried both as raw bytes and decoded,
// the way the suite hands captured output to the reader.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/envelope_reader.h"
#include "fixtures/output_text.h"
#include "fuzz/tree_reader.h"
#include "fuzz/utf8_check.h"

namespace {

using nlohmann::json;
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

// A SAX handler that accepts every value and gives up once objects and
// arrays nest deeper than the reader's limit, so the oracle never builds
// (or recursively destroys) a deep document.
class DepthProbe {
 public:
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(json::number_integer_t) { return true; }
  bool number_unsigned(json::number_unsigned_t) { return true; }
  bool number_float(json::number_float_t, const json::string_t&) { return true; }
  bool string(json::string_t&) { return true; }
  bool binary(json::binary_t&) { return true; }
  bool key(json::string_t&) { return true; }
  bool start_object(std::size_t) { return enter(); }
  bool start_array(std::size_t) { return enter(); }
  bool end_object() { return leave(); }
  bool end_array() { return leave(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  bool enter() { return ++depth_ <= pfr::kMaxEnvelopeDepth; }
  bool leave() {
    --depth_;
    return true;
  }
  std::size_t depth_ = 0;
};

// The line as a JSON document, or none when it is not exactly one JSON
// value nested at most kMaxEnvelopeDepth deep (as hosts read JSON).
std::optional<json> parse_line(std::string_view line) {
  // nlohmann skips a leading byte order mark, but it is no JSON white space;
  // and it takes a NUL byte for the end of input, but JSON text never holds
  // one. Either way the line is not one JSON value alone.
  if (line.starts_with("\xEF\xBB\xBF") || line.find('\0') != std::string_view::npos) return std::nullopt;
  // Lone surrogate escapes and numbers past a double's range are read as
  // hosts read them; nlohmann refuses both.
  const std::string taken = pfr_fuzz::as_hosts_read(line);
  DepthProbe probe;
  if (!json::sax_parse(taken.begin(), taken.end(), &probe)) return std::nullopt;
  json doc = json::parse(taken.begin(), taken.end(), nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) violation("oracle: a line the SAX pass took must parse", line);
  return doc;
}

const json* member(const json& doc, const char* name) {
  if (!doc.is_object()) return nullptr;
  const auto it = doc.find(name);
  return it == doc.end() ? nullptr : &*it;
}

// What the reader must return for `text`.
std::optional<std::string> expected_context(std::string_view text) {
  for (std::string_view line : split_lines(text)) {
    const std::optional<json> doc = parse_line(line);
    if (!doc) continue;
    const json* hook = member(*doc, "hookSpecificOutput");
    const json* event = hook ? member(*hook, "hookEventName") : nullptr;
    if (event == nullptr || !event->is_string() || *event != "PreToolUse") continue;
    const json* context = member(*hook, "additionalContext");
    if (context == nullptr || !context->is_string()) return std::nullopt;
    return context->get<std::string>();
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
  if (got != pfr_fuzz::tree_extract_additional_context(text)) {
    violation("reader answers as the document-building reader does", input);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check(input, input);
  const std::string decoded = pfr::decode_output_text(input);
  if (decoded != input) check(decoded, input);
  return 0;
}
