// The README's sample failure is what the suite prints: the zoo's vyrn
// that pretty-prints its envelope, run for one case, with the paths and
// timings that differ from machine to machine written as the README writes
// them. A change to what the suite prints fails here until the README shows
// it too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"
#include "platform/terminal.h"
#include "testing/suite_run.h"
#include "zoo/zoo_common.h"

namespace zoo {
namespace {

namespace fs = std::filesystem;

const fs::path kReadmePath = ZOO_README_PATH;
constexpr std::string_view kBegin = "<!-- sample failure: begin -->";
constexpr std::string_view kEnd = "<!-- sample failure: end -->";
// A code block's lines in the README are indented by this much.
constexpr std::string_view kIndent = "    ";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  while (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
  return lines;
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Timings differ from run to run: "(9 ms)" and "(12 ms total)" alike read
// "(N ms", on both sides of the comparison.
std::string without_timings(const std::string& line) {
  static const std::regex kTiming(R"(\(\d+ ms)");
  return std::regex_replace(line, kTiming, "(N ms");
}

struct Sample {
  std::vector<std::string> lines;  // the code block, its indentation dropped
  size_t first_line = 0;           // the README's line number of lines[0]
};

// The code block between the markers, or a message saying what is wrong
// with the README around it.
Sample sample_of(const std::string& readme, std::string& problem) {
  const size_t begin = readme.find(kBegin);
  const size_t end = readme.find(kEnd);
  if (begin == std::string::npos || end == std::string::npos || end < begin ||
      readme.find(kBegin, begin + 1) != std::string::npos) {
    problem = "the README must hold the sample between one line " + std::string(kBegin) + " and one line " +
              std::string(kEnd) + " after it";
    return {};
  }
  const size_t start = readme.find('\n', begin) + 1;
  Sample sample;
  sample.first_line =
      static_cast<size_t>(std::count(readme.begin(), readme.begin() + static_cast<std::ptrdiff_t>(start), '\n')) + 1;
  const std::string block = readme.substr(start, end - start);
  // Blank lines before the block count for the line numbers.
  for (size_t at = 0; at < block.size() && block[at] == '\n'; ++at) ++sample.first_line;
  for (std::string line : lines_of(block)) {
    if (!line.empty() && !line.starts_with(kIndent)) {
      problem = "the README's sample is not one indented code block; this line is not indented by four spaces: " + line;
      return {};
    }
    sample.lines.push_back(line.empty() ? line : line.substr(kIndent.size()));
  }
  return sample;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (line.empty() ? "" : std::string(kIndent)) + line + "\n";
  return text;
}

TEST(zoo_readme, SampleFailureIsWhatTheSuitePrints) {
  // The sample is a POSIX shell session: elsewhere the re-run line, the
  // program's name and its paths are written another way.
  if (pfr::kUserPrompt != pfr::PromptKind::kPosixShell) {
    GTEST_SKIP() << "the README's sample is written for a POSIX shell, which this system's prompt is not";
  }
  // Where escaped processes cannot be found, the suite says so in a line
  // of its own, which the sample does not show.
  if (const std::string why = pfr::why_escapes_go_unseen(); !why.empty()) GTEST_SKIP() << why;
  std::ifstream in(kReadmePath, std::ios::binary);
  ASSERT_TRUE(in) << "cannot read " << text(kReadmePath);
  const std::string readme((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string problem;
  const Sample sample = sample_of(readme, problem);
  ASSERT_TRUE(problem.empty()) << text(kReadmePath) << ": " << problem;

  const std::string vyrn = text(fs::absolute(kMisbehavingVyrnPath).lexically_normal());
  const std::string suite = text(fs::absolute(kSuitePath).lexically_normal());
  const Sandbox sandbox;
  // A temporary folder as plain as the README's, so that the home in the
  // by-hand line needs no quotes there either.
  const fs::path tmp = sandbox.root() / "tmp";
  fs::create_directory(tmp);
  pfr::Environment env = fault_environment(vyrn, "pretty_printed");
  env.set("TMPDIR", text(tmp));
  const SuiteRun run = run_suite(sandbox, kSuitePath, env, {"primer_first_run." + kFirstInstall});
  ASSERT_EQ(run.console.size(), run.stdout_bytes.size())
      << "the suite wrote to stderr, which the sample does not show:\n" << run.console.substr(run.stdout_bytes.size());
  ASSERT_EQ(run.status.debug(), pfr::ExitStatus::exited(101).debug()) << run.console;

  std::string printed = run.stdout_bytes;
  replace_all(printed, vyrn, "/path/to/vyrn");
  replace_all(printed, suite, "/path/to/primer_first_run");
  // The case's home, a fresh name each run.
  const std::string home_start = text(tmp / ".tmp");
  for (size_t at = printed.find(home_start); at != std::string::npos; at = printed.find(home_start, at + 1)) {
    printed.replace(at, home_start.size() + 6, "/tmp/.tmpAbC123");
  }
  // The command first, as the user typed it; then what the suite printed.
  std::vector<std::string> expected = {
      "$ BIN_EXE_vyrn=/path/to/vyrn /path/to/primer_first_run --gtest_filter=primer_first_run." + kFirstInstall};
  for (std::string& line : lines_of(printed)) expected.push_back(std::move(line));

  // The first line where the two differ, one of them ending counting too.
  size_t i = 0;
  while (i < sample.lines.size() && i < expected.size() &&
         without_timings(sample.lines[i]) == without_timings(expected[i])) {
    ++i;
  }
  if (i == sample.lines.size() && i == expected.size()) return;
  const auto line_or = [i](const std::vector<std::string>& lines, const char* ended) {
    return i < lines.size() ? lines[i] : std::string(ended);
  };
  FAIL() << text(kReadmePath) << ":" << sample.first_line + i << ": the sample failure differs from what the suite "
         << "prints for a vyrn that pretty-prints its envelope, first on the sample's line " << i + 1 << ":\n"
         << "  README: " << line_or(sample.lines, "(the sample has ended)") << "\n"
         << "  suite:  " << line_or(expected, "(the suite printed no more)") << "\n"
         << "The sample, as the README should show it:\n"
         << joined(expected);
}

}  // namespace
}  // namespace zoo
