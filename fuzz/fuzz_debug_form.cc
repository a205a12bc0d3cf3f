// Fuzzes pfr::debug_text and pfr::debug_optional_text: the form is quoted,
// holds no raw control character (C0, DEL or a UTF-8 encoded C1), keeps
// valid UTF-8 valid, and a strict unescaper gives the input back.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/utf8_check.h"
#include "suite/fixtures/debug_form.h"

namespace {

using pfr_fuzz::violation;

bool is_control(char32_t code_point) {
  return code_point < 0x20 || code_point == 0x7F || (code_point >= 0x80 && code_point <= 0x9F);
}

// Characters with a short escape never take the \u{...} form.
bool has_short_escape(char32_t code_point) {
  return code_point == '\n' || code_point == '\r' || code_point == '\t' || code_point == 0;
}

bool has_raw_control(std::string_view form) {
  for (std::size_t i = 0; i < form.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(form[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    if (byte == 0xC2 && i + 1 < form.size()) {
      const auto next = static_cast<std::uint8_t>(form[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

// Reads the "{hex}" of a \u escape at `body[*at]`, leaving `*at` on the
// closing brace. Only lower-case digits without leading zeros, and only for
// a control character that has no short escape, are accepted.
std::optional<char32_t> read_code_point(std::string_view body, std::size_t* at) {
  if (*at >= body.size() || body[*at] != '{') return std::nullopt;
  const std::size_t close = body.find('}', *at);
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view digits = body.substr(*at + 1, close - *at - 1);
  if (digits.empty() || digits.size() > 2 || digits.front() == '0') return std::nullopt;
  char32_t code_point = 0;
  for (char digit : digits) {
    const std::size_t value = std::string_view("0123456789abcdef").find(digit);
    if (value == std::string_view::npos) return std::nullopt;
    code_point = code_point * 16 + static_cast<char32_t>(value);
  }
  if (!is_control(code_point) || has_short_escape(code_point)) return std::nullopt;
  *at = close;
  return code_point;
}

std::optional<char> short_escape(char letter) {
  switch (letter) {
    case '"': return '"';
    case '\\': return '\\';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case '0': return '\0';
    default: return std::nullopt;
  }
}

// The text inside the quotes, or none when the body is not in the form
// debug_text writes (a raw quote, a lone backslash, an unknown escape).
std::optional<std::string> unescape(std::string_view body) {
  std::string text;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '"') return std::nullopt;
    if (body[i] != '\\') {
      text += body[i];
      continue;
    }
    if (++i == body.size()) return std::nullopt;
    if (body[i] == 'u') {
      ++i;
      const std::optional<char32_t> code_point = read_code_point(body, &i);
      if (!code_point) return std::nullopt;
      pfr_fuzz::append_utf8(text, *code_point);
    } else if (const std::optional<char> plain = short_escape(body[i])) {
      text += *plain;
    } else {
      return std::nullopt;
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string form = pfr::debug_text(input);
  if (form.size() < 2 || form.front() != '"' || form.back() != '"') violation("form is quoted", input);
  if (has_raw_control(form)) violation("form holds no raw control character", input);
  if (pfr_fuzz::valid_utf8(input) && !pfr_fuzz::valid_utf8(form)) violation("valid UTF-8 stays valid", input);
  const std::optional<std::string> back = unescape(std::string_view(form).substr(1, form.size() - 2));
  if (!back) violation("form unescapes", input);
  if (*back != input) violation("unescaping gives the input back", input);
  if (pfr::debug_optional_text(std::string(input)) != "Some(" + form + ")") violation("Some(form)", input);
  if (pfr::debug_optional_text(std::nullopt) != "None") violation("None", input);
  return 0;
}
