// The JSON text that vyrn hands back to its host: the hook envelope, and
// the quoting of a string that it and the sentinel's text (sentinel.h)
// share. Pure functions, safe from any thread; they throw nothing but
// std::bad_alloc.
#ifndef VYRN_JSON_WRITER_H_
#define VYRN_JSON_WRITER_H_

#include <string>
#include <string_view>

namespace vyrn {

// `text` as a JSON string literal, quotes included. Bytes that are not
// valid UTF-8 become U+FFFD, so the result is always valid JSON whatever
// the environment put into `text`.
std::string json_quote(std::string_view text);

// The PreToolUse hook reply carrying `context` for the assistant: exactly
// one line, terminated by "\n".
std::string hook_envelope(std::string_view context);

}  // namespace vyrn

#endif  // VYRN_JSON_WRITER_H_
