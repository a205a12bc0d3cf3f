// Paths as UTF-8 text and back. Texts inside the program are UTF-8 on every
// platform, while std::filesystem::path::string() speaks the system's
// narrow code page on Windows; these two never lose a character.
#ifndef PFR_PLATFORM_UTF8_PATH_H_
#define PFR_PLATFORM_UTF8_PATH_H_

#include <filesystem>
#include <string>
#include <string_view>

namespace pfr {

inline std::string utf8_of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

inline std::filesystem::path path_of_utf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace pfr

#endif  // PFR_PLATFORM_UTF8_PATH_H_
