// Fuzzes pfr::decode_output_text and pfr::is_valid_utf8 against a reference
// decoder built on the independent validator: decoding must give valid
// UTF-8, leave valid input alone, be idempotent, and replace each maximal
// ill-formed subpart with exactly one U+FFFD.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/utf8_check.h"
#include "suite/fixtures/output_text.h"

namespace {

using pfr_fuzz::violation;
using pfr_fuzz::well_formed_length;

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// True when continuation bytes can be added to `prefix` until it is exactly
// one well-formed sequence. Only the byte right after the lead has a range
// narrower than 80..BF, so trying every value for it and 80 for the rest
// covers every completion.
bool completable(std::string_view prefix) {
  std::array<char, 4> candidate{};
  std::copy(prefix.begin(), prefix.end(), candidate.begin());
  for (std::size_t length = prefix.size() + 1; length <= candidate.size(); ++length) {
    std::fill(candidate.begin() + static_cast<std::ptrdiff_t>(prefix.size()), candidate.end(), '\x80');
    for (unsigned next = 0x80; next <= 0xBF; ++next) {
      candidate[prefix.size()] = static_cast<char>(next);
      if (well_formed_length(std::string_view(candidate.data(), length), 0) == length) return true;
    }
  }
  return false;
}

// The maximal subpart at `at`: the longest start of a well-formed sequence
// found there, or the one byte when even that byte starts none.
std::size_t maximal_subpart(std::string_view bytes, std::size_t at) {
  std::size_t length = 1;
  while (length < 3 && at + length < bytes.size() && completable(bytes.substr(at, length + 1))) ++length;
  return length;
}

std::string reference_decode(std::string_view bytes) {
  std::string text;
  for (std::size_t at = 0; at < bytes.size();) {
    if (const std::size_t length = well_formed_length(bytes, at); length != 0) {
      text.append(bytes.substr(at, length));
      at += length;
    } else {
      text.append(kReplacement);
      at += maximal_subpart(bytes, at);
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const bool input_valid = pfr_fuzz::valid_utf8(input);
  if (pfr::is_valid_utf8(input) != input_valid) violation("is_valid_utf8 agrees with the independent validator", input);

  const std::string text = pfr::decode_output_text(input);
  if (!pfr_fuzz::valid_utf8(text)) violation("decoded text is valid UTF-8", input);
  if (input_valid && text != input) violation("valid input decodes to itself", input);
  // Each replaced byte run is at least one byte and becomes three bytes.
  if (text.size() > 3 * input.size()) violation("decoded length <= 3 x input length", input);
  if (pfr::decode_output_text(text) != text) violation("decoding is idempotent", input);
  if (text != reference_decode(input)) violation("one U+FFFD per maximal ill-formed subpart", input);
  return 0;
}
