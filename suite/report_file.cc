/*
 * Works out which file a --gtest_output value names and repairs that file when it is an XML
 * report. The whole file is read into memory, passed through a filter that walks it one UTF-8
 * sequence at a time, and written back only if the filter changed something. It has to run once
 * GoogleTest has finished writing the report, since it works on what is on disk.
 */
#include "suite/report_file.h"

#include <fstream>
#include <iterator>

#include "platform/utf8_path.h"

namespace pfr {
namespace {

// U+FFFD in UTF-8. It is itself allowed, so filtering a text twice gives the same result as once.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence at `at`, or 0.
size_t sequence_length(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  size_t length = 0;
  // Only E0, ED, F0 and F4 narrow it: E0 80 AF, an overlong form, fails because 80 is below A0.
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The length test comes first and keeps the reads inside the text: for E2 82 at 0, 0 + 3 > 2
  // returns 0 before any further byte is read.
  if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if ((byte(at + i) & 0xC0U) != 0x80U) return 0;
  }
  return length;
}

bool allowed(std::string_view character) {
  if (character.size() == 1) {
    const unsigned char c = static_cast<unsigned char>(character[0]);
    return c >= 0x20 || c == '\t' || c == '\n' || c == '\r';
  }
  return character != "\xEF\xBF\xBE" && character != "\xEF\xBF\xBF";
}

}  // namespace

std::filesystem::path report_path(std::string_view format, std::string_view path, std::string_view program) {
  if (path.empty()) return path_of_utf8("test_detail." + std::string(format));
  if (path.back() == '/' || path.back() == '\\') {
    std::filesystem::path name = path_of_utf8(std::string(program)).filename();
    // Appended, not "." + format: GCC 12's -Wrestrict misfires at -O3 on
    // the sum of two temporaries.
    std::string extension = ".";
    extension += format;
    // Replaces an extension that is there already: suite.exe gives suite.xml.
    name.replace_extension(extension);
    return path_of_utf8(std::string(path)) / name;
  }
  return path_of_utf8(std::string(path));
}

std::string xml_allowed_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const size_t length = sequence_length(text, at);
    // A malformed sequence gives up just its first byte, and the next byte is tried as a lead of
    // its own. ED A0 80 thus becomes three replacements, and the loop moves on by at least one
    // byte each time.
    const std::string_view character = text.substr(at, length == 0 ? 1 : length);
    out += length != 0 && allowed(character) ? character : kReplacement;
    at += character.size();
  }
  return out;
}

bool make_xml_report_well_formed(std::string_view output, std::string_view program, std::string* problem) {
  const size_t colon = output.find(':');
  // Without a colon, substr takes the whole value, so a bare "xml" matches too and goes on with an
  // empty path.
  if (output.substr(0, colon) != "xml") return true;
  const std::string_view path = colon == std::string_view::npos ? std::string_view() : output.substr(colon + 1);
  const std::filesystem::path file = report_path("xml", path, program);
  std::ifstream in(file, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that can't be opened sets failbit without eofbit and ends here; an empty one passes and
  // is left alone.
  if (!in.eof() && in.fail()) {
    *problem = "could not read back the report " + utf8_of(file);
    return false;
  }
  in.close();
  const std::string allowed_text = xml_allowed_text(written);
  if (allowed_text == written) return true;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << allowed_text;
  // Closing flushes what is still buffered, so the check below also sees a write that fails only
  // then.
  out.close();
  if (!out) {
    *problem = "could not write the report " + utf8_of(file);
    return false;
  }
  return true;
}

}  // namespace pfr
