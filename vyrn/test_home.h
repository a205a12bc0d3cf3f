// Test helpers for running the built vyrn against a throw-away home.
// Everything here is for tests only; not thread-safe unless stated.
#ifndef VYRN_TEST_HOME_H_
#define VYRN_TEST_HOME_H_

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/temp_dir.h"

namespace vyrn::test_support {

// A throw-away directory (the suite's own TempDir: removed with all it
// holds, read-only directories included), with string paths for brevity.
class TempDir {
 public:
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  pfr::TempDir dir_;
  std::string path_ = dir_.path().string();
};

// What a test can observe of one directory entry. Two snapshots compare
// equal only when nothing was created, removed, replaced or rewritten.
struct EntryState {
  std::filesystem::file_type type;
  std::filesystem::perms perms;
  std::filesystem::file_time_type mtime;
  std::string bytes;  // regular files only
  bool operator==(const EntryState&) const = default;
};
using TreeSnapshot = std::map<std::string, EntryState>;  // by path relative to the root

TreeSnapshot snapshot_tree(const std::string& root);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool exists(const std::string& path);  // lstat: dangling symlinks exist

// The names in `dir`, sorted, without "." and "..".
std::vector<std::string> list_dir(const std::string& dir);

// `text` cut at each "\n"; a trailing piece without "\n" counts too.
std::vector<std::string> lines_of(const std::string& text);

// How the runs of a test record the sentinel: as vyrn does, or as on a
// file system without hard links, where only a no-replace rename can
// publish it. Each is a program of its own (see vyrn_path).
enum class Publishing { kAsUsual, kWithoutHardLinks };

// "AsUsual" or "WithoutHardLinks", for test names.
std::string publishing_name(Publishing publishing);
inline void PrintTo(Publishing publishing, std::ostream* out) { *out << publishing_name(publishing); }

// Whether vyrn records a sentinel at all when publishing this way.
bool can_record(Publishing publishing);

// The built vyrn that publishes this way: vyrn itself, or the tests' own
// build of it that does without hard links.
std::string vyrn_path(Publishing publishing);

// A minimal environment for vyrn: HOME=<root>/user, KVX_HOME=<root>/kvx and
// KVX_OVERRIDE_PKG_VERSION=9.9.9. Nothing leaks in from the test's own
// environment (a VYRN_ECHO_COMMUNE set there would silence every run).
pfr::Environment vyrn_env(const TempDir& root);

// How long a whole first run of the built vyrn takes here, in
// microseconds: the slowest of a few, so that a lucky fast one does not
// shorten what a test sweeps.
long first_run_micros(Publishing publishing = Publishing::kAsUsual);

// Runs the built vyrn that publishes as `publishing` with `args`.
// Thread-safe.
pfr::ProcessResult run_vyrn(const std::vector<std::string>& args, const pfr::Environment& env,
                            const std::string& stdin_bytes = {}, Publishing publishing = Publishing::kAsUsual);

}  // namespace vyrn::test_support

#endif  // VYRN_TEST_HOME_H_
