#include "sentinel.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "fd_io.h"

namespace vyrn {
namespace {

constexpr std::string_view kSentinelName = "last-seen-version.json";

std::string join(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (!path.empty() && path.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

std::string describe(std::string_view action, const std::string& path, int err) {
  return std::string(action) + " " + path + ": " + std::string(error_text(err));
}

// A uniquely named file in the home that is removed when this goes away,
// unless it has been moved into place.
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

// Fills a fresh temporary file with `contents` and makes it durable, so
// that once it has a public name it can never be seen empty or partial.
RecordResult fill(ScopedFd fd, const std::string& path, std::string_view contents) {
  if (int err = write_all(fd.get(), contents); err != 0) return {RecordOutcome::kFailed, describe("cannot write", path, err)};
  if (::fsync(fd.get()) != 0) return {RecordOutcome::kFailed, describe("cannot sync", path, errno)};
  if (int err = fd.reset(); err != 0) return {RecordOutcome::kFailed, describe("cannot close", path, err)};
  return {RecordOutcome::kRecorded, {}};
}

// Gives the finished temporary file the sentinel's name unless that name is
// taken. link() is the exclusive step; file systems without hard links get
// the same guarantee from a no-replace rename.
RecordResult publish(TempFile& temp, const std::string& target) {
  if (::link(temp.path().c_str(), target.c_str()) == 0) return {RecordOutcome::kRecorded, {}};
  int err = errno;
  if (err == EPERM || err == EOPNOTSUPP || err == ENOSYS) {
    if (::renameat2(AT_FDCWD, temp.path().c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
      temp.forget();
      return {RecordOutcome::kRecorded, {}};
    }
    err = errno;
  }
  if (err == EEXIST) return {RecordOutcome::kAlreadyPresent, {}};
  return {RecordOutcome::kFailed, describe("cannot create", target, err)};
}

}  // namespace

std::string sentinel_path(const std::string& home) { return join(home, kSentinelName); }

bool sentinel_exists(const std::string& home) {
  struct stat st;
  return ::fstatat(AT_FDCWD, sentinel_path(home).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

RecordResult record_sentinel(const std::string& home, std::string_view contents) {
  // Hidden, and in the same directory so that link() cannot cross devices.
  std::string name = join(home, ".last-seen-version.json.XXXXXX");
  ScopedFd fd(::mkostemp(name.data(), O_CLOEXEC));
  if (!fd.valid()) return {RecordOutcome::kFailed, describe("cannot create a temporary file in", home, errno)};
  TempFile temp(std::move(name));
  RecordResult filled = fill(std::move(fd), temp.path(), contents);
  if (filled.outcome != RecordOutcome::kRecorded) return filled;
  return publish(temp, sentinel_path(home));
}

}  // namespace vyrn
