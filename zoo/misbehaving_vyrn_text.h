// What the zoo's misbehaving vyrn prints (its own wording, not the
// stand-in's of vyrn/primer.cc). The misbehaving vyrn prints it; the zoo's
// rows expect to find it quoted whole in the suite's failure messages, so
// both take it from here rather than keep two copies in step.
#ifndef PFR_ZOO_MISBEHAVING_VYRN_TEXT_H_
#define PFR_ZOO_MISBEHAVING_VYRN_TEXT_H_

#include <array>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zoo {

// What xml_forbidden_characters prints: U+FFFE, U+FFFF and C0 controls,
// none of which XML 1.0 allows, around a U+FFFD that it does.
inline constexpr std::string_view kXmlForbidden = "zoo \xEF\xBF\xBE \xEF\xBF\xBF \x01\x0b\x1b\x7f \xEF\xBF\xBD end";


// The primer of a correct first install, for `version`.
inline std::string misbehaving_vyrn_primer(std::string_view version) {
  return "<kvx-primer>\n"
         "<version>" +
         std::string(version) +
         "</version>\n"
         "--- KVX Getting Started ---\n"
         "The KVX plugin is installed! Do you want a brief primer?\n"
         "Answer \"Yes\" or \"Skip\".\n"
         "/live shows who is online\n"
         "/clear empties the shared channel\n"
         "/commune opens the shared channel\n"
         "/list-agents lists every agent\n"
         "/send messages one agent\n"
         "/signoff leaves the shared channel\n"
         "</kvx-primer>";
}

// The commands of the primer's list, in the order the suite looks for them,
// each with the fault that leaves its line out of the primer.
struct ListedCommand {
  std::string_view command;
  std::string_view drop_fault;
};
inline constexpr std::array<ListedCommand, 6> kListedCommands = {{
    {"/live", "drop_live"},
    {"/clear", "drop_clear"},
    {"/commune", "drop_commune"},
    {"/list-agents", "drop_list_agents"},
    {"/send", "drop_send"},
    {"/signoff", "drop_signoff"},
}};

// One hook envelope for `event` carrying `context`, without a line feed.
// Members keep the order in which a hook host documents them.
inline std::string envelope_line(std::string_view event, const nlohmann::ordered_json& context) {
  nlohmann::ordered_json inner;
  inner["hookEventName"] = std::string(event);
  inner["additionalContext"] = context;
  nlohmann::ordered_json envelope;
  envelope["hookSpecificOutput"] = std::move(inner);
  return envelope.dump();
}

// `json` (JSON text) with each <, > and & written as \u003c, \u003e and
// \u0026, as some JSON encoders write them by default; a host decodes them
// back. Those characters stand only inside strings, so the text stays the
// same JSON.
inline std::string with_markup_escaped(std::string_view json) {
  std::string escaped;
  for (char c : json) {
    if (c == '<') escaped += "\\u003c";
    else if (c == '>') escaped += "\\u003e";
    else if (c == '&') escaped += "\\u0026";
    else escaped += c;
  }
  return escaped;
}

// Members that an envelope line may carry in front of its own: one that
// makes the line no JSON to any host, and two that hosts read although no
// double holds the number and the surrogate lacks its other half.
inline constexpr std::string_view kDoubledSignMember = R"("n":--1)";
inline constexpr std::string_view kHostReadMembers = R"("n":1e400,"s":"\ud800")";

// `line`, one JSON object, with `member` as its first member.
inline std::string with_first_member(const std::string& line, std::string_view member) {
  return "{" + std::string(member) + "," + line.substr(1);
}

// `text` with its first `from` replaced by `to`. A `from` that is not there
// is a slip in the zoo itself; it must not quietly leave the text as it was
// (a row would then test the unedited primer), so it throws.
inline std::string replaced(std::string text, std::string_view from, std::string_view to) {
  const size_t at = text.find(from);
  if (at == std::string::npos) throw std::invalid_argument("zoo: text to replace is missing: " + std::string(from));
  return text.replace(at, from.size(), to);
}

// `primer` without the line of its command list that begins with
// `command`; throws, as replaced() does, when there is none.
inline std::string without_command_line(const std::string& primer, std::string_view command) {
  const size_t start = primer.find("\n" + std::string(command) + " ");
  if (start == std::string::npos) throw std::invalid_argument("zoo: no line for " + std::string(command));
  return primer.substr(0, start) + primer.substr(primer.find('\n', start + 1));
}

}  // namespace zoo

#endif  // PFR_ZOO_MISBEHAVING_VYRN_TEXT_H_
