#include "testing/transcript.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <set>
#include <string_view>

#include "platform/utf8_path.h"

namespace pfr {
namespace {

namespace fs = std::filesystem;

constexpr bool kWindows = fs::path::preferred_separator == '\\';

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// After each `name` in `text`, the path it starts, up to a space, quote,
// colon or the like, with slashes for separators.
void forward_slashes_after(std::string& text, std::string_view name) {
  for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
    for (size_t i = at + name.size(); i < text.size() && std::string_view(" \t\n'\":;,)").find(text[i]) ==
                                                            std::string_view::npos;
         ++i) {
      if (text[i] == '\\') text[i] = '/';
    }
  }
}

// A word as a POSIX shell needs it, and as the suite writes one there:
// quoted where it holds more than letters, digits and _/.,:=@%+- (and the
// braces of a placeholder).
std::string posix_word(std::string_view word) {
  if (word.empty()) return "''";
  if (word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_/.,:=@%+-{}") ==
      std::string_view::npos) {
    return std::string(word);
  }
  std::string quoted = "'";
  for (const char c : word) quoted += c == '\'' ? std::string(R"('\'')") : std::string(1, c);
  return quoted + "'";
}

// Windows' cmd.exe form of a command line, `set "NAME=value" && ... "program"
// args`, in a POSIX shell's: `NAME=value ... program args`; empty for a line
// of any other form.
std::string posix_command_line(std::string_view line) {
  std::string out;
  while (line.starts_with("set \"")) {
    const size_t end = line.find("\" && ");
    const size_t equals = line.find('=');
    if (end == std::string_view::npos || equals == std::string_view::npos || equals > end) return "";
    out += std::string(line.substr(5, equals - 5)) + "=" + posix_word(line.substr(equals + 1, end - equals - 1)) + " ";
    line.remove_prefix(end + 5);
  }
  const size_t program_end = line.starts_with('"') ? line.find("\" ", 1) : std::string_view::npos;
  if (program_end == std::string_view::npos) return "";
  return out + posix_word(line.substr(1, program_end - 1)) + std::string(line.substr(program_end + 1));
}

// Each line of `text` that is a command line in cmd.exe's form, alone or
// after the summary's "  to run it again: ", in a POSIX shell's.
std::string posix_command_lines(const std::string& text) {
  std::string out;
  for (size_t start = 0; start < text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line(text.data() + start, end - start);
    std::string lead;
    for (const std::string_view label : {"  to run it again: ", "  to run these again: "}) {
      if (line.starts_with(label)) {
        lead = label;
        line.remove_prefix(label.size());
      }
    }
    const std::string posix = line.starts_with("set \"") || line.starts_with("\"") ? posix_command_line(line) : "";
    out.append(lead).append(posix.empty() ? std::string(line) : posix);
    if (end < text.size()) out += '\n';
    start = end + 1;
  }
  return out;
}

// What varies from run to run, by the form it has wherever it stands.
struct Varying {
  std::regex form;
  const char* written;
};

const std::vector<Varying>& varying() {
  static const std::vector<Varying> forms = {
      {std::regex(R"((\.(?:cc|h|inc)):[0-9]+)"), "$1:{line}"},
      {std::regex(R"(\([0-9]+ ms\))"), "({n} ms)"},
      {std::regex(R"(\([0-9]+ ms total\))"), "({n} ms total)"},
      {std::regex(R"(exited after [0-9]+(\.[0-9]+)? m?s\b)"), "exited after {time}"},
      {std::regex(R"(\.tmp[A-Za-z0-9]{6})"), ".tmp{random}"},
      // A shell's line on POSIX, PowerShell's on Windows; its own tests hold it.
      {std::regex(R"((\n   by hand(?: \(its home is gone\))?: )(?!as run )[^\n]+)"), "$1{command}"},
  };
  return forms;
}

std::string control_bytes_named(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\n' && c != '\t') || byte == 0x7F) {
      char name[8];
      std::snprintf(name, sizeof name, "{0x%02x}", byte);
      out += name;
    } else {
      out += c;
    }
  }
  return out;
}

std::string stream_section(std::string_view name, const std::string& bytes, const Placeholders& placeholders) {
  if (bytes.empty()) return "--- " + std::string(name) + ": empty\n";
  std::string text = transcribed(bytes, placeholders);
  if (!text.ends_with('\n')) text += "\n{no line feed at the end}\n";
  return "--- " + std::string(name) + "\n" + text;
}

// A value of the report as a line shows it: a string as its text, anything
// else as JSON.
std::string value_text(const nlohmann::ordered_json& value, const Placeholders& placeholders) {
  if (value.is_string()) return transcribed(undo_bytewise_escapes(value.get<std::string>()), placeholders);
  return value.dump();
}

bool is_count_or_stamp(const std::string& key) {
  static const std::set<std::string> kKeys = {"tests", "failures", "disabled", "errors", "timestamp", "time", "name"};
  return kKeys.contains(key);
}

// A case of the report: its outcome, then its properties, then each failure
// that the console does not show as it is.
std::string case_lines(const std::string& suite, const nlohmann::ordered_json& test, const std::string& console,
                       const Placeholders& placeholders) {
  static const std::set<std::string> kCaseKeys = {"name",   "file", "line", "status",    "result",
                                                  "timestamp", "time", "classname", "failures"};
  std::string outcome = "passed";
  if (test.value("status", "") == "NOTRUN") outcome = "not run";
  if (test.value("result", "") == "SKIPPED") outcome = "skipped";
  std::string failures;
  if (test.contains("failures")) {
    outcome = "failed";
    bool all_shown = true;
    for (const nlohmann::ordered_json& failure : test.at("failures")) {
      const std::string text = transcribed(undo_bytewise_escapes(failure.value("failure", "")), placeholders);
      // "file:line\nmessage": the console shows the message after its place.
      const size_t line_break = text.find('\n');
      const std::string message = line_break == std::string::npos ? text : text.substr(line_break + 1);
      if (!message.empty() && console.find(message) != std::string::npos) continue;
      all_shown = false;
      failures += "  failure:\n";
      for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        failures += "  | " + text.substr(start, end - start) + "\n";
        start = end + 1;
      }
    }
    if (all_shown) outcome += ", as the console shows it";
  }
  std::string lines = suite + "." + test.value("name", "?") + ": " + outcome + "\n";
  for (const auto& [key, value] : test.items()) {
    if (!kCaseKeys.contains(key)) lines += "  " + key + ": " + value_text(value, placeholders) + "\n";
  }
  return lines + failures;
}

// The report's text, when it wrote one.
std::optional<std::string> report_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The length a cause is cut to when it is the first line of a message that
// names no cause of its own: some 100 bytes, fewer to end on a character.
constexpr size_t kMostCauseBytes = 100;
constexpr size_t kFewestCauseBytes = kMostCauseBytes - 3;

// A cause cut from its message's first line ends where 100 bytes end, and a
// path before that makes the place machine's own: for each such cause, the
// whole line that it was cut from, as the transcript writes it, with the
// cut named.
Placeholders cut_causes(const std::string& report, const Placeholders& placeholders) {
  Placeholders cut;
  const nlohmann::ordered_json doc = nlohmann::ordered_json::parse(report, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) return cut;
  for (const nlohmann::ordered_json& suite : doc.value("testsuites", nlohmann::ordered_json::array())) {
    for (const nlohmann::ordered_json& test : suite.value("testsuite", nlohmann::ordered_json::array())) {
      const std::string cause = undo_bytewise_escapes(test.value("failure_cause", ""));
      if (!cause.ends_with("...") || !test.contains("failures") || test.at("failures").empty()) continue;
      const std::string failure = undo_bytewise_escapes(test.at("failures").at(0).value("failure", ""));
      const size_t start = failure.find('\n') + 1;
      const std::string line = failure.substr(start, failure.find('\n', start) - start);
      const std::string kept = cause.substr(0, cause.size() - 3);
      if (kept.size() < kFewestCauseBytes || kept.size() > kMostCauseBytes || line.size() <= kept.size() ||
          !line.starts_with(kept)) {
        continue;
      }
      cut.push_back({cause, transcribed(line, placeholders) + " {cut to some 100 bytes, then ...}"});
    }
  }
  return cut;
}

std::string report_section(const std::optional<std::string>& text, const std::string& console,
                           const Placeholders& placeholders) {
  if (!text) return "--- the JSON report: none written\n";
  const nlohmann::ordered_json doc = nlohmann::ordered_json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) return stream_section("the JSON report, not JSON", *text, placeholders);
  const auto count = [&doc](const char* key) { return std::to_string(doc.value(key, 0)); };
  std::string section = "--- the JSON report: " + count("tests") + " tests, " + count("failures") + " failures, " +
                        count("errors") + " errors, " + count("disabled") + " disabled\n";
  for (const auto& [key, value] : doc.items()) {
    if (!is_count_or_stamp(key) && key != "testsuites") section += key + ": " + value_text(value, placeholders) + "\n";
  }
  for (const nlohmann::ordered_json& suite : doc.value("testsuites", nlohmann::ordered_json::array())) {
    const std::string suite_name = suite.value("name", "?");
    for (const auto& [key, value] : suite.items()) {
      if (!is_count_or_stamp(key) && key != "testsuite") {
        section += suite_name + ": " + key + ": " + value_text(value, placeholders) + "\n";
      }
    }
    for (const nlohmann::ordered_json& test : suite.value("testsuite", nlohmann::ordered_json::array())) {
      section += case_lines(suite_name, test, console, placeholders);
    }
  }
  return section;
}

}  // namespace

std::string transcribed(std::string text, const Placeholders& placeholders) {
  if (kWindows) replace_all(text, "\r\n", "\n");
  Placeholders longest_first = placeholders;
  std::stable_sort(longest_first.begin(), longest_first.end(),
                   [](const Placeholder& a, const Placeholder& b) { return a.text.size() > b.text.size(); });
  for (const Placeholder& placeholder : longest_first) {
    replace_all(text, placeholder.text, placeholder.name);
    if (kWindows && placeholder.is_path) {
      std::string generic = placeholder.text;
      std::replace(generic.begin(), generic.end(), '\\', '/');
      replace_all(text, generic, placeholder.name);
    }
  }
  if (kWindows) {
    for (const Placeholder& placeholder : placeholders) {
      if (placeholder.is_path) forward_slashes_after(text, placeholder.name);
    }
    forward_slashes_after(text, "KVX_HOME");
    static const std::regex kExecutableSuffix(R"(\.exe(?![A-Za-z0-9_]))");
    text = posix_command_lines(std::regex_replace(text, kExecutableSuffix, ""));
  }
  for (const Varying& form : varying()) text = std::regex_replace(text, form.form, form.written);
  return control_bytes_named(text);
}

std::string process_transcript(const std::string& program, const std::vector<std::string>& args,
                               const Environment& env, const ProcessResult& result,
                               const Placeholders& placeholders) {
  // Each word as the transcript writes it, then quoted where a shell needs
  // it then: the same on every system.
  const auto word = [&placeholders](const std::string& text) { return posix_word(transcribed(text, placeholders)); };
  std::string command = "$";
  for (const auto& [name, value] : env.entries()) command += " " + name + "=" + word(value);
  command += " " + word(program);
  for (const std::string& arg : args) command += " " + word(arg);
  return command + "\nexit status: " + result.status.debug() + "\n" +
         stream_section("stdout", result.stdout_bytes, placeholders) +
         stream_section("stderr", result.stderr_bytes, placeholders);
}

std::string suite_transcript(const SuiteRun& run, const Sandbox& sandbox, Placeholders placeholders) {
  placeholders.push_back({utf8_of(sandbox.suite_tmp()), "{tmp}", true});
  placeholders.push_back({utf8_of(sandbox.root()), "{sandbox}", true});
  const std::optional<std::string> report = report_text(sandbox.report_file());
  if (report) {
    const Placeholders cut = cut_causes(*report, placeholders);
    placeholders.insert(placeholders.end(), cut.begin(), cut.end());
  }
  ProcessResult result;
  result.status = run.status;
  result.stdout_bytes = run.stdout_bytes;
  result.stderr_bytes = run.stderr_bytes;
  return process_transcript(utf8_of(run.program), run.args, run.env, result, placeholders) +
         report_section(report, transcribed(run.console, placeholders), placeholders);
}

}  // namespace pfr
