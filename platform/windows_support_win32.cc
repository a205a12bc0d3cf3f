/*
 * Turns text between UTF-8 and UTF-16, draws random names and lengthens paths through Win32 calls.
 * Conversions and full_path call the system twice, first for the size and then to fill a buffer of
 * that size. Both UTF-8 functions share one converter and differ in the flag they pass; long_path
 * builds on full_path.
 */
#include "platform/windows_support.h"

#include <bcrypt.h>

#include <array>
#include <cstdint>

namespace pfr {

std::wstring wide_of(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int needed = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(needed), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), needed);
  return wide;
}

namespace {

std::optional<std::string> utf8_with(std::wstring_view text, DWORD flags) {
  // The API reports a length of 0 as a failure, so empty text is answered here; otherwise the
  // strict form would return none for it.
  if (text.empty()) return std::string();
  const int size = static_cast<int>(text.size());
  const int needed = ::WideCharToMultiByte(CP_UTF8, flags, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return std::nullopt;
  std::string utf8(static_cast<size_t>(needed), '\0');
  ::WideCharToMultiByte(CP_UTF8, flags, text.data(), size, utf8.data(), needed, nullptr, nullptr);
  return utf8;
}

}  // namespace

std::optional<std::string> strict_utf8_of(std::wstring_view text) { return utf8_with(text, WC_ERR_INVALID_CHARS); }

std::string utf8_of_wide(std::wstring_view text) { return utf8_with(text, 0).value_or(std::string()); }

std::wstring random_alnum(size_t count) {
  static constexpr std::wstring_view kAlphabet = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // 248 = 4 * 62: bytes at or above it are drawn again, so every character
  // is equally likely.
  constexpr unsigned kUnbiased = 4 * 62;
  std::wstring name;
  std::array<unsigned char, 32> bytes{};
  while (name.size() < count) {
    if (::BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
      // No generator at all: fall back to something that still differs
      // between processes and calls rather than fail the caller.
      const uint64_t mixed = ::GetTickCount64() * 6364136223846793005u + ::GetCurrentProcessId() + name.size();
      for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(mixed >> ((i % 8) * 8));
    }
    // Byte 247 gives 247 % 62 = 61, the last character '9'; 248 would give 'A' a fifth time. Bytes
    // left over once the name is full are dropped.
    for (unsigned char byte : bytes) {
      if (byte < kUnbiased && name.size() < count) name.push_back(kAlphabet[byte % 62]);
    }
  }
  return name;
}

std::optional<std::wstring> full_path(const std::wstring& path) {
  const DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return std::nullopt;
  std::wstring full(needed, L'\0');
  const DWORD written = ::GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  // The first call counts the terminating null and a successful second one does not, so written
  // stays below needed. A larger value means that the path outgrew the buffer between the calls,
  // as when the working directory changes.
  if (written == 0 || written >= needed) return std::nullopt;
  full.resize(written);
  return full;
}

std::wstring long_path(const std::filesystem::path& path) {
  const std::wstring& text = path.native();
  if (text.starts_with(L"\\\\?\\") || text.starts_with(L"\\\\.\\")) return text;
  const std::optional<std::wstring> full = full_path(text);
  if (!full) return text;
  // The two leading backslashes give way to the prefix: \\server\share becomes
  // \\?\UNC\server\share, while C:\a becomes \\?\C:\a.
  if (full->starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full->substr(2);
  return L"\\\\?\\" + *full;
}

}  // namespace pfr
