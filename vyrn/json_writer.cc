#include "vyrn/json_writer.h"

#include <nlohmann/json.hpp>

namespace vyrn {

std::string json_quote(std::string_view text) {
  using json = nlohmann::json;
  // ensure_ascii=false keeps UTF-8 text readable; dump escapes every
  // control character, so no raw newline can split the line.
  return json(std::string(text)).dump(-1, ' ', /*ensure_ascii=*/false, json::error_handler_t::replace);
}

std::string hook_envelope(std::string_view context) {
  return R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","additionalContext":)" + json_quote(context) +
         "}}\n";
}

}  // namespace vyrn
