# The Debian package that `./dev.sh package` makes with CPack: its name, the
# text that apt shows, its control fields. The files it holds are the
# install rules of cmake/install.cmake, which includes this file last.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME primer-first-run)
set(CPACK_PACKAGE_VENDOR "primer_first_run developers")
set(CPACK_PACKAGE_CONTACT "${PFR_PACKAGE_CONTACT}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "acceptance suite for the first-run primer of vyrn hook-check")
primer_first_run_case_names(pfr_cases)
list(LENGTH pfr_cases pfr_case_count)
# Debian shows each line as it stands: none longer than 80 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "primer_first_run runs ${pfr_case_count} cases against `vyrn hook-check` and exits"
  "0 when all pass, 101 otherwise. Set BIN_EXE_vyrn to the vyrn under test;"
  "a stand-in vyrn is installed as /usr/libexec/primer_first_run/vyrn."
  ""
  "CMake users: find_package(primer_first_run CONFIG), then"
  "primer_first_run_add_tests(VYRN <target or path>).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Depends is worked out by dpkg-shlibdeps from the binaries themselves.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
