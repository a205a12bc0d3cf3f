/*
 * Works straight on the C library's environment and keeps no copy here, so each query sees earlier
 * changes, while a snapshot does not follow later ones.
 */
#include "platform/environment.h"

#include <stdlib.h>

#include <cerrno>

extern char** environ;

namespace pfr {

const std::string_view kUserHomeVariable = "HOME";

bool env_names_equal(std::string_view a, std::string_view b) { return a == b; }

Environment Environment::snapshot_of_process() {
  Environment env;
  // environ itself can be null, for instance after glibc's clearenv.
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // Splits at the first "=", so "A=b=c" gives "A" and "b=c"; an entry with no "=" or an empty
    // name is skipped.
    const size_t eq = text.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    std::string name(text.substr(0, eq));
    // The first of two entries with one name is the one getenv sees.
    if (env.find(name) == nullptr) env.entries_.emplace_back(std::move(name), std::string(text.substr(eq + 1)));
  }
  return env;
}

std::optional<std::string> get_process_env(const std::string& name) {
  const char* value = ::getenv(name.c_str());
  // Copied at once, since a later setenv or unsetenv may invalidate getenv's pointer.
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

bool process_env_is_set(const std::string& name) { return ::getenv(name.c_str()) != nullptr; }

int set_process_env(const std::string& name, const std::string& value) {
  // The 1 makes setenv replace an existing value.
  return ::setenv(name.c_str(), value.c_str(), 1) == 0 ? 0 : errno;
}

// Removing an absent name succeeds and gives 0.
int unset_process_env(const std::string& name) { return ::unsetenv(name.c_str()) == 0 ? 0 : errno; }

}  // namespace pfr
