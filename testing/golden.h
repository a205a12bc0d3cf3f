// Golden files: a text that a test holds whole against a file in the source
// tree, so that a change to it is read in a diff, line by line, rather than
// caught (or missed) by a few words of it.
//
// A mismatch fails with a unified diff from the file to the text. After an
// intended change, PFR_BLESS=1 in the tests' environment writes each text
// over its file instead, changed or not (`./dev.sh bless`, which then names
// the files no test wrote); the diff of the tree shows what changed, for a
// reviewer to read.
//
// Thread-compatible: a test compares from its own thread. Two tests that
// bless one file at once leave one of their texts, whole.
#ifndef PFR_TESTING_GOLDEN_H_
#define PFR_TESTING_GOLDEN_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace pfr {

// The variable that has every comparison write its golden file instead.
inline constexpr std::string_view kBlessVariable = "PFR_BLESS";

// The lines of `before` and `after` (ended by line feeds) compared: a
// unified diff with three lines of context, headed by the two names; empty
// when they are the same.
std::string unified_diff(std::string_view before, std::string_view after, std::string_view before_name,
                         std::string_view after_name);

// Success when the file at `golden` holds exactly `text`, or when blessing
// wrote `text` there; otherwise a failure that names the file, shows the
// diff and says how to bless it.
testing::AssertionResult matches_golden(const std::filesystem::path& golden, const std::string& text);

}  // namespace pfr

#endif  // PFR_TESTING_GOLDEN_H_
