# Dependencies of a cross build, taken from the build machine without
# mixing its headers or libraries into the target's search paths:
#
#   PFR_GTEST_SOURCE_DIR   GoogleTest's sources (Debian: /usr/src/googletest),
#                          built here for the target as part of this tree.
#   PFR_JSON_HEADER_DIR    the directory holding json.hpp (Debian:
#                          /usr/include/nlohmann). The header-only library is
#                          the same for every target, but adding the host's
#                          /usr/include to a cross compiler's include path
#                          would bring in the host's C library headers too; a
#                          build-tree directory that holds only a link to it
#                          does not.
#
# Both are empty by default: a native build finds installed packages.
set(PFR_GTEST_SOURCE_DIR "" CACHE PATH "Build GoogleTest from these sources instead of finding it installed")
set(PFR_JSON_HEADER_DIR "" CACHE PATH "Use nlohmann/json from this directory (the one holding json.hpp)")

if(PFR_GTEST_SOURCE_DIR AND NOT TARGET GTest::gtest)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory("${PFR_GTEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
  # Statically linked executables want the static runtime in GoogleTest too.
  if(MINGW)
    target_link_options(gtest INTERFACE -static)
  endif()
  # GoogleTest's own file names (its checks report them) read googletest/...
  pfr_reproducible(gtest "-ffile-prefix-map=${PFR_GTEST_SOURCE_DIR}/=googletest/")
endif()

if(PFR_JSON_HEADER_DIR AND NOT TARGET nlohmann_json::nlohmann_json)
  set(json_include "${CMAKE_BINARY_DIR}/json-include")
  file(MAKE_DIRECTORY "${json_include}")
  file(CREATE_LINK "${PFR_JSON_HEADER_DIR}" "${json_include}/nlohmann" SYMBOLIC)
  add_library(pfr_nlohmann_json INTERFACE)
  target_include_directories(pfr_nlohmann_json SYSTEM INTERFACE "$<BUILD_INTERFACE:${json_include}>")
  add_library(nlohmann_json::nlohmann_json ALIAS pfr_nlohmann_json)
endif()
