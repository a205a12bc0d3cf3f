# cmake -DPAGE_IN=<primer_first_run.1.in> -DCASE_LIST=<suite/case_names.inc> -P check_manual_cases.cmake
#
# The manual page's section CASES tells each case in a tagged paragraph of
# its own (.TP, then .B and the name). Fails when those names and the suite's
# list of cases differ, so that a case added, renamed or removed there is
# told here too.
cmake_minimum_required(VERSION 3.25)

file(STRINGS "${CASE_LIST}" listed REGEX "^PFR_CASE\\(.*\\)$")
list(TRANSFORM listed REPLACE "^PFR_CASE\\((.*)\\)$" "\\1")

file(STRINGS "${PAGE_IN}" lines)
set(told "")
set(in_cases FALSE)
set(after_tp FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^\\.SH ")
    set(in_cases FALSE)
    if(line STREQUAL ".SH CASES")
      set(in_cases TRUE)
    endif()
  elseif(in_cases AND after_tp)
    if(NOT line MATCHES "^\\.B ([a-z0-9_]+)$")
      message(FATAL_ERROR "${PAGE_IN}: in CASES, '.TP' is followed by '${line}', not '.B <case>'")
    endif()
    list(APPEND told "${CMAKE_MATCH_1}")
  endif()
  set(after_tp FALSE)
  if(in_cases AND line STREQUAL ".TP")
    set(after_tp TRUE)
  endif()
endforeach()

if(NOT listed)
  message(FATAL_ERROR "${CASE_LIST}: no case")
endif()
set(only_told ${told})
list(REMOVE_ITEM only_told ${listed})
set(only_listed ${listed})
list(REMOVE_ITEM only_listed ${told})
if(only_told OR only_listed)
  list(JOIN only_told " " only_told)
  list(JOIN only_listed " " only_listed)
  message(FATAL_ERROR "the manual page's CASES and the suite's cases differ:\n"
    "  only in ${PAGE_IN}: ${only_told}\n  only in ${CASE_LIST}: ${only_listed}")
endif()
