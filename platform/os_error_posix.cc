#include "platform/os_error.h"

#include <string.h>

#include <cerrno>
#include <system_error>

namespace pfr {

std::string os_error_text(int code) {
#if PFR_HAVE_STRERRORDESC_NP
  // The text alone, without consulting the locale.
  const char* text = ::strerrordesc_np(code);
  return text != nullptr ? text : "Unknown error " + std::to_string(code);
#else
  // strerror may share one buffer between threads; the library's message
  // goes through a thread-safe strerror_r and gives the same texts.
  return std::generic_category().message(code);
#endif
}

int last_os_error() { return errno; }

}  // namespace pfr
