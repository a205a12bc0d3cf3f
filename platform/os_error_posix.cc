#include "platform/os_error.h"

#include <string.h>

#include <cerrno>

namespace pfr {

std::string os_error_text(int code) {
  // strerrordesc_np: the text alone, without consulting the locale.
  const char* text = ::strerrordesc_np(code);
  return text != nullptr ? text : "Unknown error " + std::to_string(code);
}

int last_os_error() { return errno; }

}  // namespace pfr
