// Finding and creating the KVX home, the directory where KVX keeps its
// per-user state. Stateless functions; thread-compatible (they only touch
// the file system and their arguments, never the process environment).
#ifndef VYRN_KVX_HOME_H_
#define VYRN_KVX_HOME_H_

#include <string>

namespace vyrn {

struct HomeLookup {
  std::string path;   // empty when the home cannot be known
  std::string error;  // why, when `path` is empty
};

// `kvx_home` and `home` are the values of KVX_HOME and HOME, or nullptr
// when unset. A set but empty variable counts as unset. The user database
// is never consulted: the binary is static and must not load NSS modules.
HomeLookup locate_kvx_home(const char* kvx_home, const char* home);

// Creates `path` and any missing parents, like `mkdir -p`; the home itself
// is made private to its user. Returns "" on success, else an error naming
// the directory that could not be made and the system's reason.
std::string make_directories(const std::string& path);

}  // namespace vyrn

#endif  // VYRN_KVX_HOME_H_
