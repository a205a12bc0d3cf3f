# cmake -P check_test_names.cmake
#
# The names primer_first_run_add_tests gives its tests for each PREFIX:
# what a user's ctest -R and CI filters rest on. Fails on the first that
# differs.
include(${CMAKE_CURRENT_LIST_DIR}/primer_first_run_tests.cmake)

# prefix|expected name of case "c"
set(rows
  "p|p.c"
  "primer_first_run|primer_first_run.c"
  "acceptance.|acceptance.c"
  "a.b|a.b.c"
  "|c")
foreach(row IN LISTS rows)
  string(REGEX MATCH "^([^|]*)\\|(.*)$" ignored "${row}")
  set(prefix "${CMAKE_MATCH_1}")
  set(expected "${CMAKE_MATCH_2}")
  primer_first_run_test_name(name "${prefix}" c)
  if(NOT name STREQUAL expected)
    message(FATAL_ERROR "PREFIX '${prefix}' names case c '${name}', not '${expected}'")
  endif()
endforeach()
