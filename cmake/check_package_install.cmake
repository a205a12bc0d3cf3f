# cmake -DBUILD_DIR=<this build> -DSOURCE_DIR=<this source> -DWORK=<a scratch folder>
#       -DGENERATOR=<generator> [-DMAKE_PROGRAM=<program>] -DLIBDIR=<CMAKE_INSTALL_LIBDIR>
#       -DEXE_SUFFIX=<suffix> -DWITH_DOCS=<ON|OFF> -P check_package_install.cmake
#
# The CMake package as a user meets it: the build installed into a fresh
# prefix (cmake --install), each file checked to lie where it should and
# nothing else there (no vyrn on PATH, say); then a project configured
# against it (add_tests_bounds, with PFR_PACKAGE_PREFIX) through
# find_package(primer_first_run CONFIG), whose calls of
# primer_first_run_add_tests use each option, and what CTest makes of them:
# the tests' names, commands, labels (ctest -L), timeouts and environment.
# Last, calls that the function must refuse, each with its message.
cmake_minimum_required(VERSION 3.25)

foreach(required BUILD_DIR SOURCE_DIR WORK GENERATOR LIBDIR WITH_DOCS)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "check_package_install.cmake: -D${required}=... is required")
  endif()
endforeach()

set(problems "")
set(stage "${WORK}/stage")
set(consumer "${WORK}/consumer")
file(REMOVE_RECURSE "${WORK}")

execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${stage}"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD_DIR} --prefix ${stage} failed:\n${out}")
endif()

# Where each file goes: the suite on PATH, the stand-in off it, the package
# where find_package looks, the documents where Debian wants them.
set(package "${LIBDIR}/cmake/primer_first_run")
set(wanted
  "bin/primer_first_run${EXE_SUFFIX}"
  "libexec/primer_first_run/vyrn${EXE_SUFFIX}"
  "${package}/primer_first_runConfig.cmake"
  "${package}/primer_first_runConfigVersion.cmake"
  "${package}/primer_first_runTargets.cmake"
  "${package}/primer_first_run_tests.cmake"
  "${package}/case_names.inc"
  "${package}/default_hook_bound.inc"
  "share/doc/primer-first-run/README.md")
if(WITH_DOCS)
  list(APPEND wanted
    "share/doc/primer-first-run/copyright"
    "share/doc/primer-first-run/changelog.gz"
    "share/man/man1/primer_first_run.1.gz")
endif()
file(GLOB_RECURSE installed RELATIVE "${stage}" "${stage}/*")
# The imported targets of each configuration built: one such file or more.
set(per_configuration "")
foreach(file IN LISTS installed)
  if(file MATCHES "^${package}/primer_first_runTargets-[a-z]+\\.cmake$")
    list(APPEND per_configuration "${file}")
  endif()
endforeach()
if(NOT per_configuration)
  string(APPEND problems "the install holds no ${package}/primer_first_runTargets-<configuration>.cmake\n")
endif()
foreach(file IN LISTS wanted)
  if(NOT file IN_LIST installed)
    string(APPEND problems "the install lacks ${file}\n")
  endif()
endforeach()
foreach(file IN LISTS installed)
  if(NOT file IN_LIST wanted AND NOT file IN_LIST per_configuration)
    string(APPEND problems "the install holds ${file}, which it should not\n")
  endif()
endforeach()

# The project that uses the package, and what CTest makes of it.
set(make_program "")
if(MAKE_PROGRAM)
  set(make_program "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}")
endif()
function(configure_consumer dir result_var output_var)
  execute_process(
    COMMAND ${CMAKE_COMMAND} --fresh -S "${SOURCE_DIR}/cmake/add_tests_bounds" -B "${dir}" -G "${GENERATOR}"
      ${make_program} "-DPFR_PACKAGE_PREFIX=${stage}"
      "-DPFR_DEFAULT_HOOK_BOUND_FILE=${SOURCE_DIR}/suite/default_hook_bound.inc" ${ARGN}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(${result_var} ${result} PARENT_SCOPE)
  set(${output_var} "${out}" PARENT_SCOPE)
endfunction()
configure_consumer("${consumer}" status out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${problems}the project using the package did not configure:\n${out}")
endif()

# The case names, from the suite's own list in the source.
file(STRINGS "${SOURCE_DIR}/suite/case_names.inc" cases REGEX "^PFR_CASE\\(")
list(TRANSFORM cases REPLACE "^PFR_CASE\\(([a-z0-9_]+)\\)$" "\\1")

# What each test of the consumer must be, by the call that added it: the
# prefix, the vyrn, CTest's timeout, the bound on each run, the labels
# (separated by commas).
set(calls
  "row1|/opt/vyrn|60|20|"
  "row2|/opt/vyrn|2|1|"
  "row3|/opt/vyrn|1|1|"
  "row4|/opt/vyrn|0|0|"
  "|/opt/vyrn|60|20|"
  "labelled|${stage}/libexec/primer_first_run/vyrn${EXE_SUFFIX}|30|10|alpha,beta"
  "primer_first_run|/opt/other-vyrn|60|20|")
set(wanted_tests "")
foreach(call IN LISTS calls)
  string(REPLACE "|" ";" call "${call}")
  list(GET call 0 prefix)
  foreach(case IN LISTS cases)
    if(prefix STREQUAL "")
      list(APPEND wanted_tests "${case}")
    else()
      list(APPEND wanted_tests "${prefix}.${case}")
    endif()
  endforeach()
endforeach()

execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir "${consumer}" --show-only=json-v1
  RESULT_VARIABLE status OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${problems}ctest --show-only=json-v1 failed:\n${errors}")
endif()

# `property` of the test at `index` of the listing, as CTest holds it
# (a list for ENVIRONMENT and LABELS); empty when the test has none.
function(test_property out_var index property)
  set(${out_var} "" PARENT_SCOPE)
  string(JSON count ERROR_VARIABLE no_properties LENGTH "${listing}" tests ${index} properties)
  if(no_properties OR count EQUAL 0)
    return()
  endif()
  math(EXPR last "${count} - 1")
  foreach(p RANGE ${last})
    string(JSON name GET "${listing}" tests ${index} properties ${p} name)
    if(NOT name STREQUAL property)
      continue()
    endif()
    string(JSON type TYPE "${listing}" tests ${index} properties ${p} value)
    if(type STREQUAL "ARRAY")
      string(JSON length LENGTH "${listing}" tests ${index} properties ${p} value)
      set(values "")
      if(length GREATER 0)
        math(EXPR last_value "${length} - 1")
        foreach(v RANGE ${last_value})
          string(JSON value GET "${listing}" tests ${index} properties ${p} value ${v})
          list(APPEND values "${value}")
        endforeach()
      endif()
      set(${out_var} "${values}" PARENT_SCOPE)
    else()
      string(JSON value GET "${listing}" tests ${index} properties ${p} value)
      set(${out_var} "${value}" PARENT_SCOPE)
    endif()
    return()
  endforeach()
endfunction()

string(JSON test_count LENGTH "${listing}" tests)
set(listed "")
if(test_count GREATER 0)
  math(EXPR last_test "${test_count} - 1")
  foreach(index RANGE ${last_test})
    string(JSON name GET "${listing}" tests ${index} name)
    list(APPEND listed "${name}")
    # The call that added it: the one whose prefix names it.
    set(found "")
    foreach(call IN LISTS calls)
      string(REPLACE "|" ";" call "${call}")
      list(GET call 0 prefix)
      foreach(case IN LISTS cases)
        if((prefix STREQUAL "" AND name STREQUAL case) OR name STREQUAL "${prefix}.${case}")
          set(found "${call}")
          set(found_case "${case}")
        endif()
      endforeach()
    endforeach()
    if(NOT found)
      continue()
    endif()
    list(GET found 1 vyrn)
    list(GET found 2 timeout)
    list(GET found 3 bound)
    list(GET found 4 labels)
    string(REPLACE "," ";" labels "${labels}")

    string(JSON program GET "${listing}" tests ${index} command 0)
    string(JSON filter GET "${listing}" tests ${index} command 1)
    if(NOT program STREQUAL "${stage}/bin/primer_first_run${EXE_SUFFIX}")
      string(APPEND problems "${name} runs ${program}, not the installed suite\n")
    endif()
    if(NOT filter STREQUAL "--gtest_filter=primer_first_run.${found_case}")
      string(APPEND problems "${name} runs the suite with ${filter}\n")
    endif()
    test_property(got_timeout ${index} TIMEOUT)
    if(NOT got_timeout EQUAL timeout)
      string(APPEND problems "${name} has the timeout '${got_timeout}', not ${timeout}\n")
    endif()
    test_property(environment ${index} ENVIRONMENT)
    set(wanted_environment "BIN_EXE_vyrn=${vyrn};PRIMER_FIRST_RUN_HOOK_TIMEOUT=${bound}")
    if(NOT environment STREQUAL wanted_environment)
      string(APPEND problems "${name} has the environment '${environment}', not '${wanted_environment}'\n")
    endif()
    test_property(got_labels ${index} LABELS)
    if(NOT got_labels STREQUAL labels)
      string(APPEND problems "${name} has the labels '${got_labels}', not '${labels}'\n")
    endif()
  endforeach()
endif()
foreach(test IN LISTS wanted_tests)
  if(NOT test IN_LIST listed)
    string(APPEND problems "the project has no test ${test}\n")
  endif()
endforeach()
foreach(test IN LISTS listed)
  if(NOT test IN_LIST wanted_tests)
    string(APPEND problems "the project has a test ${test}, which no call should add\n")
  endif()
endforeach()

# What a user's ctest -L selects: each label, the tests that carry it.
foreach(label alpha beta)
  execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir "${consumer}" -N -L "^${label}$"
    OUTPUT_VARIABLE out RESULT_VARIABLE status)
  string(REGEX MATCHALL "Test +#[0-9]+: [^\n]+" lines "${out}")
  list(TRANSFORM lines REPLACE "^Test +#[0-9]+: " "")
  list(SORT lines)
  set(labelled "${cases}")
  list(TRANSFORM labelled PREPEND "labelled.")
  list(SORT labelled)
  if(NOT status EQUAL 0 OR NOT lines STREQUAL labelled)
    string(APPEND problems "ctest -N -L ^${label}$ lists '${lines}', not '${labelled}'\n")
  endif()
endforeach()

# Calls that must be refused, each by the message that says why.
set(refused
  "no_vyrn|VYRN <target or absolute path> is required"
  "vyrn_neither_target_nor_absolute|VYRN 'vyrn-misspelt' is neither a target"
  "unknown_option|unexpected arguments: LABEL"
  "timeout_not_seconds|TIMEOUT '1m' is not a number of seconds")
foreach(row IN LISTS refused)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 call)
  list(GET row 1 said)
  configure_consumer("${WORK}/refused_${call}" status out -DPFR_REFUSED_CALL=${call})
  string(REGEX REPLACE "[ \n]+" " " out_joined "${out}")
  string(FIND "${out_joined}" "${said}" at)
  if(status EQUAL 0 OR at EQUAL -1)
    string(APPEND problems "the call ${call} should be refused with '${said}'; configuring said (${status}):\n${out}\n")
  endif()
endforeach()

if(problems)
  message(FATAL_ERROR "the installed package:\n${problems}")
endif()
list(LENGTH installed file_count)
list(LENGTH listed listed_count)
message(STATUS "the install put its ${file_count} files where they belong; a project using it through "
  "find_package got its ${listed_count} tests as each call's options say")
