#include <windows.h>

#include <algorithm>
#include <array>

#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/utf8_path.h"
#include "platform/windows_support.h"

namespace pfr {
namespace {

namespace fs = std::filesystem;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::string describe(std::string_view action, const fs::path& path, int err) {
  return std::string(action) + " " + utf8_of(path) + ": " + os_error_text(err);
}

int write_whole(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD n = 0;
    const DWORD wanted = static_cast<DWORD>(std::min(bytes.size(), size_t{1} << 20));
    if (!::WriteFile(file, bytes.data(), wanted, &n, nullptr)) return last_os_error();
    bytes.remove_prefix(n);
  }
  return 0;
}

// Opens what `path` names, links followed, without reading or writing it:
// enough to learn what it is. A directory needs BACKUP_SEMANTICS to open.
UniqueHandle open_for_status(const fs::path& path) {
  return UniqueHandle(
      ::CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// A uniquely named file that is deleted when this goes away.
class TempFile {
 public:
  explicit TempFile(fs::path path) : path_(std::move(path)) {}
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (!path_.empty()) ::DeleteFileW(path_.c_str());
  }
  const fs::path& path() const { return path_; }
  void forget() { path_.clear(); }

 private:
  fs::path path_;
};

bool name_taken(DWORD err) { return err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS; }

// Gives the finished temporary file its public name unless that name is
// taken. A hard link is the exclusive step; a file system without hard
// links (FAT) gets the same from a rename that does not replace.
// kRenameOnly takes the link as refused so, untried.
PublishResult give_name(TempFile& temp, const fs::path& target, NamingStep step) {
  DWORD err = ERROR_NOT_SUPPORTED;
  if (step == NamingStep::kHardLink) {
    if (::CreateHardLinkW(target.c_str(), temp.path().c_str(), nullptr)) return {PublishOutcome::kPublished, {}};
    err = ::GetLastError();
  }
  if (err == ERROR_NOT_SUPPORTED || err == ERROR_INVALID_FUNCTION || err == ERROR_ACCESS_DENIED) {
    if (::MoveFileExW(temp.path().c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
      temp.forget();
      return {PublishOutcome::kPublished, {}};
    }
    err = ::GetLastError();
  }
  if (name_taken(err)) return {PublishOutcome::kNameTaken, {}};
  return {PublishOutcome::kFailed, describe("cannot create", target, static_cast<int>(err))};
}

// Whether `prefix` is a directory already, for a CreateDirectoryW that
// refused with something other than "already exists" (a drive root or a
// share gives "access denied").
bool is_directory_already(const std::wstring& prefix) {
  const DWORD attributes = ::GetFileAttributesW(prefix.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Where the first directory that can be made starts: past "C:\", past
// "\\server\share\", past "\\?\C:\".
size_t first_creatable(const std::wstring& text) {
  size_t at = 0;
  if (text.starts_with(L"\\\\?\\") || text.starts_with(L"\\\\.\\")) at = 4;
  if (text.size() >= at + 2 && text[at + 1] == L':') {
    at += 2;
    return at < text.size() && is_separator(text[at]) ? at + 1 : at;
  }
  if (at == 0 && text.size() >= 2 && is_separator(text[0]) && is_separator(text[1])) {
    // \\server\share: both are names that can't be created.
    size_t seen = 0;
    for (at = 2; at < text.size() && seen < 2; ++at) {
      if (is_separator(text[at])) ++seen;
    }
    return at;
  }
  return at + (at < text.size() && is_separator(text[at]) ? 1 : 0);
}

}  // namespace

std::optional<std::string> read_regular_file(const fs::path& path, size_t limit) {
  // Decided before opening where the name alone tells: a directory.
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return std::nullopt;
  // Opening a named pipe or a device does not wait here; what was opened
  // is checked to be a file on a disk before a byte is read.
  UniqueHandle file(
      ::CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid() || ::GetFileType(file.get()) != FILE_TYPE_DISK) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(file.get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::nullopt;
  }
  const uint64_t size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  if (size > limit) return std::nullopt;
  std::string content;
  content.reserve(static_cast<size_t>(size));
  std::array<char, 4096> buffer;
  // A file that grows while we read is cut off one byte past the limit.
  while (content.size() <= limit) {
    const DWORD wanted = static_cast<DWORD>(std::min(buffer.size(), limit + 1 - content.size()));
    DWORD n = 0;
    if (!::ReadFile(file.get(), buffer.data(), wanted, &n, nullptr)) return std::nullopt;
    if (n == 0) return content;
    content.append(buffer.data(), n);
  }
  return std::nullopt;
}

int write_file(const fs::path& path, std::string_view bytes) {
  UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return last_os_error();
  if (int err = write_whole(file.get(), bytes); err != 0) return err;
  return ::CloseHandle(file.release()) ? 0 : last_os_error();
}

EntryStatus entry_status(const fs::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return {EntryKind::kMissing, last_os_error()};
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {EntryKind::kDirectory, 0};
    return {(attributes & FILE_ATTRIBUTE_DEVICE) != 0 ? EntryKind::kOther : EntryKind::kRegularFile, 0};
  }
  // A link: what it leads to decides.
  const UniqueHandle target = open_for_status(path);
  if (!target.valid()) return {EntryKind::kMissing, last_os_error()};
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(target.get(), &info)) return {EntryKind::kOther, 0};
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {EntryKind::kDirectory, 0};
  return {::GetFileType(target.get()) == FILE_TYPE_DISK ? EntryKind::kRegularFile : EntryKind::kOther, 0};
}

bool entry_exists(const fs::path& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

int make_directories(const fs::path& path, fs::path* failed_at) {
  // Each prefix in turn, "/" and "\" alike: cheaper than probing first,
  // and it tolerates another process creating the same directories.
  const std::wstring& text = path.native();
  size_t end = first_creatable(text);
  while (end < text.size()) {
    while (end < text.size() && !is_separator(text[end])) ++end;
    const std::wstring prefix = text.substr(0, end);
    if (!::CreateDirectoryW(prefix.c_str(), nullptr)) {
      const int err = last_os_error();
      if (err != ERROR_ALREADY_EXISTS && !is_directory_already(prefix)) {
        if (failed_at != nullptr) *failed_at = prefix;
        return err;
      }
    }
    while (end < text.size() && is_separator(text[end])) ++end;
  }
  return 0;
}

int make_symlink(const fs::path& target, const fs::path& link, bool to_directory) {
  const DWORD kind = to_directory ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0;
  if (::CreateSymbolicLinkW(link.c_str(), target.c_str(), kind | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) return 0;
  // Systems older than the flag refuse it as a parameter.
  if (::GetLastError() != ERROR_INVALID_PARAMETER) return last_os_error();
  return ::CreateSymbolicLinkW(link.c_str(), target.c_str(), kind) ? 0 : last_os_error();
}

int make_fifo(const fs::path&) { return ERROR_NOT_SUPPORTED; }

bool can_publish_without_hard_links() { return true; }

PublishResult publish_exclusively(const fs::path& dir, std::string_view name, std::string_view contents,
                                  NamingStep step) {
  // Hidden by its dot only: a hidden attribute would pass to the hard link,
  // which is the same file. In the same directory, so the link stays on
  // one volume.
  const std::wstring prefix = L"." + path_of_utf8(name).native() + L".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path temp_path = dir / (prefix + random_alnum(6));
    UniqueHandle file(
        ::CreateFileW(temp_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
      const int err = last_os_error();
      if (name_taken(static_cast<DWORD>(err))) continue;
      return {PublishOutcome::kFailed, describe("cannot create a temporary file in", dir, err)};
    }
    TempFile temp(std::move(temp_path));
    if (int err = write_whole(file.get(), contents); err != 0) {
      return {PublishOutcome::kFailed, describe("cannot write", temp.path(), err)};
    }
    if (!::FlushFileBuffers(file.get())) return {PublishOutcome::kFailed, describe("cannot sync", temp.path(), last_os_error())};
    if (!::CloseHandle(file.release())) {
      return {PublishOutcome::kFailed, describe("cannot close", temp.path(), last_os_error())};
    }
    return give_name(temp, dir / path_of_utf8(name), step);
  }
  return {PublishOutcome::kFailed, describe("cannot create a temporary file in", dir, ERROR_FILE_EXISTS)};
}

}  // namespace pfr
