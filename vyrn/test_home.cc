#include "test_home.h"

#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vyrn::testing {
namespace {

namespace fs = std::filesystem;

std::string errno_text(const std::string& what) { return what + ": " + ::strerror(errno); }

struct stat lstat_or_throw(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) throw std::runtime_error(errno_text("lstat " + path));
  return st;
}

}  // namespace

TreeSnapshot snapshot_tree(const std::string& root) {
  TreeSnapshot tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string path = entry.path().string();
    struct stat st = lstat_or_throw(path);
    EntryState state{st.st_mode, st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec, {}};
    if (S_ISREG(st.st_mode)) state.bytes = read_file(path);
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
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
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
    start = end + 1;
  }
  return lines;
}

pfr::Environment vyrn_env(const TempDir& root) {
  pfr::Environment env;
  env.set("PATH", "/usr/bin:/bin");
  env.set("HOME", root / "user");
  env.set("KVX_HOME", root / "kvx");
  env.set("KVX_OVERRIDE_PKG_VERSION", "9.9.9");
  return env;
}

pfr::ProcessResult run_vyrn(const std::vector<std::string>& args, const pfr::Environment& env,
                            const std::string& stdin_bytes) {
  return pfr::run_process(pfr::Command{VYRN_PATH, args, env, stdin_bytes});
}

}  // namespace vyrn::testing
