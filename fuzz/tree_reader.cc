/*
 * Returns the additionalContext of the first line that is a JSON object whose hookEventName is
 * "PreToolUse". Cheap checks rule out lines first; as_hosts_read then rewrites the surrogate
 * escapes and numbers that the parser would refuse, and only after that is a document built and
 * the two pointers looked up. The depth check has to come before the parse, so that a deeply
 * nested line never becomes a tree.
 */
#include "fuzz/tree_reader.h"

#include <cmath>
#include <cstdlib>
#include <regex>

#include <nlohmann/json.hpp>

#include "fixtures/envelope_reader.h"

namespace pfr_fuzz {
namespace {

using nlohmann::json;

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool may_be_object(std::string_view line) {
  for (char c : line) {
    if (!is_json_space(c)) return c == '{';
  }
  return false;
}

// Exact for valid JSON; for anything else the parse fails anyway.
bool nested_too_deep(std::string_view line) {
  size_t depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (in_string) {
      if (c == '\\') {
        // Skips the escaped character, so the quote in \" does not end the string and brackets
        // after it stay uncounted.
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      if (++depth > pfr::kMaxEnvelopeDepth) return true;
    } else if ((c == '}' || c == ']') && depth > 0) {
      --depth;
    }
  }
  return false;
}

// The UTF-16 unit of the "\uXXXX" at `at`, or -1.
long unit_at(std::string_view line, size_t at) {
  // The size test comes first because copy_escape also asks six bytes further on, which may be
  // past the end. -1 lies in neither surrogate range, so callers need no separate check.
  if (line.size() < at + 6 || line[at] != '\\' || line[at + 1] != 'u') return -1;
  const std::string hex(line.substr(at + 2, 4));
  if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return -1;
  return std::strtol(hex.c_str(), nullptr, 16);
}

// Copies the escape at `at` (a backslash) to `out`, a lone surrogate as
// "\ufffd"; returns its length.
size_t copy_escape(std::string_view line, size_t at, std::string& out) {
  const long unit = unit_at(line, at);
  const auto high = [](long u) { return u >= 0xD800 && u <= 0xDBFF; };
  const auto low = [](long u) { return u >= 0xDC00 && u <= 0xDFFF; };
  if (high(unit) && low(unit_at(line, at + 6))) {
    out += line.substr(at, 12);
    return 12;
  }
  if (high(unit) || low(unit)) {
    out += "\\ufffd";
    return 6;
  }
  out += line.substr(at, 2);
  return 2;
}

// Copies the run of number characters at `at` to `out`, as 0 when it is
// one JSON number beyond a double's range; returns its length.
size_t copy_number(std::string_view line, size_t at, std::string& out) {
  static const std::regex kNumber(R"(-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?)");
  size_t end = at;
  while (end < line.size() && std::string_view("0123456789+-.eE").find(line[end]) != std::string_view::npos) ++end;
  const std::string run(line.substr(at, end - at));
  // 1e400 becomes 0, while 1e-400 underflows without being infinite and stays. 01e400 does not
  // match the grammar, so it is copied unchanged and the parser still rejects it.
  const bool huge = std::regex_match(run, kNumber) && std::isinf(std::strtod(run.c_str(), nullptr));
  out += huge ? "0" : run;
  return run.size();
}

const json* lookup(const json& doc, const json::json_pointer& pointer) {
  return doc.contains(pointer) ? &doc.at(pointer) : nullptr;
}

enum class LineKind { kOther, kEnvelope };

LineKind read_line(std::string_view line, std::optional<std::string>* context) {
  static const json::json_pointer kEventName("/hookSpecificOutput/hookEventName");
  static const json::json_pointer kContext("/hookSpecificOutput/additionalContext");

  if (line.find("PreToolUse") == std::string_view::npos && line.find('\\') == std::string_view::npos) {
    return LineKind::kOther;
  }
  // nlohmann's lexer takes a NUL byte as the end of input, so an object followed by NUL and other
  // bytes would otherwise pass as valid.
  if (!may_be_object(line) || line.find('\0') != std::string_view::npos || nested_too_deep(line)) {
    return LineKind::kOther;
  }
  const std::string taken = as_hosts_read(line);
  const json doc = json::parse(taken.begin(), taken.end(), nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return LineKind::kOther;
  const json* event = lookup(doc, kEventName);
  if (event == nullptr || !event->is_string() || event->get_ref<const std::string&>() != "PreToolUse") {
    return LineKind::kOther;
  }
  // A missing or non-string context leaves `context` empty, but the line still counts as the
  // envelope.
  if (const json* text = lookup(doc, kContext); text != nullptr && text->is_string()) {
    *context = text->get<std::string>();
  }
  return LineKind::kEnvelope;
}

}  // namespace

std::string as_hosts_read(std::string_view line) {
  std::string out;
  bool in_string = false;
  for (size_t i = 0; i < line.size();) {
    const char c = line[i];
    if (in_string && c == '\\') {
      i += copy_escape(line, i, out);
    } else if (!in_string && (c == '-' || (c >= '0' && c <= '9'))) {
      i += copy_number(line, i, out);
    } else {
      if (c == '"') in_string = !in_string;
      out += c;
      ++i;
    }
  }
  return out;
}

std::optional<std::string> tree_extract_additional_context(std::string_view stdout_text) {
  size_t start = 0;
  while (start < stdout_text.size()) {
    size_t end = stdout_text.find('\n', start);
    const bool has_line_feed = end != std::string_view::npos;
    if (!has_line_feed) end = stdout_text.size();
    std::string_view line = stdout_text.substr(start, end - start);
    if (has_line_feed && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    start = end + 1;

    std::optional<std::string> context;
    // The first envelope settles the answer even without a context; later lines are not tried.
    if (read_line(line, &context) == LineKind::kEnvelope) return context;
  }
  return std::nullopt;
}

}  // namespace pfr_fuzz
