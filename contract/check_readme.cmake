# cmake -DCONTRACT=<vyrn_contract.txt> -DREADME=<README.md>
#       [-DBOUND=<default_hook_bound.inc>] -P check_readme.cmake
#
# The README tells the contract in its own words, in its section "What your
# vyrn must do". Whatever the words, the values must be the contract's: every
# literal of the contract file (a `value`, and a display's lines joined, each
# line's leading spaces dropped) must stand in that section verbatim, not as
# part of a longer name. Fails naming each one that does not.
#
# With BOUND, the figures the README gives for the default bound on a run of
# vyrn must be that file's: the bound itself, the bound in the example
# message, and a case's CTest limit, three of them.
#
# This reads the contract file with rules of its own, not through the
# renderer, so that a fault in the one is not shared by the other.
cmake_minimum_required(VERSION 3.25)

foreach(required CONTRACT README)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "check_readme.cmake: -D${required}=... is required")
  endif()
endforeach()

# CMake's lists would read these as syntax.
string(ASCII 1 semicolon)
string(ASCII 2 open_bracket)
string(ASCII 3 close_bracket)
function(read_escaped out file)
  file(READ "${file}" text)
  string(REPLACE "\r" "" text "${text}")
  string(REPLACE ";" "${semicolon}" text "${text}")
  string(REPLACE "[" "${open_bracket}" text "${text}")
  string(REPLACE "]" "${close_bracket}" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The literals of the contract, in order.
function(contract_literals out)
  read_escaped(text "${CONTRACT}")
  string(REPLACE "\n" ";" lines "${text}")
  set(literals "")
  set(display "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^ +\\| ?(.*)$")
      string(STRIP "${CMAKE_MATCH_1}" part)
      string(APPEND display "${part}")
      continue()
    endif()
    if(NOT display STREQUAL "")
      list(APPEND literals "${display}")
      set(display "")
    endif()
    if(line MATCHES "^#")
      continue()
    endif()
    string(REGEX MATCHALL "`[^`]+`" quoted "${line}")
    foreach(value IN LISTS quoted)
      string(REGEX REPLACE "^`(.*)`$" "\\1" value "${value}")
      list(APPEND literals "${value}")
    endforeach()
  endforeach()
  if(NOT display STREQUAL "")
    list(APPEND literals "${display}")
  endif()
  list(REMOVE_DUPLICATES literals)
  if(NOT literals)
    message(FATAL_ERROR "${CONTRACT}: no literal value found")
  endif()
  set(${out} "${literals}" PARENT_SCOPE)
endfunction()

# The README's section "What your vyrn must do", up to the next heading of
# its level.
function(readme_section out)
  read_escaped(text "${README}")
  string(FIND "${text}" "\n## What your vyrn must do\n" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "${README}: no section '## What your vyrn must do'")
  endif()
  string(SUBSTRING "${text}" ${start} -1 text)
  string(SUBSTRING "${text}" 1 -1 text)
  string(FIND "${text}" "\n## " end)
  string(SUBSTRING "${text}" 0 ${end} text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

contract_literals(literals)
readme_section(section)
set(missing "")
foreach(value IN LISTS literals)
  string(REGEX REPLACE "([][.*+?^$(){}|\\\\])" "\\\\\\1" pattern "${value}")
  if(NOT section MATCHES "(^|[^A-Za-z0-9_])${pattern}($|[^A-Za-z0-9_])")
    string(REPLACE "${semicolon}" ";" value "${value}")
    string(REPLACE "${open_bracket}" "[" value "${value}")
    string(REPLACE "${close_bracket}" "]" value "${value}")
    string(APPEND missing "\n  ${value}")
  endif()
endforeach()
if(NOT missing STREQUAL "")
  message(FATAL_ERROR "${README}, section \"What your vyrn must do\", does not state these values of "
    "${CONTRACT} verbatim:${missing}\nSay them there as the contract does (or mend the contract).")
endif()
list(LENGTH literals count)
message(STATUS "the README states all ${count} literal values of the contract")

if(DEFINED BOUND)
  file(STRINGS "${BOUND}" bound_line REGEX "^PFR_DEFAULT_HOOK_BOUND\\([0-9]+\\)$")
  if(NOT bound_line MATCHES "^PFR_DEFAULT_HOOK_BOUND\\(([0-9]+)\\)$")
    message(FATAL_ERROR "${BOUND}: no PFR_DEFAULT_HOOK_BOUND(<seconds>) line")
  endif()
  set(bound ${CMAKE_MATCH_1})
  math(EXPR case_limit "3 * ${bound}")
  file(READ "${README}" readme)
  # Where the README's lines break does not matter.
  string(REGEX REPLACE "[ \r\n]+" " " readme "${readme}")
  foreach(phrase "(default ${bound}," "did not finish within ${bound} s" "a ${case_limit} s limit")
    string(FIND "${readme}" "${phrase}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${README} does not say \"${phrase}\", as the default bound of ${bound} s in "
        "${BOUND} has it: give the README's figures from that file.")
    endif()
  endforeach()
  message(STATUS "the README's figures for the default bound are ${bound} s and ${case_limit} s")
endif()
