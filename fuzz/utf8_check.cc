/*
 * Validates UTF-8 by decoding it: the lead byte gives the length, the first bits and the smallest
 * code point allowed, each continuation byte adds six bits, and the result is then range-checked.
 * valid_utf8 advances by the lengths this yields and stops at 0; append_utf8 encodes in the other
 * direction.
 */
#include "fuzz/utf8_check.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace pfr_fuzz {
namespace {

struct LeadInfo {
  std::size_t length;     // 0: not a lead byte
  char32_t payload;       // the code point bits the lead byte carries
  char32_t smallest;      // below this, the form is overlong
};

LeadInfo read_lead(std::uint8_t lead) {
  if ((lead & 0xE0) == 0xC0) return {2, lead & 0x1Fu, 0x80};
  if ((lead & 0xF0) == 0xE0) return {3, lead & 0x0Fu, 0x800};
  if ((lead & 0xF8) == 0xF0) return {4, lead & 0x07u, 0x10000};
  // Stray continuation bytes (0x80 to 0xBF) and 0xF8 upwards end here.
  return {0, 0, 0};
}

bool is_scalar_value(char32_t code_point) {
  return code_point <= 0x10FFFF && (code_point < 0xD800 || code_point > 0xDFFF);
}

}  // namespace

std::size_t well_formed_length(std::string_view bytes, std::size_t at) {
  const auto lead = static_cast<std::uint8_t>(bytes[at]);
  if (lead < 0x80) return 1;
  const LeadInfo info = read_lead(lead);
  // `at` must be below bytes.size(), or the subtraction would wrap; a sequence cut off by the end
  // gives 0.
  if (info.length == 0 || bytes.size() - at < info.length) return 0;
  char32_t code_point = info.payload;
  for (std::size_t i = 1; i < info.length; ++i) {
    const auto next = static_cast<std::uint8_t>(bytes[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    // For E2 82 AC the value goes from 0x2 to 0x82 to 0x20AC.
    code_point = (code_point << 6) | (next & 0x3Fu);
  }
  // C0 80 decodes to 0, below the 0x80 that two bytes require, so it is refused as overlong.
  if (code_point < info.smallest || !is_scalar_value(code_point)) return 0;
  return info.length;
}

bool valid_utf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t length = well_formed_length(bytes, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

void append_utf8(std::string& out, char32_t code_point) {
  const auto byte = [&](char32_t bits) { out += static_cast<char>(bits); };
  if (code_point < 0x80) {
    byte(code_point);
  } else if (code_point < 0x800) {
    byte(0xC0 | (code_point >> 6));
    byte(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    byte(0xE0 | (code_point >> 12));
    byte(0x80 | ((code_point >> 6) & 0x3F));
    byte(0x80 | (code_point & 0x3F));
  } else {
    byte(0xF0 | (code_point >> 18));
    byte(0x80 | ((code_point >> 12) & 0x3F));
    byte(0x80 | ((code_point >> 6) & 0x3F));
    byte(0x80 | (code_point & 0x3F));
  }
}

void violation(const char* property, std::string_view input) {
  constexpr std::size_t kShown = 512;
  std::fprintf(stderr, "\nPROPERTY VIOLATED: %s\ninput (%zu bytes, hex):", property, input.size());
  for (std::size_t i = 0; i < input.size() && i < kShown; ++i) {
    // The cast through uint8_t stops a negative char from being sign-extended: 0xFF prints as ff,
    // not ffffffff. A new row starts every 32 bytes.
    std::fprintf(stderr, "%s%02x", i % 32 == 0 ? "\n  " : " ", static_cast<unsigned>(static_cast<std::uint8_t>(input[i])));
  }
  std::fprintf(stderr, "%s\n", input.size() > kShown ? "\n  ..." : "");
  std::abort();
}

}  // namespace pfr_fuzz
