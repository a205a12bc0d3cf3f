#include "vyrn/payload.h"

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

namespace vyrn {
namespace {

using json = nlohmann::json;

// Watches the event stream for the two facts we need: whether the top-level
// value is an object and whether that object has an "agent_id" member. A
// top-level value of any other kind stops the parse at its first event.
class PayloadWatcher final : public nlohmann::json_sax<json> {
 public:
  bool null() override { return scalar("null"); }
  bool boolean(bool) override { return scalar("a boolean"); }
  bool number_integer(number_integer_t) override { return scalar("a number"); }
  bool number_unsigned(number_unsigned_t) override { return scalar("a number"); }
  bool number_float(number_float_t, const string_t&) override { return scalar("a number"); }
  bool string(string_t&) override { return scalar("a string"); }
  bool binary(binary_t&) override { return scalar("binary data"); }

  bool start_object(std::size_t) override {
    ++depth_;
    return true;
  }
  bool key(string_t& name) override {
    if (depth_ == 1 && name == "agent_id") has_agent_id_ = true;
    return true;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    if (depth_ == 0) return refuse("a JSON array");
    ++depth_;
    return true;
  }
  bool end_array() override {
    --depth_;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
    error_ = error.what();
    return false;
  }

  bool has_agent_id() const { return has_agent_id_; }
  const std::string& refusal() const { return refusal_; }
  const std::string& error() const { return error_; }

 private:
  bool scalar(const char* what) { return depth_ > 0 || refuse(what); }
  bool refuse(const char* what) {
    refusal_ = std::string("payload is ") + what + ", not a JSON object";
    return false;
  }

  std::size_t depth_ = 0;
  bool has_agent_id_ = false;
  std::string refusal_;
  std::string error_;
};

bool is_blank(std::string_view bytes) {
  return bytes.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The parser's message quotes the token it stopped in, which for a
// truncated string member can be the whole payload, raw bytes included.
std::string one_short_line(std::string_view text) {
  constexpr std::size_t kMax = 240;
  constexpr std::string_view kTag = "] ";
  if (text.starts_with("[json.exception.")) {
    std::size_t end = text.find(kTag);
    if (end != std::string_view::npos) text.remove_prefix(end + kTag.size());
  }
  std::string line;
  for (char c : text.substr(0, kMax)) {
    bool printable = c >= 0x20 && c < 0x7f;
    line.push_back(printable ? c : '?');
  }
  if (text.size() > kMax) line += "...";
  return line;
}

}  // namespace

PayloadVerdict classify_payload(std::string_view bytes) {
  if (is_blank(bytes)) return {PayloadKind::kRejected, "payload is empty"};
  // The parser takes a NUL byte for the end of its input, so "{}\0junk"
  // would pass. JSON allows no raw NUL anywhere, so any NUL rejects.
  if (size_t nul = bytes.find('\0'); nul != std::string_view::npos) {
    return {PayloadKind::kRejected, "payload is not valid JSON: NUL byte at offset " + std::to_string(nul)};
  }
  PayloadWatcher watcher;
  bool ok = json::sax_parse(bytes.begin(), bytes.end(), &watcher, json::input_format_t::json, /*strict=*/true);
  if (!watcher.refusal().empty()) return {PayloadKind::kRejected, watcher.refusal()};
  if (!ok) return {PayloadKind::kRejected, "payload is not valid JSON: " + one_short_line(watcher.error())};
  return {watcher.has_agent_id() ? PayloadKind::kSubagent : PayloadKind::kMainAgent, {}};
}

}  // namespace vyrn
