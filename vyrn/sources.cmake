# The stand-in's sources, listed once: for vyrn/CMakeLists.txt, and for a
# project that builds the stand-in its own way (examples/consumer builds it
# as its own vyrn, with none of our targets).
#
# pfr_stand_in_sources(<out_var> [PLATFORM <os>]) sets <out_var> to the
# absolute paths of the stand-in's sources, main.cc aside; with PLATFORM
# (posix or win32), also those of the platform layer's pieces that it
# calls, for a build that does not link pfr_platform.
include_guard(GLOBAL)

set(_pfr_stand_in_dir "${CMAKE_CURRENT_LIST_DIR}")

function(pfr_stand_in_sources out_var)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "PLATFORM" "")
  set(sources cli.cc json_writer.cc hook_check.cc kvx_home.cc payload.cc primer.cc sentinel.cc build_version.cc)
  list(TRANSFORM sources PREPEND "${_pfr_stand_in_dir}/")
  if(ARG_PLATFORM)
    set(os ${ARG_PLATFORM})
    set(platform environment.cc environment_${os}.cc fd_io_${os}.cc files_${os}.cc os_error_${os}.cc)
    list(TRANSFORM platform PREPEND "${_pfr_stand_in_dir}/../platform/")
    list(APPEND sources ${platform})
  endif()
  set(${out_var} ${sources} PARENT_SCOPE)
endfunction()
