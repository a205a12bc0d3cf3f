#include "testing/suite_run.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/utf8_path.h"
#include "suite/fixtures/case_report.h"

namespace pfr {
namespace {

namespace fs = std::filesystem;

struct Location {
  std::string file;  // the file name alone
  std::string message;
  std::string context;
};

// A failure reads "<path>:<line>\n<message><context>", the context opened
// by kContextOpening. (No message of the zoo's holds that opening.) One
// blank line follows the message however it ends, so whether it ended
// with a line feed cannot be seen: it is given without one.
Location split_failure(const std::string& failure) {
  const size_t line_break = failure.find('\n');
  const std::string where = failure.substr(0, line_break);
  std::string message = line_break == std::string::npos ? "" : failure.substr(line_break + 1);
  std::string context;
  if (const size_t at = message.find(kContextOpening); at != std::string::npos) {
    context = message.substr(at);
    message.resize(at);
  }
  if (message.ends_with('\n')) message.pop_back();
  return {fs::path(where.substr(0, where.rfind(':'))).filename().string(), std::move(message), std::move(context)};
}

void add_case(const nlohmann::json& test, SuiteReport& report) {
  const std::string name = test.at("name").get<std::string>();
  report.cases.insert(name);
  if (test.contains("failure_cause")) report.causes[name] = undo_bytewise_escapes(test.at("failure_cause").get<std::string>());
  if (test.contains("failure_fix")) report.fixes[name] = undo_bytewise_escapes(test.at("failure_fix").get<std::string>());
  if (!test.contains("failures")) return;
  for (const nlohmann::json& failure : test.at("failures")) {
    const Location location = split_failure(undo_bytewise_escapes(failure.at("failure").get<std::string>()));
    report.failure_files.insert(location.file);
    // One failure per case is the suite's rule; a second one is kept
    // visibly rather than dropped.
    std::string& message = report.failures[name];
    message += (message.empty() ? "" : "\n[and then]\n") + location.message;
    report.contexts[name] += location.context;
  }
}

}  // namespace

std::set<std::string> cases_run_again(const std::string& stdout_bytes) {
  std::set<std::string> names;
  size_t start = 0;
  while (start < stdout_bytes.size()) {
    size_t end = stdout_bytes.find('\n', start);
    if (end == std::string::npos) end = stdout_bytes.size();
    std::string line = stdout_bytes.substr(start, end - start);
    start = end + 1;
    if (line.ends_with('\r')) line.pop_back();
    if (!line.starts_with("  to run it again: ") && !line.starts_with("  to run these again: ")) continue;
    const size_t filter = line.rfind("--gtest_filter=");
    if (filter == std::string::npos) continue;
    std::string_view selected = std::string_view(line).substr(filter + 15);
    while (!selected.empty()) {
      const std::string_view one = selected.substr(0, selected.find(':'));
      names.insert(std::string(one.substr(one.find('.') + 1)));
      selected.remove_prefix(std::min(selected.size(), one.size() + 1));
    }
  }
  return names;
}

Failures as_shown(Failures messages) {
  for (auto& [name, message] : messages) {
    if (message.ends_with('\n')) message.pop_back();
  }
  return messages;
}

Sandbox::Sandbox() { fs::create_directory(suite_tmp()); }

std::vector<std::string> Sandbox::leftovers() const {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(suite_tmp())) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

SuiteRun run_suite(const Sandbox& sandbox, const fs::path& suite, Environment env,
                   const SuiteRunOptions& options) {
  const Environment row_env = env;
  // The system's temporary directory by every name a platform reads it from:
  // TMPDIR on POSIX; TMP, then TEMP, on Windows. A row may name its own.
  for (const char* name : {"TMPDIR", "TMP", "TEMP"}) {
    if (env.find(name) == nullptr) env.set(name, utf8_of(sandbox.suite_tmp()));
  }
  Command command;
  command.program = suite.string();
  command.args = {"--gtest_output=json:" + sandbox.report_file().string()};
  if (!options.filter.empty()) command.args.push_back("--gtest_filter=" + options.filter);
  command.args.insert(command.args.end(), options.args.begin(), options.args.end());
  const std::vector<std::string> suite_args = command.args;
  if (!options.limits.empty()) {
    // prlimit sets the limits on itself, then becomes the suite.
    std::vector<std::string> args = options.limits;
    args.push_back("--");
    args.push_back(utf8_of(command.program));
    args.insert(args.end(), command.args.begin(), command.args.end());
    command.program = "/usr/bin/prlimit";
    command.args = std::move(args);
  }
  command.env = std::move(env);
  const ProcessResult result = run_process(command);
  return {result.status,         read_report(sandbox.report_file()), result.stdout_bytes + result.stderr_bytes,
          result.stdout_bytes,   result.left_group_stopped,          result.stderr_bytes,
          suite,                 suite_args,                         row_env};
}

std::optional<SuiteReport> read_report(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const nlohmann::json doc = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.contains("testsuites")) return std::nullopt;
  SuiteReport report;
  for (const nlohmann::json& suite : doc.at("testsuites")) {
    for (const nlohmann::json& test : suite.at("testsuite")) add_case(test, report);
  }
  return report;
}

std::string undo_bytewise_escapes(const std::string& text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // U+0080..U+00FF are exactly the two-byte sequences led by C2 or C3.
    if ((lead == 0xC2 || lead == 0xC3) && i + 1 < text.size()) {
      const auto trail = static_cast<unsigned char>(text[++i]);
      bytes += static_cast<char>(((lead & 0x03U) << 6) | (trail & 0x3FU));
    } else {
      bytes += text[i];
    }
  }
  return bytes;
}

fs::path put_script(const Sandbox& sandbox, const std::string& name, const std::string& body) {
  const fs::path path = sandbox.root() / name;
  std::ofstream(path) << body;
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

}  // namespace pfr
