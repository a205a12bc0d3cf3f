# cmake -DCHECK=<check_rendering.cmake> -DGOLDEN=<its golden folder> -DWORK=<a scratch folder>
#       -P check_rendering_test.cmake
#
# check_rendering.cmake run against copies of its golden files, one row
# each: as they are, it must pass; with one word changed in one of them, it
# must fail and name that file. The real check passing tells nothing about
# a rendering it no longer compares: these rows do. Fails on the first row
# whose outcome differs.
cmake_minimum_required(VERSION 3.25)

foreach(required CHECK GOLDEN WORK)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "check_rendering_test.cmake: -D${required}=... is required")
  endif()
endforeach()

# Runs the check against a copy of the golden files in which `changed` (a
# file name, or "" for none) has one word changed.
function(expect_row name changed)
  set(dir "${WORK}/${name}")
  file(REMOVE_RECURSE "${dir}")
  file(COPY "${GOLDEN}/" DESTINATION "${dir}/golden")
  if(changed)
    file(READ "${dir}/golden/${changed}" text)
    string(REGEX REPLACE "^([^A-Za-z]*)[A-Za-z]+" "\\1Changed" text "${text}")
    file(WRITE "${dir}/golden/${changed}" "${text}")
  endif()
  # Blessing would write the rendering over the changed copy.
  unset(ENV{PFR_BLESS})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DWORK_DIR=${dir}/work -DGOLDEN_DIR=${dir}/golden -P ${CHECK}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT changed)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "row ${name}: the check should pass on the golden files as they are; it said:\n${out}")
    endif()
    return()
  endif()
  string(REGEX REPLACE "[ \n]+" " " said "${out}")
  if(result EQUAL 0 OR NOT said MATCHES "the rendering changed .*golden/${changed} ")
    message(FATAL_ERROR "row ${name}: the check should fail naming ${changed}; it said (${result}):\n${out}")
  endif()
endfunction()

expect_row(as_they_are "")
expect_row(help_changed sample_help.golden)
expect_row(manual_changed sample_manual.golden)
message(STATUS "check_rendering.cmake compares the help and the manual page, each with its golden file")
