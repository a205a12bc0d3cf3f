# find_package(primer_first_run CONFIG): the suite as an imported target,
# the stand-in vyrn, and primer_first_run_add_tests().
# SPDX-License-Identifier: Apache-2.0
include(${CMAKE_CURRENT_LIST_DIR}/primer_first_runTargets.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/primer_first_run_tests.cmake)
