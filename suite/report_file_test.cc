#include "suite/report_file.h"

#include <gtest/gtest.h>

#include <string>

namespace pfr {
namespace {

// What XML 1.0 allows stays as it is; anything else, and each byte that
// is no well-formed UTF-8, becomes one U+FFFD.
TEST(XmlAllowedTextTest, ReplacesWhatXmlCannotHold) {
  const std::string r = "\xEF\xBF\xBD";
  struct Row {
    std::string in;
    std::string out;
  };
  const Row rows[] = {
      {"plain <a> & \t\n\r", "plain <a> & \t\n\r"},
      {std::string("\x00\x01\x08\x0b\x0c\x1f", 6), r + r + r + r + r + r},
      {"\x7f \xC2\x85 \xED\x9F\xBF \xEE\x80\x80 \xEF\xBF\xBD \xF0\x90\x80\x80 \xF4\x8F\xBF\xBF",
       "\x7f \xC2\x85 \xED\x9F\xBF \xEE\x80\x80 \xEF\xBF\xBD \xF0\x90\x80\x80 \xF4\x8F\xBF\xBF"},
      {"a\xEF\xBF\xBE" "b\xEF\xBF\xBF" "c", "a" + r + "b" + r + "c"},
      {"\xED\xA0\x80", r + r + r},              // a surrogate
      {"\xC0\xAF \xE0\x80\xAF", r + r + " " + r + r + r},  // overlong forms
      {"\xF4\x90\x80\x80", r + r + r + r},      // above U+10FFFF
      {"\xFF\xC3", r + r},                      // no lead; a lead cut short
      {"\xE2\x82", r + r},
  };
  for (const Row& row : rows) EXPECT_EQ(xml_allowed_text(row.in), row.out) << row.in;
}

}  // namespace
}  // namespace pfr
