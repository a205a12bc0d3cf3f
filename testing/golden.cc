#include "testing/golden.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>
#include <vector>

#include "platform/environment.h"
#include "platform/utf8_path.h"

namespace pfr {
namespace {

namespace fs = std::filesystem;

// Lines shown around each change.
constexpr size_t kContext = 3;
// Past this many cells the middle of two texts is shown as replaced whole:
// a diff of two unrelated long texts says no more line by line.
constexpr size_t kMostCells = size_t{16} << 20;

// Each line with its line feed, if it has one: a last line without one
// differs from the same line with it.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    const size_t next = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, next - start));
    start = next;
  }
  return lines;
}

enum class Op : uint8_t { kSame, kRemoved, kAdded };

struct Step {
  Op op;
  size_t before;  // index into the lines before (kSame, kRemoved)
  size_t after;   // index into the lines after (kSame, kAdded)
};

// The steps from `a` to `b`: the lines they share, longest first, as a
// longest common subsequence finds them, the rest removed or added.
std::vector<Step> steps_between(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
  size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
  const size_t n = a.size() - head - tail;
  const size_t m = b.size() - head - tail;

  std::vector<Step> steps;
  for (size_t i = 0; i < head; ++i) steps.push_back({Op::kSame, i, i});
  if (n > 0 && m > 0 && (n + 1) * (m + 1) <= kMostCells) {
    // longest[i][j]: the longest common subsequence of a's middle from i
    // and b's middle from j.
    std::vector<uint32_t> longest((n + 1) * (m + 1), 0);
    const auto at = [m](size_t i, size_t j) { return i * (m + 1) + j; };
    for (size_t i = n; i-- > 0;) {
      for (size_t j = m; j-- > 0;) {
        longest[at(i, j)] = a[head + i] == b[head + j] ? longest[at(i + 1, j + 1)] + 1
                                                       : std::max(longest[at(i + 1, j)], longest[at(i, j + 1)]);
      }
    }
    size_t i = 0, j = 0;
    while (i < n || j < m) {
      if (i < n && j < m && a[head + i] == b[head + j]) {
        steps.push_back({Op::kSame, head + i++, head + j++});
      } else if (j == m || (i < n && longest[at(i + 1, j)] >= longest[at(i, j + 1)])) {
        steps.push_back({Op::kRemoved, head + i++, 0});
      } else {
        steps.push_back({Op::kAdded, 0, head + j++});
      }
    }
  } else {
    for (size_t i = 0; i < n; ++i) steps.push_back({Op::kRemoved, head + i, 0});
    for (size_t j = 0; j < m; ++j) steps.push_back({Op::kAdded, 0, head + j});
  }
  for (size_t k = 0; k < tail; ++k) steps.push_back({Op::kSame, a.size() - tail + k, b.size() - tail + k});
  return steps;
}

// One line of a hunk: its mark, the line without its line feed, and the
// note that a diff adds for a last line that has none.
void append_line(std::string& out, char mark, std::string_view line) {
  out += mark;
  if (line.ends_with('\n')) {
    out.append(line);
  } else {
    out.append(line).append("\n\\ No newline at end of file\n");
  }
}

// "-3,4" or "+3,4"; an empty range names the line before it, as diff does.
std::string range_text(char sign, size_t first, size_t count) {
  return sign + std::to_string(count == 0 ? first : first + 1) + "," + std::to_string(count);
}

std::string read_file(const fs::path& path, bool* found) {
  std::ifstream in(path, std::ios::binary);
  *found = static_cast<bool>(in);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes `text` to `path` whole: through a file beside it, renamed over it,
// so that a reader (or a second writer) never sees half of it.
bool write_whole(const fs::path& path, const std::string& text, std::string* problem) {
  std::random_device entropy;
  fs::path temporary = path;
  temporary += ".blessing." + std::to_string(entropy());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
      *problem = "cannot write " + utf8_of(temporary);
      return false;
    }
  }
  std::error_code error;
  fs::rename(temporary, path, error);
  if (error) {
    *problem = "cannot rename " + utf8_of(temporary) + " to " + utf8_of(path) + ": " + error.message();
    fs::remove(temporary, error);
    return false;
  }
  return true;
}

}  // namespace

std::string unified_diff(std::string_view before, std::string_view after, std::string_view before_name,
                         std::string_view after_name) {
  const std::vector<std::string_view> a = lines_of(before);
  const std::vector<std::string_view> b = lines_of(after);
  const std::vector<Step> steps = steps_between(a, b);
  std::string out;
  size_t k = 0;
  while (k < steps.size()) {
    if (steps[k].op == Op::kSame) {
      ++k;
      continue;
    }
    // A hunk: from kContext lines before this change to kContext lines after
    // the last change that lies within 2 * kContext lines of the one before.
    const size_t start = k >= kContext ? k - kContext : 0;
    size_t end = k;
    for (size_t same_run = 0; end < steps.size(); ++end) {
      same_run = steps[end].op == Op::kSame ? same_run + 1 : 0;
      if (same_run > 2 * kContext) break;
    }
    while (end > k && steps[end - 1].op == Op::kSame) --end;
    end = std::min(steps.size(), end + kContext);

    // Where the hunk starts in each text: the lines of each before it.
    size_t a_first = 0, b_first = 0, a_count = 0, b_count = 0;
    for (size_t s = 0; s < start; ++s) {
      a_first += steps[s].op != Op::kAdded ? 1U : 0U;
      b_first += steps[s].op != Op::kRemoved ? 1U : 0U;
    }
    std::string body;
    for (size_t s = start; s < end; ++s) {
      switch (steps[s].op) {
        case Op::kSame:
          append_line(body, ' ', a[steps[s].before]);
          ++a_count;
          ++b_count;
          break;
        case Op::kRemoved:
          append_line(body, '-', a[steps[s].before]);
          ++a_count;
          break;
        case Op::kAdded:
          append_line(body, '+', b[steps[s].after]);
          ++b_count;
          break;
      }
    }
    if (out.empty()) out = "--- " + std::string(before_name) + "\n+++ " + std::string(after_name) + "\n";
    out += "@@ " + range_text('-', a_first, a_count) + " " + range_text('+', b_first, b_count) + " @@\n" + body;
    k = end;
  }
  return out;
}

testing::AssertionResult matches_golden(const fs::path& golden, const std::string& text) {
  bool found = false;
  const std::string held = read_file(golden, &found);
  // Blessing writes each file, changed or not: one that no test wrote is
  // one that no test holds any more.
  if (get_process_env(std::string(kBlessVariable)) == "1") {
    std::string problem;
    if (!write_whole(golden, text, &problem)) return testing::AssertionFailure() << "blessing failed: " << problem;
    return testing::AssertionSuccess();
  }
  if (found && held == text) return testing::AssertionSuccess();
  const std::string name = utf8_of(golden);
  testing::AssertionResult failure = testing::AssertionFailure();
  if (!found) failure << "there is no golden file " << name << "; ";
  return failure << "what the test produced differs from " << name << " (" << kBlessVariable
                 << "=1 writes it there, `./dev.sh bless` every such file):\n"
                 << unified_diff(held, text, name, "what the test produced");
}

}  // namespace pfr
