#include "fuzz/tree_reader.h"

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
  if (!may_be_object(line) || line.find('\0') != std::string_view::npos || nested_too_deep(line)) {
    return LineKind::kOther;
  }
  const json doc = json::parse(line.begin(), line.end(), nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return LineKind::kOther;
  const json* event = lookup(doc, kEventName);
  if (event == nullptr || !event->is_string() || event->get_ref<const std::string&>() != "PreToolUse") {
    return LineKind::kOther;
  }
  if (const json* text = lookup(doc, kContext); text != nullptr && text->is_string()) {
    *context = text->get<std::string>();
  }
  return LineKind::kEnvelope;
}

}  // namespace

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
    if (read_line(line, &context) == LineKind::kEnvelope) return context;
  }
  return std::nullopt;
}

}  // namespace pfr_fuzz
