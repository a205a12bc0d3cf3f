// How a transcript writes what varies from run to run, and what it shows
// of a run and of the suite's JSON report.
#include "testing/transcript.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/utf8_path.h"
#include "testing/suite_run.h"

namespace pfr {
namespace {

TEST(TranscribedTest, WritesWhatVariesInBraces) {
  const Placeholders placeholders = {{"/opt/build/bin/primer_first_run", "{suite}", true},
                                     {"/opt/build/bin", "{bin}", true}};
  const std::pair<std::string, std::string> rows[] = {
      {"/opt/build/bin/primer_first_run and /opt/build/bin/vyrn", "{suite} and {bin}/vyrn"},
      {"suite/primer_cases.cc:112: Failure", "suite/primer_cases.cc:{line}: Failure"},
      {"suite/case_names.inc:8 and case_scope.h:40", "suite/case_names.inc:{line} and case_scope.h:{line}"},
      {"[  FAILED  ] x (3 ms)\n[----------] 7 tests (16 ms total)",
       "[  FAILED  ] x ({n} ms)\n[----------] 7 tests ({n} ms total)"},
      {"vyrn hook-check exited after 12 ms, but", "vyrn hook-check exited after {time}, but"},
      {"exited after 1.5 s, but", "exited after {time}, but"},
      {"kept: /tmp/x/.tmpAb3dEf\n", "kept: /tmp/x/.tmp{random}\n"},
      {"got: \x1b[32m{\r\ttab\x7f", "got: {0x1b}[32m{{0x0d}\ttab{0x7f}"},
      // A line number elsewhere, a count of ms elsewhere: as they are.
      {"line 2:  (12 ms in all) 20 s", "line 2:  (12 ms in all) 20 s"},
  };
  for (const auto& [text, written] : rows) EXPECT_EQ(transcribed(text, placeholders), written) << text;
}

// What Windows writes in its own way reads as POSIX writes it: line ends,
// separators, ".exe", cmd.exe's command lines.
TEST(TranscribedTest, WindowsWritesThePosixForm) {
  if (std::filesystem::path::preferred_separator != '\\') GTEST_SKIP() << "for Windows' forms";
  const Placeholders placeholders = {{"C:\\b\\vyrn.exe", "{vyrn}", true}, {"C:\\b\\suite.exe", "{suite}", true},
                                     {"C:\\t", "{sandbox}", true}};
  const std::pair<std::string, std::string> rows[] = {
      {"one\r\ntwo\r\n", "one\ntwo\n"},
      {"names C:\\t\\dir\\vyrn.exe: gone", "names {sandbox}/dir/vyrn: gone"},
      {"in KVX_HOME\\.kvx\\last-seen-version.json; only", "in KVX_HOME/.kvx/last-seen-version.json; only"},
      {"set \"BIN_EXE_vyrn=C:\\b\\vyrn.exe\" && set \"X=\" && set \"Y=a b\" && \"C:\\b\\suite.exe\" --gtest_filter=s.c",
       "BIN_EXE_vyrn={vyrn} X='' Y='a b' {suite} --gtest_filter=s.c"},
      {"\"C:\\t\\alone\\suite.exe\" --gtest_filter=s.c", "{sandbox}/alone/suite --gtest_filter=s.c"},
      // The summary's line that runs its cases again.
      {"  to run these again: set \"BIN_EXE_vyrn=C:\\b\\vyrn.exe\" && \"C:\\b\\suite.exe\" --gtest_filter=s.c:s.d",
       "  to run these again: BIN_EXE_vyrn={vyrn} {suite} --gtest_filter=s.c:s.d"},
  };
  for (const auto& [text, written] : rows) EXPECT_EQ(transcribed(text, placeholders), written) << text;
}

// The command as a shell shows it, the status, each stream.
TEST(ProcessTranscriptTest, CommandStatusAndStreams) {
  Environment env;
  env.set("BIN_EXE_vyrn", "/opt/vyrn");
  env.set("ZOO_FAULT", "");
  ProcessResult result;
  result.status = ExitStatus::exited(101);
  result.stdout_bytes = "line one\nno line feed";
  EXPECT_EQ(process_transcript("/opt/suite", {"--gtest_filter=*x*", "a b"}, env, result, {{"/opt/vyrn", "{vyrn}"}}),
            "$ BIN_EXE_vyrn={vyrn} ZOO_FAULT='' /opt/suite '--gtest_filter=*x*' 'a b'\n"
            "exit status: ExitStatus(ExitStatus(101))\n"
            "--- stdout\n"
            "line one\n"
            "no line feed\n"
            "{no line feed at the end}\n"
            "--- stderr: empty\n");
}

// The report's counts and properties, each case's outcome, and a failure
// written out only where the console does not show it as it is.
TEST(SuiteTranscriptTest, ShowsWhatTheReportAddsToTheConsole) {
  const Sandbox sandbox;
  std::ofstream(sandbox.report_file(), std::ios::binary) << R"({
  "tests": 3, "failures": 2, "disabled": 0, "errors": 0, "timestamp": "2024-01-01T00:00:00Z", "time": "0.1s",
  "vyrn_under_test": "/opt/vyrn", "name": "AllTests",
  "testsuites": [{"name": "s", "tests": 3, "failures": 2, "disabled": 0, "errors": 0, "time": "0s", "testsuite": [
    {"name": "a", "file": "f", "line": 1, "status": "RUN", "result": "COMPLETED", "time": "0s", "classname": "s",
     "failure_cause": "the cause \u00c3\u00bc", "failures": [{"failure": "suite/x.cc:9\nshown\nwhole", "type": ""}]},
    {"name": "b", "status": "RUN", "result": "COMPLETED",
     "failures": [{"failure": "suite/x.cc:10\nnot on the console", "type": ""}]},
    {"name": "c", "status": "RUN", "result": "COMPLETED"}]}]})";
  const SuiteRun run{ExitStatus::exited(101), std::nullopt, "shown\nwhole\n", "shown\nwhole\n", 0, "", "/opt/suite",
                     {"--gtest_output=json:" + utf8_of(sandbox.report_file())}, {}};
  EXPECT_EQ(suite_transcript(run, sandbox, {{"/opt/vyrn", "{vyrn}"}}),
            "$ /opt/suite --gtest_output=json:{sandbox}/report.json\n"
            "exit status: ExitStatus(ExitStatus(101))\n"
            "--- stdout\n"
            "shown\n"
            "whole\n"
            "--- stderr: empty\n"
            "--- the JSON report: 3 tests, 2 failures, 0 errors, 0 disabled\n"
            "vyrn_under_test: {vyrn}\n"
            "s.a: failed, as the console shows it\n"
            "  failure_cause: the cause \xC3\xBC\n"
            "s.b: failed\n"
            "  failure:\n"
            "  | suite/x.cc:{line}\n"
            "  | not on the console\n"
            "s.c: passed\n");
}

}  // namespace
}  // namespace pfr
