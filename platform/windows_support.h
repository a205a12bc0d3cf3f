// Helpers shared by the Windows implementations of this layer, and by
// nothing else: text between UTF-8 and UTF-16, an owned HANDLE, random
// names, and paths long enough for deep trees.
//
// All functions are thread-safe.
#ifndef PFR_PLATFORM_WINDOWS_SUPPORT_H_
#define PFR_PLATFORM_WINDOWS_SUPPORT_H_

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace pfr {

// UTF-16 of UTF-8 `text`; invalid bytes become U+FFFD.
std::wstring wide_of(std::string_view text);

// UTF-8 of UTF-16 `text`; none when `text` holds an unpaired surrogate.
std::optional<std::string> strict_utf8_of(std::wstring_view text);

// UTF-8 of UTF-16 `text`; an unpaired surrogate becomes U+FFFD.
std::string utf8_of_wide(std::wstring_view text);

// `count` characters drawn at random from A-Z, a-z and 0-9 by the system's
// cryptographic generator, so two processes never share a sequence.
std::wstring random_alnum(size_t count);

// `path` made absolute by GetFullPathNameW (against the working directory,
// "." and ".." resolved by name); none when the system won't.
std::optional<std::wstring> full_path(const std::wstring& path);

// `path` made absolute and prefixed with \\?\ (or \\?\UNC\), so that no
// MAX_PATH limit applies however deep the tree; unchanged when it already
// carries such a prefix or cannot be made absolute.
std::wstring long_path(const std::filesystem::path& path);

// Owns one HANDLE and closes it when it goes away. Both null and
// INVALID_HANDLE_VALUE mean "none" (the API uses either, call by call).
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(std::exchange(other.handle_, nullptr));
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE release() { return std::exchange(handle_, nullptr); }
  void reset(HANDLE handle = nullptr) {
    if (valid()) ::CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_ = nullptr;
};

}  // namespace pfr

#endif  // PFR_PLATFORM_WINDOWS_SUPPORT_H_
