# cmake -DWORK_DIR=<scratch folder> [-DGOLDEN_DIR=<folder>] -P check_rendering.cmake
#
# The layout and escaping of the rendered contract, held by golden files:
# golden/sample_contract.txt, made to exercise every rule of
# render_contract.cmake (the term column, filling, a literal that moves
# whole to the next line, displays, the characters C++, CMake and roff take
# for syntax), is rendered both ways and must come out byte for byte as
# golden/sample_help.golden and golden/sample_manual.golden. Those were
# checked by eye; after a change meant to alter the layout, PFR_BLESS=1 in
# the environment (./dev.sh bless) writes the new output over them, to be
# checked the same way in the diff. GOLDEN_DIR names another folder of
# them, for the test of this check (check_rendering_test.cmake).
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED WORK_DIR)
  message(FATAL_ERROR "check_rendering.cmake: -DWORK_DIR=... is required")
endif()
# The sample and its page are read from here; the renderings it must give
# are in `golden`.
set(samples ${CMAKE_CURRENT_LIST_DIR}/golden)
if(DEFINED GOLDEN_DIR)
  set(golden "${GOLDEN_DIR}")
else()
  set(golden ${samples})
endif()
file(MAKE_DIRECTORY "${WORK_DIR}")
find_program(PFR_DIFF diff)

# render(format output extra-args...): runs the renderer on the sample.
function(render format output)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DFORMAT=${format} -DCONTRACT=${samples}/sample_contract.txt
      -DOUTPUT=${output} ${ARGN} -P ${CMAKE_CURRENT_LIST_DIR}/render_contract.cmake
    RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "rendering the sample as ${format} failed:\n${errors}")
  endif()
endfunction()

# expect_same(made wanted): fails naming both files, with their diff where
# diff is at hand; blessing writes `made` over `wanted` instead.
function(expect_same made wanted)
  if("$ENV{PFR_BLESS}" STREQUAL "1")
    file(COPY_FILE "${made}" "${wanted}")
    return()
  endif()
  file(READ "${made}" made_text)
  file(READ "${wanted}" wanted_text)
  if(made_text STREQUAL wanted_text)
    return()
  endif()
  # Printed as it is: CMake's messages would refill its lines.
  if(PFR_DIFF)
    execute_process(COMMAND ${PFR_DIFF} -u "${wanted}" "${made}")
  endif()
  message(SEND_ERROR "the rendering changed (PFR_BLESS=1 writes it over the golden file): "
    "diff ${wanted} ${made}")
endfunction()

render(help "${WORK_DIR}/sample_help")
expect_same("${WORK_DIR}/sample_help" "${golden}/sample_help.golden")
render(manual "${WORK_DIR}/sample_manual" -DPAGE_IN=${samples}/sample.1.in
  -DPROJECT_VERSION=1.2.3)
expect_same("${WORK_DIR}/sample_manual" "${golden}/sample_manual.golden")
