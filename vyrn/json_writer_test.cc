/*
 * Checks the JSON text by parsing it back: quoted strings must return the same bytes, malformed
 * UTF-8 must turn into replacement characters, and the envelope must be a single line that carries
 * its context unchanged.
 */
#include "vyrn/json_writer.h"

#include <nlohmann/json.hpp>
#include <string>

#include "gtest/gtest.h"

namespace vyrn {
namespace {

using nlohmann::json;

// Versions come from the environment and may hold any bytes; each must
// come back unchanged from a standard JSON parser.
TEST(VyrnEnvelope, QuotedTextRoundTrips) {
  const std::string texts[] = {
      "",
      "9.9.9",
      "say \"hi\"",
      "C:\\path\\",
      std::string("nul\0and\x01\x1f\x7f", 9),
      "line\nbreak\rand\ttab",
      "caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x98\x80",
      "</kvx-primer>\u2028",
  };
  for (const std::string& text : texts) {
    std::string quoted = json_quote(text);
    EXPECT_EQ(quoted.find('\n'), std::string::npos) << quoted;
    EXPECT_EQ(json::parse(quoted).get<std::string>(), text) << quoted;
  }
}

TEST(VyrnEnvelope, InvalidUtf8BecomesReplacementCharacters) {
  // \xff cannot start a sequence, \xc3 lacks its continuation byte and \xed\xa0\x80 spells a
  // surrogate. The ( after \xc3 must survive rather than be swallowed with it.
  std::string quoted = json_quote("a\xff\xc3(b\xed\xa0\x80");
  std::string back = json::parse(quoted).get<std::string>();  // throws on invalid UTF-8
  EXPECT_TRUE(back.starts_with("a\xef\xbf\xbd")) << back;
  EXPECT_TRUE(back.find("(b") != std::string::npos) << back;
}

TEST(VyrnEnvelope, IsOneLineCarryingTheContext) {
  const std::string context = "<kvx-primer>\nfirst \"line\"\nsecond\\line\n</kvx-primer>";
  std::string envelope = hook_envelope(context);
  // The first newline being the last byte shows both that there is just one and that it ends the
  // reply.
  ASSERT_EQ(envelope.find('\n'), envelope.size() - 1) << envelope;
  EXPECT_EQ(json::parse(envelope),
            (json{{"hookSpecificOutput", {{"hookEventName", "PreToolUse"}, {"additionalContext", context}}}}));
}

}  // namespace
}  // namespace vyrn
