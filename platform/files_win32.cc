#include <windows.h>
// winioctl.h needs windows.h first.
#include <winioctl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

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

// A uniquely named file, open for writing, that is deleted when this goes
// away. It is opened without sharing, so the handle is closed before the
// delete, which would fail with a sharing violation otherwise.
class TempFile {
 public:
  TempFile(fs::path path, UniqueHandle file) : path_(std::move(path)), file_(std::move(file)) {}
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    file_.reset();
    if (!path_.empty()) ::DeleteFileW(path_.c_str());
  }
  const fs::path& path() const { return path_; }
  HANDLE file() const { return file_.get(); }
  // 0, or the error of closing the handle.
  int close() { return ::CloseHandle(file_.release()) ? 0 : last_os_error(); }
  void forget() { path_.clear(); }

 private:
  fs::path path_;
  UniqueHandle file_;
};

// See fail_publish_writes_for_testing.
std::atomic<int> publish_write_fault{0};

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

// Past the server and the share of a network path, `at` being where the
// server's name starts: both are names that can't be created.
size_t past_server_and_share(const std::wstring& text, size_t at) {
  size_t seen = 0;
  for (; at < text.size() && seen < 2; ++at) {
    if (is_separator(text[at])) ++seen;
  }
  return at;
}

// Where the first directory that can be made starts: past "C:\", past
// "\\server\share\", past "\\?\C:\", past "\\?\UNC\server\share\".
size_t first_creatable(const std::wstring& text) {
  size_t at = 0;
  if (text.starts_with(L"\\\\?\\") || text.starts_with(L"\\\\.\\")) at = 4;
  if (text.size() >= at + 2 && text[at + 1] == L':') {
    at += 2;
    return at < text.size() && is_separator(text[at]) ? at + 1 : at;
  }
  if (at == 0 && text.size() >= 2 && is_separator(text[0]) && is_separator(text[1])) {
    return past_server_and_share(text, 2);
  }
  if (at == 4 && text.size() >= 8 && ::CompareStringOrdinal(text.data() + 4, 4, L"UNC\\", 4, TRUE) == CSTR_EQUAL) {
    return past_server_and_share(text, 8);
  }
  return at + (at < text.size() && is_separator(text[at]) ? 1 : 0);
}

// The system's own limit on links followed in one path.
constexpr int kMaxLinks = 63;

// Whether a full path (as GetFullPathNameW gives it) names something in
// the file system: a drive or network path, or a \\?\ form of one. The
// device namespace (\\.\pipe\x, \\.\NUL, \\?\GLOBALROOT\...) is not.
bool in_file_system(std::wstring_view full) {
  const auto starts_with_ci = [&](std::wstring_view prefix) {
    return full.size() >= prefix.size() &&
           ::CompareStringOrdinal(full.data(), static_cast<int>(prefix.size()), prefix.data(),
                                  static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL;
  };
  if (full.starts_with(L"\\\\?\\")) {
    full.remove_prefix(4);
    return (full.size() >= 2 && full[1] == L':') || starts_with_ci(L"UNC\\") || starts_with_ci(L"Volume{");
  }
  if (full.starts_with(L"\\\\")) return !full.starts_with(L"\\\\.\\");
  return full.size() >= 2 && full[1] == L':';
}

// The layout of what FSCTL_GET_REPARSE_POINT gives for a symbolic link or
// a junction (REPARSE_DATA_BUFFER, which MinGW's user-mode headers lack).
struct LinkReparseData {
  ULONG tag;
  USHORT data_length;
  USHORT reserved;
  USHORT substitute_offset;
  USHORT substitute_length;
  USHORT print_offset;
  USHORT print_length;
  // A symbolic link has a ULONG of flags here; a junction has none.
};

constexpr ULONG kSymlinkFlagRelative = 1;

// Where the link at `link` (a full path) leads, as a full path, read from
// the link itself; none for a reparse point that is no link we know.
std::optional<std::wstring> link_target(const std::wstring& link) {
  const UniqueHandle handle(::CreateFileW(link.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.valid()) return std::nullopt;
  std::vector<char> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD size = 0;
  if (!::DeviceIoControl(handle.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                         static_cast<DWORD>(buffer.size()), &size, nullptr) ||
      size < sizeof(LinkReparseData)) {
    return std::nullopt;
  }
  LinkReparseData data;
  std::memcpy(&data, buffer.data(), sizeof(data));
  size_t names_at = sizeof(LinkReparseData);
  ULONG flags = 0;
  if (data.tag == IO_REPARSE_TAG_SYMLINK) {
    if (size < names_at + sizeof(ULONG)) return std::nullopt;
    std::memcpy(&flags, buffer.data() + names_at, sizeof(flags));
    names_at += sizeof(ULONG);
  } else if (data.tag != IO_REPARSE_TAG_MOUNT_POINT) {
    return std::nullopt;
  }
  const size_t start = names_at + data.substitute_offset;
  if (start + data.substitute_length > size) return std::nullopt;
  std::wstring target(data.substitute_length / sizeof(wchar_t), L'\0');
  std::memcpy(target.data(), buffer.data() + start, target.size() * sizeof(wchar_t));
  if ((flags & kSymlinkFlagRelative) != 0) {
    const size_t cut = link.find_last_of(L"\\/");
    if (cut == std::wstring::npos) return std::nullopt;
    return full_path(link.substr(0, cut + 1) + target);
  }
  // An NT path: \??\C:\x is \\?\C:\x to the Win32 calls; any other root
  // (\Device\...) is outside the file system.
  if (!target.starts_with(L"\\??\\")) return std::nullopt;
  target[1] = L'\\';
  return target;
}

// The reparse tag of the entry at `path`, read from its directory.
ULONG reparse_tag(const std::wstring& path) {
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileExW(path.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return 0;
  ::FindClose(search);
  return found.dwReserved0;
}

// A regular file found behind a path, and how to open it: a reparse point
// that is no link (a cloud placeholder, a deduplicated file) is opened
// through its file system filter; anything else never through a link.
struct FileBehind {
  std::wstring path;
  bool through_filter;
};

// The regular file on a disk that `path` leads to, found by reading each
// link on the way instead of opening what it points to; none for anything
// else (a directory, a device, a pipe, a missing entry, too many links).
std::optional<FileBehind> regular_file_behind(const fs::path& path) {
  std::optional<std::wstring> current = full_path(path.native());
  for (int links = 0; current && links <= kMaxLinks; ++links) {
    if (!in_file_system(*current)) return std::nullopt;
    const DWORD attributes = ::GetFileAttributesW(current->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
      return std::nullopt;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return FileBehind{std::move(*current), false};
    if (!IsReparseTagNameSurrogate(reparse_tag(*current))) return FileBehind{std::move(*current), true};
    current = link_target(*current);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> read_regular_file(const fs::path& path, size_t limit) {
  // Nothing is opened before it is known to be a file on a disk: opening a
  // named pipe connects to its server, even through a link.
  const std::optional<FileBehind> target = regular_file_behind(path);
  if (!target) return std::nullopt;
  const DWORD link_flag = target->through_filter ? 0 : FILE_FLAG_OPEN_REPARSE_POINT;
  UniqueHandle file(::CreateFileW(target->path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | link_flag, nullptr));
  // Whatever was swapped in meanwhile, a link included, is refused.
  if (!file.valid() || ::GetFileType(file.get()) != FILE_TYPE_DISK) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info;
  const DWORD refused = FILE_ATTRIBUTE_DIRECTORY | (target->through_filter ? 0 : FILE_ATTRIBUTE_REPARSE_POINT);
  if (!::GetFileInformationByHandle(file.get(), &info) || (info.dwFileAttributes & refused) != 0) return std::nullopt;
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

std::vector<DirectoryEntry> list_directory(const fs::path& dir, size_t most) {
  std::vector<DirectoryEntry> entries;
  if (most == 0) return entries;
  // The \\?\ form is taken as it is spelled: a separator that ends `dir`
  // (as dir / "" leaves one) must not be doubled.
  std::wstring pattern = long_path(dir);
  if (!pattern.ends_with(L'\\')) pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                           FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) return entries;
  do {
    const std::wstring_view name(found.cFileName);
    if (name == L"." || name == L"..") continue;
    const DWORD attributes = found.dwFileAttributes;
    const bool is_directory =
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    entries.push_back({fs::path(std::wstring(name)), is_directory});
  } while (entries.size() < most && ::FindNextFileW(search, &found));
  ::FindClose(search);
  return entries;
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
    TempFile temp(std::move(temp_path), std::move(file));
    int err = publish_write_fault.load();
    if (err == 0) err = write_whole(temp.file(), contents);
    if (err != 0) return {PublishOutcome::kFailed, describe("cannot write", temp.path(), err)};
    if (!::FlushFileBuffers(temp.file())) {
      return {PublishOutcome::kFailed, describe("cannot sync", temp.path(), last_os_error())};
    }
    if (int close_err = temp.close(); close_err != 0) {
      return {PublishOutcome::kFailed, describe("cannot close", temp.path(), close_err)};
    }
    return give_name(temp, dir / path_of_utf8(name), step);
  }
  return {PublishOutcome::kFailed, describe("cannot create a temporary file in", dir, ERROR_FILE_EXISTS)};
}

void fail_publish_writes_for_testing(int error) { publish_write_fault.store(error); }

}  // namespace pfr
