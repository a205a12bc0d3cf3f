/*
 * Decides whether a filter selects a name, and writes an XML or JSON report that holds one error.
 * A filter is cut at its first '-' into a positive and a negative part, each part at ':' into
 * patterns, and the patterns go one by one through a wildcard matcher. with_suite_name cuts a
 * filter the same way, so its result can be given to filter_selects. Nothing is kept between
 * calls.
 */
#include "suite/empty_selection.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/utf8_path.h"
#include "suite/report_file.h"

namespace pfr {
namespace {

bool glob_matches(std::string_view pattern, std::string_view name) {
  // Iterative wildcard match, going back to the last '*' on a mismatch.
  size_t p = 0, n = 0, star = std::string_view::npos, star_name = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_name = n;
    } else if (star != std::string_view::npos) {
      // The last '*' takes one more character and matching resumes after it. With a*c and abcc,
      // '*' first takes nothing, then b, then bc, and the final c matches. Earlier stars need no
      // second try, since the last one can absorb whatever they would have.
      p = star + 1;
      n = ++star_name;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool any_matches(std::string_view patterns, std::string_view name) {
  size_t start = 0;
  while (true) {
    const size_t end = patterns.find(':', start);
    // After the last ':' end is npos, and substr cuts the oversized count down to the rest of the
    // text. An empty pattern matches an empty name alone.
    if (glob_matches(patterns.substr(start, end - start), name)) return true;
    if (end == std::string_view::npos) return false;
    start = end + 1;
  }
}

std::string xml_escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      // An XML parser turns a raw line break inside an attribute into a space; the character
      // reference keeps the lines of a message apart.
      case '\n': out += "&#x0A;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string xml_report(std::string_view suite_name, const std::string& message) {
  const std::string suite = xml_escaped(suite_name);
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<testsuites tests=\"1\" failures=\"0\" disabled=\"0\" errors=\"1\" time=\"0\" name=\"AllTests\">\n"
         "  <testsuite name=\"" + suite + "\" tests=\"1\" failures=\"0\" disabled=\"0\" skipped=\"0\" errors=\"1\" time=\"0\">\n"
         "    <testcase name=\"selection\" status=\"run\" result=\"completed\" time=\"0\" classname=\"" + suite + "\">\n"
         "      <error message=\"" + xml_escaped(message) + "\" type=\"\"></error>\n"
         "    </testcase>\n"
         "  </testsuite>\n"
         "</testsuites>\n";
}

std::string json_report(std::string_view suite_name, const std::string& message) {
  const nlohmann::json error_case = {{"name", "selection"}, {"status", "RUN"},      {"result", "COMPLETED"},
                                     {"time", "0s"},        {"classname", suite_name},
                                     {"failures", {{{"failure", message}, {"type", ""}}}}};
  const nlohmann::json suite = {{"name", suite_name}, {"tests", 1}, {"failures", 0}, {"disabled", 0},
                                {"errors", 1},        {"time", "0s"}, {"testsuite", {error_case}}};
  const nlohmann::json report = {{"tests", 1},   {"failures", 0},       {"disabled", 0},          {"errors", 1},
                                 {"time", "0s"}, {"name", "AllTests"}, {"testsuites", {suite}}};
  // Bytes that are not valid UTF-8 come out as U+FFFD; with the default handler dump would throw
  // on them.
  return report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace

bool filter_selects(std::string_view filter, std::string_view full_name) {
  const size_t dash = filter.find('-');
  std::string_view positive = filter.substr(0, dash);
  // A filter such as -a* has no positive part and means every name but those that start with a.
  if (positive.empty()) positive = "*";
  if (!any_matches(positive, full_name)) return false;
  return dash == std::string_view::npos || !any_matches(filter.substr(dash + 1), full_name);
}

std::string with_suite_name(std::string_view filter, std::string_view suite_name) {
  const auto named = [suite_name](std::string_view patterns) {
    std::string out;
    size_t start = 0;
    while (true) {
      const size_t end = patterns.find(':', start);
      const std::string_view pattern = patterns.substr(start, end - start);
      // With suite s, the filter a*:b.c-d becomes s.a*:b.c-s.d. An empty pattern stays empty, so
      // -d becomes -s.d and its missing positive part still stands for every name.
      if (!pattern.empty() && pattern.find('.') == std::string_view::npos) out.append(suite_name).append(".");
      out.append(pattern);
      if (end == std::string_view::npos) return out;
      out += ':';
      start = end + 1;
    }
  };
  const size_t dash = filter.find('-');
  if (dash == std::string_view::npos) return named(filter);
  return named(filter.substr(0, dash)) + "-" + named(filter.substr(dash + 1));
}

bool write_error_report(std::string_view output, std::string_view program, std::string_view suite_name,
                        const std::string& message, std::string* problem) {
  if (output.empty()) return true;
  // The first colon ends the format, so later ones stay in the path: xml:C:\r.xml gives C:\r.xml.
  // Without a colon the path is empty and report_path settles the file.
  const size_t colon = output.find(':');
  const std::string_view format = output.substr(0, colon);
  if (format != "xml" && format != "json") return true;  // GoogleTest warns of those itself
  const std::string_view path = colon == std::string_view::npos ? std::string_view() : output.substr(colon + 1);
  const std::filesystem::path file = report_path(format, path, program);
  // A folder that can't be made is not reported here; opening the file then fails, and the check
  // after close tells the caller.
  std::error_code ignored;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ignored);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << (format == "xml" ? xml_report(suite_name, message) : json_report(suite_name, message));
  // Closing flushes what is still buffered, so the stream must be checked after it to catch a
  // failed last write.
  out.close();
  if (!out) {
    *problem = "could not write the report " + utf8_of(file);
    return false;
  }
  return true;
}

}  // namespace pfr
