/*
 * Chooses the KVX home from two optional settings and creates directories, handing each failure
 * back as text.
 */
#include "vyrn/kvx_home.h"

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/utf8_path.h"

namespace vyrn {
namespace {

bool is_set(const std::optional<std::string>& value) { return value.has_value() && !value->empty(); }

}  // namespace

HomeLookup locate_kvx_home(const std::optional<std::string>& kvx_home, const std::optional<std::string>& user_home) {
  // KVX_HOME is taken whole, with nothing appended, while a user home of "/home/u" gives
  // "/home/u/.kvx".
  if (is_set(kvx_home)) return {pfr::path_of_utf8(*kvx_home), {}};
  if (!is_set(user_home)) {
    return {{}, "neither KVX_HOME nor " + std::string(pfr::kUserHomeVariable) + " is set, so there is no KVX home"};
  }
  return {pfr::path_of_utf8(*user_home) / ".kvx", {}};
}

std::string make_directories(const std::filesystem::path& path) {
  std::filesystem::path failed_at;
  // The message names failed_at, not `path`, since a missing parent may be what could not be made.
  if (int err = pfr::make_directories(path, &failed_at); err != 0) {
    return "cannot create directory " + pfr::utf8_of(failed_at) + ": " + pfr::os_error_text(err);
  }
  return {};
}

}  // namespace vyrn
