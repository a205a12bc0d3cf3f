#include <windows.h>

#include <string>
#include <vector>

#include "platform/os_error.h"
#include "platform/temp_dir.h"
#include "platform/utf8_path.h"
#include "platform/windows_support.h"

namespace pfr {
namespace {

constexpr int kNameAttempts = 65536;

// The folder that GetTempPathW names. When it names none (a TMP longer
// than the system takes, say), there is no temporary directory to use:
// an empty path here would make one relative to the working directory.
std::filesystem::path system_temp_dir() {
  std::wstring buffer(MAX_PATH + 1, L'\0');
  DWORD length = ::GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  if (length > buffer.size()) {
    buffer.resize(length);
    length = ::GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  }
  if (length == 0 || length >= buffer.size()) {
    const int err = length == 0 ? last_os_error() : ERROR_INSUFFICIENT_BUFFER;
    throw TempDirError("cannot find the system's temporary directory: " + os_error_text(err));
  }
  buffer.resize(length);
  return buffer;
}

bool is_link(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
bool is_directory(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

// Deletes a file or a link. A link to a directory is itself a directory
// entry and goes with RemoveDirectoryW, which removes the link, not what
// it points to. A read-only entry loses that attribute first.
// Returns the system's error when it could not, 0 when it went.
int remove_entry(const std::wstring& path, DWORD attributes) {
  const bool as_directory = is_directory(attributes);
  auto remove = [&] { return as_directory ? ::RemoveDirectoryW(path.c_str()) : ::DeleteFileW(path.c_str()); };
  if (remove()) return 0;
  if (::GetLastError() == ERROR_ACCESS_DENIED && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    ::SetFileAttributesW(path.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
    if (remove()) return 0;
  }
  return last_os_error();
}

// What one round could not remove, "<path>: <why>"; a directory that
// still holds such an entry is no news of its own.
using Problems = std::vector<std::string>;

void note_failure(Problems& problems, const std::wstring& path, int error) {
  if (error == 0 || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_DIR_NOT_EMPTY) {
    return;
  }
  std::wstring shown = path;
  if (shown.starts_with(L"\\\\?\\")) shown.erase(0, 4);
  problems.push_back(utf8_of(std::filesystem::path(shown)) + ": " + os_error_text(error));
}

struct Entry {
  std::wstring name;
  DWORD attributes;
};

// The entries of `dir`, read with one search handle that is closed before
// we go on, so that a tree of any depth holds one handle at a time.
std::vector<Entry> entries_of(const std::wstring& dir) {
  std::vector<Entry> entries;
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileExW((dir + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                           nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) return entries;
  do {
    const std::wstring_view name(found.cFileName);
    if (name != L"." && name != L"..") entries.push_back({found.cFileName, found.dwFileAttributes});
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return entries;
}

// Removes the tree at `root` (a \\?\ path, with `root_attributes`) depth
// first, without recursion. Files and links go as they are met; a real
// directory is entered and removed once it is empty. A link, directory
// link or junction alike, is never entered: what it points to stays. The
// root is taken by the same rule: should it have been replaced by a link,
// the link goes.
void remove_tree_once(const std::wstring& root, DWORD root_attributes, Problems& problems) {
  struct Pending {
    std::wstring path;
    DWORD attributes;
    bool listed;
  };
  std::vector<Pending> stack;
  const auto take = [&stack, &problems](const std::wstring& path, DWORD attributes) {
    if (is_directory(attributes) && !is_link(attributes)) {
      stack.push_back({path, attributes, false});
    } else {
      note_failure(problems, path, remove_entry(path, attributes));
    }
  };
  take(root, root_attributes);
  while (!stack.empty()) {
    Pending& top = stack.back();
    if (top.listed) {
      note_failure(problems, top.path, remove_entry(top.path, top.attributes));
      stack.pop_back();
      continue;
    }
    top.listed = true;
    const std::wstring dir = top.path;
    for (const Entry& entry : entries_of(dir)) take(dir + L"\\" + entry.name, entry.attributes);
  }
}

// A file that the child still holds open for a moment can't go yet (or
// stays "delete pending" and keeps its directory from going): a few
// rounds, briefly apart, let it close.
// Says what the last round could not remove.
Problems remove_tree(const std::filesystem::path& path) {
  constexpr int kRounds = 20;
  constexpr DWORD kPauseMillis = 50;
  const std::wstring root = long_path(path);
  Problems problems;
  for (int round = 0; round < kRounds; ++round) {
    const DWORD attributes = ::GetFileAttributesW(root.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return {};
    if (round > 0) ::Sleep(kPauseMillis);
    problems.clear();
    remove_tree_once(root, attributes, problems);
  }
  if (::GetFileAttributesW(root.c_str()) == INVALID_FILE_ATTRIBUTES) return {};
  if (problems.empty()) problems.push_back(utf8_of(path) + ": " + os_error_text(ERROR_DIR_NOT_EMPTY));
  return problems;
}

}  // namespace

TempDir::TempDir() {
  const std::filesystem::path parent = system_temp_dir();
  int err = ERROR_PATH_NOT_FOUND;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::filesystem::path candidate = parent / (L".tmp" + random_alnum(6));
    if (::CreateDirectoryW(candidate.c_str(), nullptr)) {
      path_ = std::move(candidate);
      return;
    }
    err = last_os_error();
    if (err != ERROR_ALREADY_EXISTS) break;
  }
  throw TempDirError("cannot create a temporary directory in " + utf8_of(parent) + ": " + os_error_text(err));
}

bool removal_finds_bind_mounts() { return true; }

TempDir::~TempDir() { remove(); }

std::vector<std::string> TempDir::remove() {
  if (kept_ || removed_) return {};
  removed_ = true;
  return remove_tree(path_);
}

}  // namespace pfr
