/*
 * Reads one JSON text into a tree of JsonDocument nodes by recursive descent, in a single forward
 * pass with no backtracking. Control starts at read_json_text, and value picks a branch from the
 * next character, recursing through object and array. Numbers run through a state table and keep
 * their spelling, while strings are gathered as UTF-16 units and then turned into UTF-8. The first
 * failure ends the whole read with no result, so a half-filled node never reaches the caller.
 */
#include "fuzz/rfc_reader.h"

#include <array>
#include <cstdint>
#include <utility>

#include "fuzz/utf8_check.h"

namespace pfr_fuzz {
namespace {

// ---- Numbers: `-? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?`
// as a table of states, taken as far as it goes.

enum CharClass { kMinus, kPlus, kZero, kNonZero, kDot, kExponent, kOtherChar, kClassCount };

// The result indexes a column of kNumberStates, so the enum's order and the table's columns must
// change together.
CharClass class_of(char c) {
  if (c == '-') return kMinus;
  if (c == '+') return kPlus;
  if (c == '0') return kZero;
  if (c >= '1' && c <= '9') return kNonZero;
  if (c == '.') return kDot;
  if (c == 'e' || c == 'E') return kExponent;
  return kOtherChar;
}

constexpr int kNo = -1;
// States: 0 start, 1 after "-", 2 a lone leading zero, 3 integer digits,
// 4 after ".", 5 fraction digits, 6 after "e", 7 after the exponent's sign,
// 8 exponent digits.
constexpr std::array<std::array<int, kClassCount>, 9> kNumberStates = {{
    //  -    +    0    1-9  .    e    other
    {{1, kNo, 2, 3, kNo, kNo, kNo}},
    {{kNo, kNo, 2, 3, kNo, kNo, kNo}},
    {{kNo, kNo, kNo, kNo, 4, 6, kNo}},
    {{kNo, kNo, 3, 3, 4, 6, kNo}},
    {{kNo, kNo, 5, 5, kNo, kNo, kNo}},
    {{kNo, kNo, 5, 5, kNo, 6, kNo}},
    {{7, 7, 8, 8, kNo, kNo, kNo}},
    {{kNo, kNo, 8, 8, kNo, kNo, kNo}},
    {{kNo, kNo, 8, 8, kNo, kNo, kNo}},
}};
// Says in which states a number may stop: "1." halts in state 4 and "1e+" in state 7, and both are
// refused.
constexpr std::array<bool, 9> kNumberEnds = {false, false, true, true, false, true, false, false, true};

// ---- Strings, through UTF-16.

char32_t decode_sequence(std::string_view bytes) {
  const auto lead = static_cast<std::uint8_t>(bytes[0]);
  // Expects a well-formed sequence of two to four bytes; the mask strips the length bits from the
  // lead. For C3 A9, 0xC3 & 0x1F is 3, and (3 << 6) | 0x29 is 0xE9.
  char32_t code_point = bytes.size() == 2 ? (lead & 0x1Fu) : bytes.size() == 3 ? (lead & 0x0Fu) : (lead & 0x07u);
  for (std::size_t i = 1; i < bytes.size(); ++i) {
    code_point = (code_point << 6) | (static_cast<std::uint8_t>(bytes[i]) & 0x3Fu);
  }
  return code_point;
}

void push_utf16(std::u16string& units, char32_t code_point) {
  if (code_point < 0x10000) {
    units += static_cast<char16_t>(code_point);
    return;
  }
  // U+1F600 leaves 0xF600 here, which splits into 0x3D and 0x200 and so into the units D83D DE00.
  code_point -= 0x10000;
  units += static_cast<char16_t>(0xD800 + (code_point >> 10));
  units += static_cast<char16_t>(0xDC00 + (code_point & 0x3FF));
}

std::string utf8_of(const std::u16string& units) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    const bool high = unit >= 0xD800 && unit < 0xDC00;
    const bool low_next = i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000;
    if (high && low_next) {
      append_utf8(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (char32_t{units[i + 1]} - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit < 0xE000) {
      append_utf8(out, 0xFFFD);
    } else {
      append_utf8(out, unit);
    }
  }
  return out;
}

class Parser {
 public:
  Parser(std::string_view text, std::size_t max_depth) : text_(text), max_depth_(max_depth) {}

  std::optional<JsonDocument> document() {
    JsonDocument doc;
    space();
    if (!value(doc, 0)) return std::nullopt;
    space();
    // Anything left after the value and its trailing space makes the text more than one value.
    if (pos_ != text_.size()) return std::nullopt;
    return doc;
  }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }

  void space() {
    while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++pos_;
  }

  bool eat(char c) {
    if (at_end() || peek() != c) return false;
    ++pos_;
    return true;
  }

  bool word(std::string_view w) {
    // substr stops at the end of the text, so a cut-off "tru" compares unequal instead of reading
    // past it.
    if (text_.substr(pos_, w.size()) != w) return false;
    pos_ += w.size();
    return true;
  }

  // `depth` counts the containers around this value; scalars add nothing. With a limit of 1, "[1]"
  // is read and "[[1]]" is refused.
  bool value(JsonDocument& out, std::size_t depth) {
    if (at_end()) return false;
    switch (peek()) {
      case '{': return object(out, depth + 1);
      case '[': return array(out, depth + 1);
      case '"': out.type = JsonDocument::Type::kString; return string(out.text);
      case 't': out.type = JsonDocument::Type::kTrue; return word("true");
      case 'f': out.type = JsonDocument::Type::kFalse; return word("false");
      case 'n': out.type = JsonDocument::Type::kNull; return word("null");
      // Stray characters land here too: number consumes nothing, stays in state 0 and fails.
      default: out.type = JsonDocument::Type::kNumber; return number(out.text);
    }
  }

  bool object(JsonDocument& out, std::size_t depth) {
    // Checked before going deeper, which also bounds the recursion on the stack.
    if (depth > max_depth_) return false;
    out.type = JsonDocument::Type::kObject;
    ++pos_;
    space();
    if (eat('}')) return true;
    for (;;) {
      JsonMember member;
      // Demanding a quote here also refuses a trailing comma, as in {"a":1,}.
      if (at_end() || peek() != '"' || !string(member.name)) return false;
      space();
      if (!eat(':')) return false;
      space();
      if (!value(member.value, depth)) return false;
      // Repeated names are all kept in text order; member() relies on that.
      out.members.push_back(std::move(member));
      space();
      if (eat('}')) return true;
      if (!eat(',')) return false;
      space();
    }
  }

  bool array(JsonDocument& out, std::size_t depth) {
    if (depth > max_depth_) return false;
    out.type = JsonDocument::Type::kArray;
    ++pos_;
    space();
    if (eat(']')) return true;
    for (;;) {
      JsonDocument item;
      if (!value(item, depth)) return false;
      out.items.push_back(std::move(item));
      space();
      if (eat(']')) return true;
      if (!eat(',')) return false;
      space();
    }
  }

  bool number(std::string& out) {
    const std::size_t start = pos_;
    int state = 0;
    while (!at_end()) {
      const int next = kNumberStates[static_cast<std::size_t>(state)][class_of(peek())];
      // Stopping is not yet an error. "01" yields "0" and leaves the "1", which the caller then
      // refuses because it expects a delimiter or the end.
      if (next == kNo) break;
      state = next;
      ++pos_;
    }
    out = text_.substr(start, pos_ - start);
    return kNumberEnds[static_cast<std::size_t>(state)];
  }

  bool hex_unit(char16_t& unit) {
    // The subtraction can't wrap, since pos_ never passes the end of the text.
    if (text_.size() - pos_ < 4) return false;
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_++];
      const std::string_view digits = "0123456789abcdef";
      const char lower = (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c;
      const std::size_t digit = digits.find(lower);
      if (digit == std::string_view::npos) return false;
      value = value * 16 + static_cast<unsigned>(digit);
    }
    unit = static_cast<char16_t>(value);
    return true;
  }

  bool escape(std::u16string& units) {
    if (at_end()) return false;
    const char name = text_[pos_++];
    // The two strings pair up by index, so an entry added to one needs its partner at the same
    // place in the other.
    const std::string_view names = "\"\\/bfnrt";
    const std::u16string_view stands_for = u"\"\\/\b\f\n\r\t";
    if (const std::size_t at = names.find(name); at != std::string_view::npos) {
      units += stands_for[at];
      return true;
    }
    char16_t unit = 0;
    if (name != 'u' || !hex_unit(unit)) return false;
    // Surrogates are stored unchecked; utf8_of settles whether they pair up.
    units += unit;
    return true;
  }

  bool string(std::string& out) {
    ++pos_;  // the opening quote
    std::u16string units;
    for (;;) {
      if (at_end()) return false;
      const auto byte = static_cast<std::uint8_t>(peek());
      if (byte == '"') break;
      // Control characters below 0x20 must be escaped inside a string; a raw DEL passes.
      if (byte < 0x20) return false;
      if (byte == '\\') {
        ++pos_;
        if (!escape(units)) return false;
        continue;
      }
      const std::size_t length = well_formed_length(text_, pos_);
      if (length == 0) return false;
      push_utf16(units, length == 1 ? byte : decode_sequence(text_.substr(pos_, length)));
      pos_ += length;
    }
    ++pos_;
    out = utf8_of(units);
    return true;
  }

  std::string_view text_;
  std::size_t max_depth_;
  std::size_t pos_ = 0;
};

}  // namespace

const JsonDocument* JsonDocument::member(std::string_view name) const {
  if (type != Type::kObject) return nullptr;
  // Searching from the back lets the last of several equal names win: {"a":1,"a":2} gives 2. The
  // pointer refers into this document, so it must not outlive it.
  for (auto it = members.rbegin(); it != members.rend(); ++it) {
    if (it->name == name) return &it->value;
  }
  return nullptr;
}

std::optional<JsonDocument> read_json_text(std::string_view line, std::size_t max_depth) {
  return Parser(line, max_depth).document();
}

}  // namespace pfr_fuzz
