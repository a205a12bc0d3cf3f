// Shared by the fuzz targets: a UTF-8 validator written apart from the one
// in suite/fixtures/ (it decodes the code point and checks its range instead of
// walking a table of lead bytes), so a mistake in one is caught by the other,
// and the one way a target reports a broken property.
#ifndef PFR_FUZZ_UTF8_CHECK_H_
#define PFR_FUZZ_UTF8_CHECK_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace pfr_fuzz {

// The length of the well-formed sequence that starts at `at`, or 0 when the
// bytes there do not form one (bad lead, missing or bad continuation,
// overlong form, surrogate, or a code point above U+10FFFF).
std::size_t well_formed_length(std::string_view bytes, std::size_t at);

bool valid_utf8(std::string_view bytes);

// Appends `code_point` (at most U+10FFFF, no surrogate) as UTF-8.
void append_utf8(std::string& out, char32_t code_point);

// Prints which property broke and the input (as hex), then aborts so that
// libFuzzer saves the input as a crash artifact.
[[noreturn]] void violation(const char* property, std::string_view input);

}  // namespace pfr_fuzz

#endif  // PFR_FUZZ_UTF8_CHECK_H_
