# cmake -DSUITE=<primer_first_run> [-DEMULATOR=<command|arg...>] -P check_case_list.cmake
#
# primer_first_run_add_tests reads the cases from suite/case_names.inc
# instead of asking the suite, and the registry is compiled from the same
# list. This checks that the two still agree where they meet: the cases the
# built executable lists are exactly those the CMake module reads (a case
# left out of the registry's macro, or the module reading another list,
# would make them differ). Fails when they do.
include(${CMAKE_CURRENT_LIST_DIR}/primer_first_run_tests.cmake)

string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(COMMAND ${emulator} "${SUITE}" --gtest_list_tests
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${SUITE} --gtest_list_tests exited with ${status}")
endif()

# GoogleTest lists "suite." on a line of its own, then each test indented;
# on Windows its lines end with "\r\n".
string(REPLACE "\r" "" listing "${listing}")
set(listed "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  if(line MATCHES "^  ([A-Za-z0-9_]+)")
    list(APPEND listed "${CMAKE_MATCH_1}")
  elseif(NOT line MATCHES "^(primer_first_run\\.)?$")
    message(FATAL_ERROR "unexpected line in the suite's listing: '${line}'")
  endif()
endforeach()

primer_first_run_case_names(named)
list(SORT listed)
list(SORT named)
if(NOT listed STREQUAL named)
  message(FATAL_ERROR "cases of the suite and of primer_first_run_add_tests differ:\n"
    "  suite: ${listed}\n  named: ${named}")
endif()
