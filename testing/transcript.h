// Transcripts for golden files (testing/golden.h): what one run of a
// program showed, written out whole for a person to read in a diff.
//
// A transcript opens with the command as a shell would show it, then the
// exit status, stdout, stderr and, for a run of the suite, what its JSON
// report records: its counts, the run's properties, and each case with its
// outcome and properties (a failure's text is said to be the console's
// when the console shows it so, and is written out whole when it does
// not).
//
// What varies from machine to machine, or from run to run, is written in
// braces, so that every machine and build writes the same file:
//   {suite} {vyrn} ...  a path of the run, as the caller names it
//   {sandbox} {tmp}     the run's sandbox and the suite's TMPDIR in it
//   {primer} ...        a long text of the caller's (the zoo's primer)
//   {line}              a line number in a source file (file.cc:{line}),
//                       which an edit elsewhere in the file moves
//   ({n} ms)            GoogleTest's durations; exited after {time}
//   .tmp{random}        the random part of a case's home
//   ... {cut to ...}    a cause cut from its message's first line, whose
//                       cut falls where the paths before it make it fall:
//                       the whole line, the cut named
//   {0x1b}              a control byte other than line feed and tab
//   by hand: {command}  the line that runs vyrn by hand, a POSIX shell's or
//                       PowerShell's (case_report_test and the zoo's
//                       ByHandLineRepeatsTheRun hold it whole)
// On Windows the console's CR LF line ends are read as line feeds, the
// separators of the paths above and of those under KVX_HOME as slashes,
// a program's ".exe" as nothing, and a command line in cmd.exe's form
// (set "NAME=value" && "program" args) as a POSIX shell's, so that it
// writes the same file as POSIX where the two print the same.
//
// Thread-safe: pure, but for reading the report from disk.
#ifndef PFR_TESTING_TRANSCRIPT_H_
#define PFR_TESTING_TRANSCRIPT_H_

#include <filesystem>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/process.h"
#include "testing/suite_run.h"

namespace pfr {

// A text of the run, and the name in braces that stands for it.
struct Placeholder {
  std::string text;
  std::string name;  // "{vyrn}"
  bool is_path = false;  // a path, whose separators follow it (Windows)
};
using Placeholders = std::vector<Placeholder>;

// `text` with every placeholder, and everything else named above, in the
// transcript's form.
std::string transcribed(std::string text, const Placeholders& placeholders);

// `program` run with `args` and `env` (what was set on top of nothing):
// its command, exit status and both streams.
std::string process_transcript(const std::string& program, const std::vector<std::string>& args,
                               const Environment& env, const ProcessResult& result,
                               const Placeholders& placeholders);

// A run of the suite in `sandbox`, with its JSON report when it wrote one.
// The sandbox and its TMPDIR are placeholders of their own.
std::string suite_transcript(const SuiteRun& run, const Sandbox& sandbox, Placeholders placeholders);

}  // namespace pfr

#endif  // PFR_TESTING_TRANSCRIPT_H_
