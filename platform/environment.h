// Environments: the process's own, and lists built for a child.
//
// Names and values are UTF-8 text. Names compare as the platform compares
// them: exactly on POSIX, without regard to letter case on Windows, so that
// setting "KVX_HOME" replaces an inherited "kvx_home" there.
//
// Environment is a plain value (thread-compatible). The process functions
// read and change the one environment that every thread shares: callers
// serialise them with any thread that reads it, a child's start included.
#ifndef PFR_PLATFORM_ENVIRONMENT_H_
#define PFR_PLATFORM_ENVIRONMENT_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pfr {

// The variable that names the user's home directory: HOME, or USERPROFILE
// on Windows.
extern const std::string_view kUserHomeVariable;

// True when `a` and `b` name the same variable on this platform.
bool env_names_equal(std::string_view a, std::string_view b);

// An environment as an ordered list of NAME=value entries without duplicate
// names. Starts from a snapshot of the process environment (or empty);
// `set` replaces an entry in place or appends one, `remove` drops it.
class Environment {
 public:
  using Entries = std::vector<std::pair<std::string, std::string>>;

  Environment() = default;
  // A copy of the current process environment. Entries the platform keeps
  // hidden from the usual listings (Windows' "=C:" drive entries) are kept
  // too, so a child started from it sees what it would have inherited.
  static Environment snapshot_of_process();

  void set(const std::string& name, const std::string& value);
  void remove(const std::string& name);
  // The value of `name`, or nullptr when it is absent.
  const std::string* find(const std::string& name) const;
  const Entries& entries() const { return entries_; }

 private:
  Entries entries_;
};

// The value of `name` in the process environment, or none. POSIX gives the
// bytes as they are; Windows gives its UTF-16 value as UTF-8 and none when
// that is not valid UTF-16.
std::optional<std::string> get_process_env(const std::string& name);

// True when `name` is in the process environment at all, even with a
// value that get_process_env cannot give as text.
bool process_env_is_set(const std::string& name);

// Sets or removes `name` in the process environment. 0 on success, or the
// OS error code of the refusal (e.g. for a name holding "=").
int set_process_env(const std::string& name, const std::string& value);
int unset_process_env(const std::string& name);

}  // namespace pfr

#endif  // PFR_PLATFORM_ENVIRONMENT_H_
