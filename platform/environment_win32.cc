// The process environment of record is the one that the system keeps
// (GetEnvironmentStringsW, GetEnvironmentVariableW, SetEnvironmentVariableW):
// it is what a child inherits and what the runner's snapshot reads. The C
// runtime keeps a copy of its own for getenv/_wgetenv, which is updated on
// every change here too (_wputenv_s), so that code reading either one sees
// the same values. One difference remains: the C runtime cannot hold an
// empty value (setting one removes the variable there), while the system's
// environment can.
#include <stdlib.h>
#include <windows.h>

#include <algorithm>
#include <cwctype>

#include "platform/environment.h"
#include "platform/windows_support.h"

namespace pfr {
namespace {

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Names the system itself would refuse, checked before anything changes so
// that the two copies of the environment cannot disagree. A leading "="
// is allowed: the hidden per-drive entries ("=C:") are named that way.
bool valid_name(const std::string& name) { return !name.empty() && name.find('=', 1) == std::string::npos; }

// Frees the block of GetEnvironmentStringsW however we leave.
class EnvironmentStrings {
 public:
  EnvironmentStrings() : block_(::GetEnvironmentStringsW()) {}
  EnvironmentStrings(const EnvironmentStrings&) = delete;
  EnvironmentStrings& operator=(const EnvironmentStrings&) = delete;
  ~EnvironmentStrings() {
    if (block_ != nullptr) ::FreeEnvironmentStringsW(block_);
  }
  const wchar_t* get() const { return block_; }

 private:
  wchar_t* block_;
};

}  // namespace

const std::string_view kUserHomeVariable = "USERPROFILE";

bool env_names_equal(std::string_view a, std::string_view b) {
  if (a.size() == b.size() && is_ascii(a) && is_ascii(b)) {
    return std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_upper(x) == ascii_upper(y); });
  }
  const std::wstring wide_a = wide_of(a), wide_b = wide_of(b);
  // Ordinal comparison after upper-casing by the system's own table: the
  // rule the system applies to variable names, independent of the locale.
  return ::CompareStringOrdinal(wide_a.data(), static_cast<int>(wide_a.size()), wide_b.data(),
                                static_cast<int>(wide_b.size()), TRUE) == CSTR_EQUAL;
}

Environment Environment::snapshot_of_process() {
  Environment env;
  const EnvironmentStrings strings;
  for (const wchar_t* entry = strings.get(); entry != nullptr && *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    const std::wstring_view text(entry);
    // The search starts past the first character: "=C:=C:\work" is the
    // hidden entry named "=C:".
    const size_t eq = text.find(L'=', 1);
    if (eq == std::wstring_view::npos) continue;
    std::string name = utf8_of_wide(text.substr(0, eq));
    if (env.find(name) == nullptr) env.entries_.emplace_back(std::move(name), utf8_of_wide(text.substr(eq + 1)));
  }
  return env;
}

std::optional<std::string> get_process_env(const std::string& name) {
  const std::wstring wide_name = wide_of(name);
  std::wstring value(128, L'\0');
  for (;;) {
    // An empty value also returns 0, so absence shows only in the error.
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (length < value.size()) {
      value.resize(length);
      return strict_utf8_of(value);
    }
    value.resize(length);  // the size needed, terminator included
  }
}

bool process_env_is_set(const std::string& name) {
  wchar_t unused[1];
  ::SetLastError(ERROR_SUCCESS);
  const DWORD length = ::GetEnvironmentVariableW(wide_of(name).c_str(), unused, 1);
  return length != 0 || ::GetLastError() != ERROR_ENVVAR_NOT_FOUND;
}

int set_process_env(const std::string& name, const std::string& value) {
  if (!valid_name(name)) return ERROR_INVALID_PARAMETER;
  const std::wstring wide_name = wide_of(name), wide_value = wide_of(value);
  ::_wputenv_s(wide_name.c_str(), wide_value.c_str());
  return ::SetEnvironmentVariableW(wide_name.c_str(), wide_value.c_str()) ? 0 : static_cast<int>(::GetLastError());
}

int unset_process_env(const std::string& name) {
  if (!valid_name(name)) return ERROR_INVALID_PARAMETER;
  const std::wstring wide_name = wide_of(name);
  ::_wputenv_s(wide_name.c_str(), L"");
  if (::SetEnvironmentVariableW(wide_name.c_str(), nullptr)) return 0;
  // Removing what is not there is no failure, as with unsetenv.
  const DWORD err = ::GetLastError();
  return err == ERROR_ENVVAR_NOT_FOUND ? 0 : static_cast<int>(err);
}

}  // namespace pfr
