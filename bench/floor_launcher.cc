// floor_launcher: the least work that does what primer_first_run does to
// vyrn. It makes the same fresh homes, primes the one home that the suite
// primes, and runs the same eight `vyrn hook-check` launches with the same
// payloads and environment changes, capturing stdout and stderr through
// pipes. It judges nothing beyond the exit status. Timing the suite against
// this shows what the suite's fixtures cost on top of vyrn itself.
//
//   floor_launcher path/to/vyrn
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail_errno(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&&) = delete;
  ~Fd() { close(); }
  int get() const { return fd_; }
  void close() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }

 private:
  int fd_;
};

struct Pipe {
  Fd read_end, write_end;
};

Pipe make_pipe() {
  std::array<int, 2> fds{};
  if (::pipe2(fds.data(), O_CLOEXEC) != 0) fail_errno("pipe2");
  return {Fd(fds[0]), Fd(fds[1])};
}

// A fresh ".tmpXXXXXX" directory under $TMPDIR (or /tmp), removed with its
// content at the end, as the suite's TempDir does.
class Home {
 public:
  Home() {
    const char* tmp = ::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/.tmpXXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) fail_errno("mkdtemp");
    path_ = pattern;
  }
  Home(const Home&) = delete;
  Home& operator=(const Home&) = delete;
  ~Home() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

bool is_replaced(std::string_view entry) {
  static constexpr std::array<std::string_view, 10> kNames = {
      "KVX_HOME", "ZIVUZO_PLUGIN_ROOT", "HOME", "USERPROFILE", "KVX_OVERRIDE_PKG_VERSION", "KVX_TRAMPOLINE_GUARD",
      "VYRN_ECHO_COMMUNE", "VYRN_SESSION_ID", "VYRN_HANDOFF_CHILD", "VYRN_SKIP_RESUME"};
  for (std::string_view name : kNames) {
    if (entry.starts_with(name) && entry.size() > name.size() && entry[name.size()] == '=') return true;
  }
  return false;
}

// Our environment with the suite's changes for `home`, plus `extra`.
std::vector<std::string> child_environment(const std::string& home, const char* extra) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!is_replaced(*entry)) env.emplace_back(*entry);
  }
  for (const char* name : {"KVX_HOME=", "ZIVUZO_PLUGIN_ROOT=", "HOME=", "USERPROFILE="}) env.push_back(name + home);
  env.emplace_back("KVX_OVERRIDE_PKG_VERSION=9.9.9");
  env.emplace_back("KVX_TRAMPOLINE_GUARD=1");
  if (extra != nullptr) env.emplace_back(extra);
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

void read_to_end(const Fd& fd) {
  std::array<char, 1 << 16> buffer;
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n == 0) return;
    if (n < 0 && errno != EINTR) fail_errno("read");
  }
}

// One launch of `vyrn hook-check` with `payload` on stdin.
void launch(const std::string& vyrn, const Home& home, std::string_view payload, const char* extra_env) {
  Pipe in = make_pipe(), out = make_pipe(), err = make_pipe();
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, in.read_end.get(), 0);
  ::posix_spawn_file_actions_adddup2(&actions, out.write_end.get(), 1);
  ::posix_spawn_file_actions_adddup2(&actions, err.write_end.get(), 2);
  std::vector<std::string> args = {vyrn, "hook-check"};
  std::vector<std::string> env = child_environment(home.path(), extra_env);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, vyrn.c_str(), &actions, nullptr, pointers(args).data(), pointers(env).data());
  ::posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::system_error(rc, std::generic_category(), "posix_spawn " + vyrn);

  // The payload fits in the pipe, and our read end is still open while it
  // is written, so this neither blocks nor meets EPIPE.
  if (::write(in.write_end.get(), payload.data(), payload.size()) != static_cast<ssize_t>(payload.size())) {
    fail_errno("write");
  }
  in.write_end.close();
  in.read_end.close();
  out.write_end.close();
  err.write_end.close();
  // vyrn writes a few KiB at most: reading the two streams one after the
  // other cannot fill a pipe and stall it.
  read_to_end(out.read_end);
  read_to_end(err.read_end);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) fail_errno("waitpid");
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("vyrn hook-check did not exit 0");
}

void write_sentinel(const Home& home) {
  constexpr std::string_view kContent = R"({"version":"9.9.9"})";
  Fd fd(::open((home.path() + "/last-seen-version.json").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (fd.get() < 0 || ::write(fd.get(), kContent.data(), kContent.size()) != static_cast<ssize_t>(kContent.size())) {
    fail_errno("write sentinel");
  }
}

// The suite's cases in its order, each in a home of its own.
void run_all(const std::string& vyrn) {
  const auto once = [&](std::string_view payload, const char* extra_env = nullptr) {
    Home home;
    launch(vyrn, home, payload, extra_env);
  };
  once(R"({"session_id":"sess-perchless"})");
  once(R"({"session_id":"sess-no-perch"})");
  once(R"({"session_id":"sess-verbatim"})");
  {
    Home home;
    launch(vyrn, home, R"({"session_id":"sess-twice"})", nullptr);
    launch(vyrn, home, R"({"session_id":"sess-twice"})", nullptr);
  }
  {
    Home home;
    write_sentinel(home);
    launch(vyrn, home, R"({"session_id":"sess-already-primed"})", nullptr);
  }
  once(R"({"session_id":"sess-parent","agent_id":"sub-1"})");
  once(R"({"session_id":"sess-echo"})", "VYRN_ECHO_COMMUNE=1");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s path/to/vyrn\n", argv[0]);
    return 2;
  }
  try {
    run_all(fs::absolute(argv[1]).string());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "floor_launcher: %s\n", e.what());
    return 1;
  }
  return 0;
}
