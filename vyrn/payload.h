// Decides what kind of hook payload arrived, without building a document:
// payloads can be tens of MiB and this runs before every tool call.
//
// classify_payload is a pure function of its input; it is thread-safe and
// never throws except std::bad_alloc.
#ifndef VYRN_PAYLOAD_H_
#define VYRN_PAYLOAD_H_

#include <string>
#include <string_view>

namespace vyrn {

enum class PayloadKind {
  kMainAgent,  // a well-formed JSON object without a top-level "agent_id"
  kSubagent,   // a well-formed JSON object with a top-level "agent_id"
  kRejected,   // anything else: not JSON, not an object, trailing bytes...
};

struct PayloadVerdict {
  PayloadKind kind;
  // Why a payload was rejected: one line of printable ASCII, a few hundred
  // bytes at most whatever the payload held. Empty otherwise.
  std::string reason;
};

// Strict RFC 8259 JSON: one value, valid UTF-8, nothing after it but
// whitespace. Member names are compared after unescaping, so
// "agent\u005fid" names the same member as "agent_id".
PayloadVerdict classify_payload(std::string_view bytes);

}  // namespace vyrn

#endif  // VYRN_PAYLOAD_H_
