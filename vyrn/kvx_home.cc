#include "kvx_home.h"

#include <sys/stat.h>

#include <cerrno>

#include "fd_io.h"

namespace vyrn {
namespace {

bool is_set(const char* value) { return value != nullptr && value[0] != '\0'; }

}  // namespace

HomeLookup locate_kvx_home(const char* kvx_home, const char* home) {
  if (is_set(kvx_home)) return {kvx_home, {}};
  if (!is_set(home)) return {{}, "neither KVX_HOME nor HOME is set, so there is no KVX home"};
  std::string path = home;
  if (path.back() != '/') path.push_back('/');
  return {path + ".kvx", {}};
}

std::string make_directories(const std::string& path) {
  // Each prefix in turn: cheaper than probing with stat first, and it
  // tolerates another process creating the same directories meanwhile.
  for (size_t end = path.find('/', 1); ; end = path.find('/', end + 1)) {
    bool last = end == std::string::npos;
    std::string prefix = path.substr(0, end);
    if (!prefix.empty() && prefix.back() != '/') {
      mode_t mode = last ? 0700 : 0777;
      if (::mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) {
        int err = errno;
        return "cannot create directory " + prefix + ": " + std::string(error_text(err));
      }
    }
    if (last) return {};
  }
}

}  // namespace vyrn
