// The version this binary was built as (the project's version at configure
// time), the number alone: the line that `vyrn --version` prints around it
// is built in cli.cc, and hook-check takes it as the installed version when
// KVX_OVERRIDE_PKG_VERSION names none (hook_check.cc). A constant; safe
// from any thread.
#ifndef VYRN_BUILD_VERSION_H_
#define VYRN_BUILD_VERSION_H_

#include <string_view>

namespace vyrn {

std::string_view build_version();

}  // namespace vyrn

#endif  // VYRN_BUILD_VERSION_H_
