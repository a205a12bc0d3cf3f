// Shared by the fuzz targets: a second JSON reader, written apart from the
// suite's (suite/fixtures/json_line.h) to check it. It shares no code with it
// and hands nothing to any other parser: it reads a line by recursive
// descent into a whole document, tells numbers by a table of states,
// decodes strings to UTF-16 code units first and pairs surrogates
// afterwards, and checks raw UTF-8 with the fuzz targets' own validator.
// What it takes is what RFC 8259 calls one JSON text, as the readers of
// hook hosts take it: numbers of any size, a lone surrogate escape as
// U+FFFD, a repeated member name answered by its last member.
#ifndef PFR_FUZZ_RFC_READER_H_
#define PFR_FUZZ_RFC_READER_H_

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pfr_fuzz {

struct JsonMember;

struct JsonDocument {
  enum class Type { kObject, kArray, kString, kNumber, kTrue, kFalse, kNull };
  Type type = Type::kNull;
  std::string text;  // a string's value (UTF-8), or a number as written
  std::vector<JsonMember> members;  // an object's, in order, repeats kept
  std::vector<JsonDocument> items;                           // an array's

  // The last member named `name` of an object, or nullptr.
  const JsonDocument* member(std::string_view name) const;
};

struct JsonMember {
  std::string name;
  JsonDocument value;
};

// `line` as one JSON text (white space around the value allowed), or none
// when it is not one, or nests objects and arrays deeper than
// `max_depth`.
std::optional<JsonDocument> read_json_text(std::string_view line, std::size_t max_depth);

}  // namespace pfr_fuzz

#endif  // PFR_FUZZ_RFC_READER_H_
