# Install rules, the CMake package and the Debian package.
#
#   bin/primer_first_run                       the suite
#   libexec/primer_first_run/vyrn              the stand-in, off PATH so that it
#                                              never shadows a real vyrn
#   lib/cmake/primer_first_run/                find_package(primer_first_run CONFIG):
#                                              primer_first_run::primer_first_run,
#                                              primer_first_run::vyrn and
#                                              primer_first_run_add_tests()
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
    ${PROJECT_BINARY_DIR}/primer_first_runConfigVersion.cmake
  DESTINATION ${pfr_cmake_dir})
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME primer-first-run)
set(CPACK_PACKAGE_VENDOR "primer_first_run developers")
set(CPACK_PACKAGE_CONTACT "primer_first_run developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "acceptance suite for the first-run primer of vyrn hook-check")
set(CPACK_PACKAGE_DESCRIPTION
  "primer_first_run runs seven cases against `vyrn hook-check` and exits 0 when all pass, 101 otherwise. \
Set BIN_EXE_vyrn to the vyrn under test; a stand-in vyrn is installed as \
/usr/libexec/primer_first_run/vyrn. CMake users: find_package(primer_first_run CONFIG) \
and primer_first_run_add_tests(VYRN <target or path>).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# Depends is worked out by dpkg-shlibdeps from the binaries themselves.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
