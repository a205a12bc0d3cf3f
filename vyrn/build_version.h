// The version this binary was built as (the project's version at configure
// time). A constant; safe from any thread.
#ifndef VYRN_VERSION_H_
#define VYRN_VERSION_H_

#include <string_view>

namespace vyrn {

std::string_view build_version();

}  // namespace vyrn

#endif  // VYRN_VERSION_H_
