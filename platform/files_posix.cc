#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "platform/fd_io.h"
#include "platform/os_error.h"
#include "platform/unique_fd.h"

namespace pfr {
namespace {

namespace fs = std::filesystem;

std::string describe(std::string_view action, const fs::path& path, int err) {
  return std::string(action) + " " + path.string() + ": " + os_error_text(err);
}

// A uniquely named file that is removed when this goes away, unless it has
// been renamed into place.
class TempFile {
 public:
  explicit TempFile(std::string path) : path_(std::move(path)) {}
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  const std::string& path() const { return path_; }
  void forget() { path_.clear(); }

 private:
  std::string path_;
};

// See fail_publish_writes_for_testing.
std::atomic<int> publish_write_fault{0};

// Fills a fresh temporary file with `contents` and makes it durable, so
// that once it has a public name it can never be seen empty or partial.
PublishResult fill(UniqueFd fd, const std::string& path, std::string_view contents) {
  int err = publish_write_fault.load();
  if (err == 0) err = write_all(fd.get(), contents);
  if (err != 0) return {PublishOutcome::kFailed, describe("cannot write", path, err)};
  if (::fsync(fd.get()) != 0) return {PublishOutcome::kFailed, describe("cannot sync", path, errno)};
  if (::close(fd.release()) != 0) return {PublishOutcome::kFailed, describe("cannot close", path, errno)};
  return {PublishOutcome::kPublished, {}};
}

// Gives the finished temporary file its public name unless that name is
// taken. link() is the exclusive step. File systems without hard links get
// the same guarantee from a no-replace rename where the system has one;
// elsewhere such a file system can't publish, and says why. kRenameOnly
// takes the link as refused so, untried.
PublishResult give_name(TempFile& temp, const fs::path& target, NamingStep step) {
  int err = EOPNOTSUPP;
  if (step == NamingStep::kHardLink) {
    if (::link(temp.path().c_str(), target.c_str()) == 0) return {PublishOutcome::kPublished, {}};
    err = errno;
  }
#if PFR_HAVE_RENAMEAT2
  if (err == EPERM || err == EOPNOTSUPP || err == ENOSYS) {
    if (::renameat2(AT_FDCWD, temp.path().c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
      temp.forget();
      return {PublishOutcome::kPublished, {}};
    }
    err = errno;
  }
#else
  (void)temp;
#endif
  if (err == EEXIST) return {PublishOutcome::kNameTaken, {}};
  return {PublishOutcome::kFailed, describe("cannot create", target, err)};
}

// A fresh file from `name_template` (ending in XXXXXX), close-on-exec.
UniqueFd make_temp_file(std::string& name_template) {
#if PFR_HAVE_MKOSTEMP
  return UniqueFd(::mkostemp(name_template.data(), O_CLOEXEC));
#else
  // For a moment the descriptor is inheritable; a child we start meanwhile
  // still gets none of it, as run_process hands children only 0, 1 and 2.
  UniqueFd fd(::mkstemp(name_template.data()));
  if (fd.valid() && ::fcntl(fd.get(), F_SETFD, FD_CLOEXEC) != 0) {
    const int err = errno;
    ::unlink(name_template.c_str());
    fd.reset();
    errno = err;
  }
  return fd;
#endif
}

// Where the name of the directory that `text` names ends: before any
// trailing separators and "." components, which name it again.
size_t end_of_named_directory(const std::string& text) {
  size_t end = text.size();
  for (;;) {
    while (end > 1 && text[end - 1] == '/') --end;
    if (end < 2 || text[end - 1] != '.' || text[end - 2] != '/') return end;
    --end;
  }
}

}  // namespace

std::optional<std::string> read_regular_file(const fs::path& path, size_t limit) {
  // Decide before opening: opening a named pipe waits for a writer, and
  // opening a device may do anything the device does on open.
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  // Should something else be swapped in meanwhile, O_NONBLOCK still keeps
  // the open from waiting, and fstat sees what was really opened.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if (static_cast<uintmax_t>(info.st_size) > limit) return std::nullopt;
  std::string content;
  content.reserve(static_cast<size_t>(info.st_size));
  std::array<char, 4096> buffer;
  // A file that grows while we read is cut off one byte past the limit.
  while (content.size() <= limit) {
    const size_t wanted = std::min(buffer.size(), limit + 1 - content.size());
    const ssize_t n = ::read(fd.get(), buffer.data(), wanted);
    if (n == 0) return content;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    content.append(buffer.data(), static_cast<size_t>(n));
  }
  return std::nullopt;
}

int write_file(const fs::path& path, std::string_view bytes) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd.valid()) return errno;
  if (int err = write_all(fd.get(), bytes); err != 0) return err;
  return ::close(fd.release()) == 0 ? 0 : errno;
}

EntryStatus entry_status(const fs::path& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return {EntryKind::kMissing, errno};
  if (S_ISREG(info.st_mode)) return {EntryKind::kRegularFile, 0};
  if (S_ISDIR(info.st_mode)) return {EntryKind::kDirectory, 0};
  return {EntryKind::kOther, 0};
}

bool entry_exists(const fs::path& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

int make_directories(const fs::path& path, fs::path* failed_at) {
  // Each prefix in turn: cheaper than probing with stat first, and it
  // tolerates another process creating the same directories meanwhile.
  // The directory the path names is the last one made, however it is
  // spelled: what follows it ("/", "/.") names it again.
  const std::string& text = path.native();
  const size_t named_end = end_of_named_directory(text);
  for (size_t end = text.find('/', 1);; end = text.find('/', end + 1)) {
    const bool last = end >= named_end;
    if (last) end = named_end;
    const std::string prefix = text.substr(0, end);
    if (!prefix.empty() && prefix.back() != '/') {
      const mode_t mode = last ? 0700 : 0777;
      if (::mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) {
        const int err = errno;
        if (failed_at != nullptr) *failed_at = prefix;
        return err;
      }
    }
    if (last) return 0;
  }
}

int make_symlink(const fs::path& target, const fs::path& link, bool) {
  return ::symlink(target.c_str(), link.c_str()) == 0 ? 0 : errno;
}

std::vector<DirectoryEntry> list_directory(const fs::path& dir, size_t most) {
  std::vector<DirectoryEntry> entries;
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return entries;
  DIR* stream = ::fdopendir(fd.get());
  if (stream == nullptr) return entries;
  const int dir_fd = fd.release();  // closed with the stream
  while (entries.size() < most) {
    const dirent* entry = ::readdir(stream);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info;
    const bool is_directory =
        ::fstatat(dir_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
    entries.push_back({fs::path(std::string(name)), is_directory});
  }
  ::closedir(stream);
  return entries;
}

int make_fifo(const fs::path& path) { return ::mkfifo(path.c_str(), 0600) == 0 ? 0 : errno; }

bool can_publish_without_hard_links() {
#if PFR_HAVE_RENAMEAT2
  return true;
#else
  return false;
#endif
}

PublishResult publish_exclusively(const fs::path& dir, std::string_view name, std::string_view contents,
                                  NamingStep step) {
  // Hidden, and in the same directory so that link() cannot cross devices.
  std::string hidden_name(".");
  hidden_name.append(name).append(".XXXXXX");
  std::string temp_name = (dir / hidden_name).string();
  UniqueFd fd = make_temp_file(temp_name);
  if (!fd.valid()) return {PublishOutcome::kFailed, describe("cannot create a temporary file in", dir, errno)};
  TempFile temp(std::move(temp_name));
  PublishResult filled = fill(std::move(fd), temp.path(), contents);
  if (filled.outcome != PublishOutcome::kPublished) return filled;
  return give_name(temp, dir / name, step);
}

void fail_publish_writes_for_testing(int error) { publish_write_fault.store(error); }

}  // namespace pfr
