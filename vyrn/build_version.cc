/*
 * Returns a view of the VYRN_VERSION literal, which lives as long as the program.
 */
#include "vyrn/build_version.h"

#ifndef VYRN_VERSION
#error "VYRN_VERSION must be defined by the build"
#endif

namespace vyrn {

std::string_view build_version() { return VYRN_VERSION; }

}  // namespace vyrn
