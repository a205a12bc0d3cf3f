# cmake -DWORK_DIR=<scratch folder> -P check_rendering.cmake
#
# The layout and escaping of the rendered contract, held by golden files:
# golden/sample_contract.txt, made to exercise every rule of
# render_contract.cmake (the term column, filling, a literal that moves
# whole to the next line, displays, the characters C++, CMake and roff take
# for syntax), is rendered both ways and must come out byte for byte as
# golden/sample_help.golden and golden/sample_manual.golden. Those were
# checked by eye; after a change meant to alter the layout, check the new
# output the same way before it replaces them.
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED WORK_DIR)
  message(FATAL_ERROR "check_rendering.cmake: -DWORK_DIR=... is required")
endif()
set(golden ${CMAKE_CURRENT_LIST_DIR}/golden)
file(MAKE_DIRECTORY "${WORK_DIR}")

# render(format output extra-args...): runs the renderer on the sample.
function(render format output)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DFORMAT=${format} -DCONTRACT=${golden}/sample_contract.txt
      -DOUTPUT=${output} ${ARGN} -P ${CMAKE_CURRENT_LIST_DIR}/render_contract.cmake
    RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "rendering the sample as ${format} failed:\n${errors}")
  endif()
endfunction()

# expect_same(made wanted): fails naming both files, for a diff.
function(expect_same made wanted)
  file(READ "${made}" made_text)
  file(READ "${wanted}" wanted_text)
  if(NOT made_text STREQUAL wanted_text)
    message(SEND_ERROR "the rendering changed: diff ${wanted} ${made}")
  endif()
endfunction()

render(help "${WORK_DIR}/sample_help")
expect_same("${WORK_DIR}/sample_help" "${golden}/sample_help.golden")
render(manual "${WORK_DIR}/sample_manual" -DPAGE_IN=${golden}/sample.1.in -DPROJECT_VERSION=1.2.3)
expect_same("${WORK_DIR}/sample_manual" "${golden}/sample_manual.golden")
