/*
 * Pins down classify_payload with a table of payloads, each run as its own named test, and one
 * separate test of how long and how printable a rejection reason may be. The rows vary where
 * "agent_id" stands and the ways input can fall short of one strict JSON object.
 */
#include "vyrn/payload.h"

#include <string>

#include "gtest/gtest.h"

namespace vyrn {
namespace {

struct PayloadCase {
  const char* name;
  // A std::string, not a C string, so that NulByteAfter can hold its five bytes; cut at the NUL it
  // would be a plain "{}" and pass.
  std::string bytes;
  PayloadKind kind;
};

// A depth of 2 gives {"deep":[[]]}. At the 200000 used below, a parser that recursed once per
// level could run out of stack.
std::string deeply_nested(size_t depth) {
  return R"({"deep":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

// Only a name met at depth 1 makes a subagent: in {"tool_input":{"agent_id":"a"}} it comes at
// depth 2. TruncatedSubagent and TrailingGarbage show "agent_id" before the error, and the failed
// parse must still win.
const PayloadCase kPayloads[] = {
    {"PlainObject", R"({"session_id":"s","tool_name":"Bash"})", PayloadKind::kMainAgent},
    {"EmptyObject", "{}", PayloadKind::kMainAgent},
    {"SurroundingWhitespace", " \n\t{}\r\n ", PayloadKind::kMainAgent},
    {"AgentIdString", R"({"session_id":"s","agent_id":"a"})", PayloadKind::kSubagent},
    {"AgentIdAnyValue", R"({"agent_id":{"nested":[1,2]}})", PayloadKind::kSubagent},
    {"AgentIdLastMember", R"({"a":{"b":1},"c":[{}],"agent_id":0})", PayloadKind::kSubagent},
    {"AgentIdEscapedName", R"({"agent\u005fid":"a"})", PayloadKind::kSubagent},
    {"AgentIdOnlyNested", R"({"tool_input":{"agent_id":"a"}})", PayloadKind::kMainAgent},
    {"AgentIdInNestedArray", R"({"items":[{"agent_id":"a"}]})", PayloadKind::kMainAgent},
    {"AgentIdAsValue", R"({"role":"agent_id"})", PayloadKind::kMainAgent},
    {"AgentIdPrefixOnly", R"({"agent_id_hint":"a","agent":"b"})", PayloadKind::kMainAgent},
    {"DeepNesting", deeply_nested(200000), PayloadKind::kMainAgent},
    {"Empty", "", PayloadKind::kRejected},
    {"OnlyWhitespace", " \n ", PayloadKind::kRejected},
    {"Garbage", "hello", PayloadKind::kRejected},
    {"Array", R"([{"agent_id":"a"}])", PayloadKind::kRejected},
    {"Null", "null", PayloadKind::kRejected},
    {"String", R"("{}")", PayloadKind::kRejected},
    {"Number", "42", PayloadKind::kRejected},
    {"Truncated", R"({"session_id":"s")", PayloadKind::kRejected},
    {"TruncatedSubagent", R"({"agent_id":"a",)", PayloadKind::kRejected},
    {"TwoObjects", "{}{}", PayloadKind::kRejected},
    {"TrailingGarbage", R"({"agent_id":"a"} x)", PayloadKind::kRejected},
    {"InvalidUtf8InString", "{\"a\":\"\xc3\x28\"}", PayloadKind::kRejected},
    {"InvalidUtf8InName", "{\"\xff\":1}", PayloadKind::kRejected},
    {"LoneSurrogateEscape", R"({"a":"\ud800"})", PayloadKind::kRejected},
    {"RawControlCharInString", "{\"a\":\"x\ny\"}", PayloadKind::kRejected},
    {"TrailingComma", R"({"a":1,})", PayloadKind::kRejected},
    {"SingleQuotes", "{'a':1}", PayloadKind::kRejected},
    {"Comment", "{} // done", PayloadKind::kRejected},
    {"NulByteAfter", std::string("{}\0{}", 5), PayloadKind::kRejected},
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const PayloadCase& row, std::ostream* os) { *os << row.name; }

class VyrnPayload : public ::testing::TestWithParam<PayloadCase> {};

TEST_P(VyrnPayload, Classifies) {
  const PayloadCase& c = GetParam();
  PayloadVerdict verdict = classify_payload(c.bytes);
  EXPECT_EQ(verdict.kind, c.kind) << verdict.reason;
  // Kind and reason must agree both ways: a rejection explains itself, and an accepted payload
  // carries no text.
  EXPECT_EQ(verdict.reason.empty(), c.kind != PayloadKind::kRejected) << verdict.reason;
}

// Row names become part of the test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, VyrnPayload, ::testing::ValuesIn(kPayloads),
                         [](const ::testing::TestParamInfo<PayloadCase>& row) { return row.param.name; });

// The reason goes to the host's log as one line; the parser's own message
// quotes the token it stopped in, which here is a MiB of raw bytes.
TEST(VyrnPayloadReason, StaysOneShortPrintableLine) {
  // The first input fails at its first raw newline, the second only at \xff after a MiB of x.
  for (const std::string& bytes : {"{\"a\":\"" + std::string(size_t{1} << 20, '\n'),
                                   "{\"a\":\"" + std::string(size_t{1} << 20, 'x') + "\xff\"}"}) {
    PayloadVerdict verdict = classify_payload(bytes);
    ASSERT_EQ(verdict.kind, PayloadKind::kRejected);
    // The clipped form comes to 27 + 240 + 3 = 270 bytes: lead-in, parser text and "...".
    EXPECT_LT(verdict.reason.size(), 400u);
    for (char c : verdict.reason) {
      ASSERT_TRUE(c >= 0x20 && c < 0x7f) << "byte " << static_cast<int>(c) << " in: " << verdict.reason;
    }
  }
}

}  // namespace
}  // namespace vyrn
