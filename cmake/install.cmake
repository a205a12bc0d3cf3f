# Install rules, the CMake package and the Debian package.
#
#   bin/primer_first_run                       the suite
#   libexec/primer_first_run/vyrn              the stand-in, off PATH so that it
#                                              never shadows a real vyrn
#   lib/cmake/primer_first_run/                find_package(primer_first_run CONFIG):
#                                              primer_first_run::primer_first_run,
#                                              primer_first_run::vyrn and
#                                              primer_first_run_add_tests() with
#                                              the suite's list of cases and its
#                                              default bound on a run of vyrn
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(pfr_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/primer_first_run)

install(TARGETS primer_first_run EXPORT primer_first_run_targets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET pfr_vyrn)
  install(TARGETS pfr_vyrn EXPORT primer_first_run_targets
    RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/primer_first_run)
endif()
install(EXPORT primer_first_run_targets
  NAMESPACE primer_first_run::
  FILE primer_first_runTargets.cmake
  DESTINATION ${pfr_cmake_dir})

# Only executables and a CMake function: any consumer's word size will do.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/primer_first_runConfigVersion.cmake
  COMPATIBILITY SameMinorVersion ARCH_INDEPENDENT)
install(FILES
    cmake/primer_first_runConfig.cmake
    cmake/primer_first_run_tests.cmake
    suite/case_names.inc
    suite/default_hook_bound.inc
    ${PROJECT_BINARY_DIR}/primer_first_runConfigVersion.cmake
  DESTINATION ${pfr_cmake_dir})
# The documents, where Debian looks for them (and where any install finds
# them): README, the machine-readable copyright, the changelog and the
# manual page, the last two compressed as Debian wants (gzip -n: no name or
# time inside, so builds repeat byte for byte).
set(PFR_PACKAGE_CONTACT "primer_first_run developers <primer-first-run@example.org>"
  CACHE STRING "Who answers for the package: a name and <address>")
set(pfr_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/primer-first-run)
install(FILES README.md DESTINATION ${pfr_doc_dir})
if(UNIX)
  find_program(PFR_GZIP gzip REQUIRED)
  set(pfr_docs ${PROJECT_BINARY_DIR}/packaging)
  configure_file(packaging/copyright ${pfr_docs}/copyright @ONLY)
  configure_file(packaging/changelog ${pfr_docs}/changelog @ONLY)
  # At build time: the page holds the contract, contract/vyrn_contract.txt.
  include(contract/contract.cmake)
  pfr_contract_manual_page(${PROJECT_SOURCE_DIR}/packaging/primer_first_run.1.in ${pfr_docs}/primer_first_run.1)
  add_custom_command(OUTPUT ${pfr_docs}/changelog.gz ${pfr_docs}/primer_first_run.1.gz
    COMMAND ${PFR_GZIP} -9nkf changelog primer_first_run.1
    DEPENDS ${pfr_docs}/changelog ${pfr_docs}/primer_first_run.1
    WORKING_DIRECTORY ${pfr_docs} VERBATIM)
  add_custom_target(pfr_docs ALL DEPENDS ${pfr_docs}/changelog.gz ${pfr_docs}/primer_first_run.1.gz)
  install(FILES ${pfr_docs}/copyright ${pfr_docs}/changelog.gz DESTINATION ${pfr_doc_dir})
  install(FILES ${pfr_docs}/primer_first_run.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# The Debian package: its name, description and control fields.
include(packaging/debian_package.cmake)
