/*
 * Gives tests the means to place, read and compare files, and to run the built vyrn in a home of
 * its own. A TempDir is the root: vyrn_env points the variables into it, and run_vyrn starts the
 * binary that vyrn_path picks for the Publishing value. Snapshots taken before and after a run
 * show what it changed on disk.
 */
#include "vyrn/test_home.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/files.h"

namespace vyrn::test_support {
namespace {

namespace fs = std::filesystem;

}  // namespace

TreeSnapshot snapshot_tree(const std::string& root) {
  TreeSnapshot tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string path = entry.path().string();
    // Describes a link itself, not its target, so a dangling link gets an entry too.
    const fs::file_status status = fs::symlink_status(entry.path());
    // A link's own time: last_write_time would follow it.
    const fs::file_time_type mtime = fs::is_symlink(status) ? fs::file_time_type{} : fs::last_write_time(entry.path());
    EntryState state{status.type(), status.permissions(), mtime, {}};
    if (fs::is_regular_file(status)) state.bytes = read_file(path);
    // The key keeps the slash after the root: with root /tmp/a, /tmp/a/user/x is stored as
    // /user/x.
    tree.emplace(path.substr(root.size()), std::move(state));
  }
  return tree;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // A small write may sit in the stream's buffer until here, and the destructor would swallow its
  // error. A failed open is caught here too, since the stream stays failed.
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

bool exists(const std::string& path) {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(path, ignored));
}

std::vector<std::string> list_dir(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    // Steps past the line feed: "a\nb\n" gives a and b, then start is 4, the size, so no empty
    // last line is added.
    start = end + 1;
  }
  return lines;
}

std::string publishing_name(Publishing publishing) {
  return publishing == Publishing::kAsUsual ? "AsUsual" : "WithoutHardLinks";
}

bool can_record(Publishing publishing) {
  return publishing == Publishing::kAsUsual || pfr::can_publish_without_hard_links();
}

std::string vyrn_path(Publishing publishing) {
  return publishing == Publishing::kAsUsual ? VYRN_PATH : VYRN_WITHOUT_HARD_LINKS_PATH;
}

// The result holds only path strings, so `root` must outlive each run that uses it.
pfr::Environment vyrn_env(const TempDir& root) {
  pfr::Environment env;
  env.set("PATH", "/usr/bin:/bin");
  env.set(std::string(pfr::kUserHomeVariable), root / "user");
  env.set("KVX_HOME", root / "kvx");
  env.set("KVX_OVERRIDE_PKG_VERSION", "9.9.9");
  return env;
}

pfr::ProcessResult run_vyrn(const std::vector<std::string>& args, const pfr::Environment& env,
                            const std::string& stdin_bytes, Publishing publishing) {
  return pfr::run_process(pfr::Command{vyrn_path(publishing), args, env, stdin_bytes});
}

long first_run_micros(Publishing publishing) {
  long slowest = 0;
  for (int i = 0; i < 3; ++i) {
    // A new home for each pass: a sentinel left by the one before would make this no first run.
    TempDir root;
    const auto start = std::chrono::steady_clock::now();
    run_vyrn({"hook-check"}, vyrn_env(root), R"({"session_id":"s"})", publishing);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    slowest = std::max(slowest, static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count()));
  }
  return slowest;
}

}  // namespace vyrn::test_support
