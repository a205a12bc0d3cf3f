// Finding and creating the KVX home, the directory where KVX keeps its
// per-user state. Stateless functions; thread-compatible (they only touch
// the file system and their arguments, never the process environment).
#ifndef VYRN_KVX_HOME_H_
#define VYRN_KVX_HOME_H_

#include <filesystem>
#include <optional>
#include <string>

namespace vyrn {

struct HomeLookup {
  std::filesystem::path path;  // empty when the home cannot be known
  std::string error;           // why, when `path` is empty
};

// `kvx_home` is KVX_HOME and `user_home` the user's home directory as the
// platform names it (HOME; USERPROFILE on Windows), each none when unset.
// A set but empty variable counts as unset. The user database is never
// consulted: the binary is static and must not load NSS modules.
HomeLookup locate_kvx_home(const std::optional<std::string>& kvx_home, const std::optional<std::string>& user_home);

// Creates `path` and any missing parents, like `mkdir -p`; the home itself
// is made private to its user. Returns "" on success, else an error naming
// the directory that could not be made and the system's reason.
std::string make_directories(const std::filesystem::path& path);

}  // namespace vyrn

#endif  // VYRN_KVX_HOME_H_
