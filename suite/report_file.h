// The files of the reports that --gtest_output asks for: where GoogleTest
// writes them, and the XML one made well-formed after the run.
//
// GoogleTest drops from its XML report the control characters that XML
// 1.0 does not allow, byte by byte, but lets every other byte through: the
// noncharacters U+FFFE and U+FFFF, and bytes that are no UTF-8 (a file
// name on POSIX may hold any), which vyrn can put into a message, leave
// the report unreadable to a CI server. The console and the JSON report
// keep the text exact.
#ifndef PFR_SUITE_REPORT_FILE_H_
#define PFR_SUITE_REPORT_FILE_H_

#include <filesystem>
#include <string>
#include <string_view>

namespace pfr {

// Where GoogleTest writes the report of `format` ("xml", "json") for the
// --gtest_output path `path`: the path as given; in a folder (a path that
// ends in a separator), a file named after `program`; none given,
// test_detail.<format>.
std::filesystem::path report_path(std::string_view format, std::string_view path, std::string_view program);

// `text` with every character that XML 1.0 does not allow (a C0 control
// other than tab, line feed and carriage return; U+FFFE, U+FFFF), and
// every byte that is no part of well-formed UTF-8, replaced by U+FFFD.
std::string xml_allowed_text(std::string_view text);

// When `output` (a --gtest_output value) asks for an XML report, rewrites
// its file as xml_allowed_text says, if it needs it. Returns false, with
// `*problem` set, when the file can't be read back or written.
bool make_xml_report_well_formed(std::string_view output, std::string_view program, std::string* problem);

}  // namespace pfr

#endif  // PFR_SUITE_REPORT_FILE_H_
