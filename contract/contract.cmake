# What a vyrn must do, written once in vyrn_contract.txt, made at build time
# into what shows it (render_contract.cmake): an edit of the contract
# rebuilds both.
#
#   pfr_contract_help(target)             the header "contract/contract_help.h"
#                                         (kContractForHelp) for `target`
#   pfr_contract_manual_page(page_in page) the manual page `page` from
#                                         `page_in` (its @PFR_CONTRACT@ line
#                                         becomes the rules), version filled in

# In every scope that includes this file, before the guard ends the rest.
set(PFR_CONTRACT_DIR ${CMAKE_CURRENT_LIST_DIR})
include_guard(GLOBAL)

function(pfr_contract_help target)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/generated)
  set(header ${dir}/contract/contract_help.h)
  add_custom_command(OUTPUT ${header}
    COMMAND ${CMAKE_COMMAND} -DFORMAT=help -DCONTRACT=${PFR_CONTRACT_DIR}/vyrn_contract.txt
      -DOUTPUT=${header} -P ${PFR_CONTRACT_DIR}/render_contract.cmake
    DEPENDS ${PFR_CONTRACT_DIR}/vyrn_contract.txt ${PFR_CONTRACT_DIR}/render_contract.cmake
    COMMENT "Rendering the contract for --help" VERBATIM)
  target_sources(${target} PRIVATE ${header})
  target_include_directories(${target} PRIVATE ${dir})
endfunction()

function(pfr_contract_manual_page page_in page)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -DFORMAT=manual -DCONTRACT=${PFR_CONTRACT_DIR}/vyrn_contract.txt
      -DPAGE_IN=${page_in} -DPROJECT_VERSION=${PROJECT_VERSION} -DOUTPUT=${page}
      -P ${PFR_CONTRACT_DIR}/render_contract.cmake
    DEPENDS ${PFR_CONTRACT_DIR}/vyrn_contract.txt ${PFR_CONTRACT_DIR}/render_contract.cmake ${page_in}
    COMMENT "Rendering the manual page with the contract" VERBATIM)
endfunction()
