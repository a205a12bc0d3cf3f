# cmake -DREADME=<README.md> -DROOT=<source folder> -P check_readme_layout.cmake
#
# The README's section "Layout" names the project's folders: each folder it
# names exists, and each top-level folder of the source (build folders and
# hidden ones, such as .git or an editor's, aside) is named there, so the
# section follows the tree's moves.
cmake_minimum_required(VERSION 3.25)

file(READ "${README}" readme)
string(FIND "${readme}" "\n## Layout\n" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${README} has no section \"## Layout\"")
endif()
string(SUBSTRING "${readme}" ${start} -1 section)
string(REGEX REPLACE "^\n## Layout\n(.*)" "\\1" section "${section}")
string(FIND "${section}" "\n## " end)
string(SUBSTRING "${section}" 0 ${end} section)

# Each entry is a block line "    <folder>/  <what it holds>".
string(REGEX MATCHALL "\n    [.a-z_/]+/ " entries "${section}")
set(named "")
set(faults "")
foreach(entry IN LISTS entries)
  string(STRIP "${entry}" folder)
  string(REGEX REPLACE "/$" "" folder "${folder}")
  list(APPEND named "${folder}")
  if(NOT IS_DIRECTORY "${ROOT}/${folder}")
    string(APPEND faults "  ${folder}/ is named but is no folder\n")
  endif()
endforeach()

file(GLOB top LIST_DIRECTORIES true RELATIVE "${ROOT}" "${ROOT}/*")
foreach(folder IN LISTS top)
  if(NOT IS_DIRECTORY "${ROOT}/${folder}" OR folder MATCHES "^(\\..*|build.*)$")
    continue()
  endif()
  if(NOT folder IN_LIST named)
    string(APPEND faults "  ${folder}/ is not named\n")
  endif()
endforeach()

if(faults)
  message(FATAL_ERROR "the README's section \"Layout\" does not match the tree:\n${faults}")
endif()
list(LENGTH named count)
message(STATUS "the README's Layout names ${count} folders, each there; every top-level folder is named")
