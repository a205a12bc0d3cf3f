# primer_first_run_add_tests(VYRN <target or absolute path>
#                            [PREFIX <prefix>] [TIMEOUT <seconds>] [LABELS <label>...])
#
# Adds the cases of primer_first_run to the calling directory's CTest
# tests, one test per case, each running the suite against the given vyrn
# (BIN_EXE_vyrn is set to $<TARGET_FILE:target> or to the path).
#
#   PREFIX   names the tests <prefix>.<case>; default primer_first_run, so
#            PREFIX p gives p.first_install_emits_primer_and_writes_sentinel.
#            An empty PREFIX names them by the case alone; a prefix that ends
#            in "." gets no second one.
#   TIMEOUT  seconds per case. Each run of vyrn in the case is given a
#            third of it (at least 1 s; none when TIMEOUT is 0) as its
#            bound, PRIMER_FIRST_RUN_HOOK_TIMEOUT: a case runs vyrn at most
#            twice, so a vyrn that hangs is stopped by the suite, with its
#            own message, before CTest would kill the suite mute. Default:
#            three times the suite's own default bound on a run, so that
#            each run gets just that bound.
#   LABELS   CTest labels for the tests.
#
# The suite is primer_first_run::primer_first_run: the imported target of
# the installed package, or an alias of the target built in this tree.
#
# The cases are read from the suite's own list, suite/case_names.inc, and
# its default bound on a run from suite/default_hook_bound.inc (both in this
# folder when installed). The cases are not discovered from the executable:
# ctest then lists them without running anything, the consumer's other tests
# do not depend on the suite starting, and a cross build needs no emulator
# at configure or test time. The suite's own tests check that this list and
# the executable's agree.

include_guard(GLOBAL)

# Where the suite's lists lie, fixed while this file is read: within a
# function CMAKE_CURRENT_LIST_DIR names the caller's folder.
if(EXISTS "${CMAKE_CURRENT_LIST_DIR}/case_names.inc")
  set(_pfr_lists_dir "${CMAKE_CURRENT_LIST_DIR}")
else()
  set(_pfr_lists_dir "${CMAKE_CURRENT_LIST_DIR}/../suite")
endif()
set_property(GLOBAL PROPERTY PRIMER_FIRST_RUN_CASE_LIST "${_pfr_lists_dir}/case_names.inc")
set_property(GLOBAL PROPERTY PRIMER_FIRST_RUN_DEFAULT_HOOK_BOUND "${_pfr_lists_dir}/default_hook_bound.inc")
unset(_pfr_lists_dir)

# The case names, in the list's order (ascending byte order).
function(primer_first_run_case_names out_var)
  get_property(list_file GLOBAL PROPERTY PRIMER_FIRST_RUN_CASE_LIST)
  file(STRINGS "${list_file}" lines REGEX "^PFR_CASE\\([a-z0-9_]+\\)$")
  list(TRANSFORM lines REPLACE "^PFR_CASE\\(([a-z0-9_]+)\\)$" "\\1")
  # A case added to the list reaches the tests at the next build.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${list_file}")
  if(NOT lines)
    message(FATAL_ERROR "primer_first_run: no case named in ${list_file}")
  endif()
  set(${out_var} ${lines} PARENT_SCOPE)
endfunction()

# The suite's bound on a run of vyrn when none is set, in seconds.
function(primer_first_run_default_hook_bound out_var)
  get_property(bound_file GLOBAL PROPERTY PRIMER_FIRST_RUN_DEFAULT_HOOK_BOUND)
  file(STRINGS "${bound_file}" lines REGEX "^PFR_DEFAULT_HOOK_BOUND\\([0-9]+\\)$")
  list(LENGTH lines count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "primer_first_run: no single default bound in ${bound_file}")
  endif()
  string(REGEX REPLACE "^PFR_DEFAULT_HOOK_BOUND\\(([0-9]+)\\)$" "\\1" bound "${lines}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${bound_file}")
  set(${out_var} ${bound} PARENT_SCOPE)
endfunction()

# The CTest name of `case` under `prefix` (see PREFIX above).
function(primer_first_run_test_name out_var prefix case)
  if(prefix STREQUAL "" OR prefix MATCHES "\\.$")
    set(${out_var} "${prefix}${case}" PARENT_SCOPE)
  else()
    set(${out_var} "${prefix}.${case}" PARENT_SCOPE)
  endif()
endfunction()

# The bound on each run of vyrn for a case limited to `timeout` seconds.
function(primer_first_run_hook_bound out_var timeout)
  if(NOT timeout MATCHES "^[0-9]+(\\.[0-9]*)?$")
    message(FATAL_ERROR "primer_first_run_add_tests: TIMEOUT '${timeout}' is not a number of seconds")
  endif()
  string(REGEX REPLACE "\\..*" "" whole "${timeout}")
  if(whole EQUAL 0 AND timeout EQUAL 0)
    set(bound 0)
  else()
    math(EXPR bound "${whole} / 3")
    if(bound LESS 1)
      set(bound 1)
    endif()
  endif()
  set(${out_var} ${bound} PARENT_SCOPE)
endfunction()

function(primer_first_run_add_tests)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "VYRN;PREFIX;TIMEOUT" "LABELS")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "primer_first_run_add_tests: unexpected arguments: ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET primer_first_run::primer_first_run)
    message(FATAL_ERROR "primer_first_run_add_tests: no target primer_first_run::primer_first_run; "
      "use find_package(primer_first_run CONFIG) or add_subdirectory/FetchContent first")
  endif()

  if(NOT DEFINED ARG_VYRN)
    message(FATAL_ERROR "primer_first_run_add_tests: VYRN <target or absolute path> is required")
  elseif(TARGET "${ARG_VYRN}")
    set(vyrn "$<TARGET_FILE:${ARG_VYRN}>")
  elseif(IS_ABSOLUTE "${ARG_VYRN}")
    set(vyrn "${ARG_VYRN}")
  else()
    # A misspelt target must not turn into a relative path that no case finds.
    message(FATAL_ERROR "primer_first_run_add_tests: VYRN '${ARG_VYRN}' is neither a target "
      "(defined before this call) nor an absolute path")
  endif()

  # Before CMake 3.31, PREFIX "" leaves ARG_PREFIX undefined, as if no
  # PREFIX had been given: whether it was is read from the arguments
  # themselves (a keyword is never taken as a value).
  set(prefix "primer_first_run")
  if("PREFIX" IN_LIST ARGV)
    set(prefix "${ARG_PREFIX}")
  endif()
  if(DEFINED ARG_TIMEOUT)
    set(timeout "${ARG_TIMEOUT}")
  else()
    primer_first_run_default_hook_bound(default_bound)
    math(EXPR timeout "3 * ${default_bound}")
  endif()

  primer_first_run_hook_bound(hook_bound "${timeout}")

  primer_first_run_case_names(cases)
  foreach(case IN LISTS cases)
    primer_first_run_test_name(name "${prefix}" "${case}")
    add_test(NAME "${name}"
      COMMAND primer_first_run::primer_first_run "--gtest_filter=primer_first_run.${case}")
    set_tests_properties("${name}" PROPERTIES
      ENVIRONMENT "BIN_EXE_vyrn=${vyrn};PRIMER_FIRST_RUN_HOOK_TIMEOUT=${hook_bound}"
      TIMEOUT "${timeout}"
      # A filter that matches no case runs nothing and exits 0: that must
      # not pass as the case.
      FAIL_REGULAR_EXPRESSION "\\] 0 tests from 0 test suites ran")
    if(ARG_LABELS)
      set_tests_properties("${name}" PROPERTIES LABELS "${ARG_LABELS}")
    endif()
  endforeach()
endfunction()
