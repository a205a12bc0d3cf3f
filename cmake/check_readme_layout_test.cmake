# cmake -DCHECK=<check_readme_layout.cmake> -DWORK=<a scratch folder> -P check_readme_layout_test.cmake
#
# check_readme_layout.cmake run on small trees and READMEs of this file's
# own, one row each: that it passes a tree whose folders the Layout names
# (with build folders, an in-source build/ among them, and hidden ones left
# out), and that it names each folder the Layout leaves out or names
# wrongly. The real tree passing tells nothing about a tree it would wrongly
# take, or wrongly refuse: these rows give it one. Fails on the first row
# whose outcome differs.
cmake_minimum_required(VERSION 3.25)

foreach(required CHECK WORK)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "check_readme_layout_test.cmake: -D${required}=... is required")
  endif()
endforeach()

# A tree holding the folders `folders`, whose README's Layout names `named`;
# the check must pass when `faults` is empty, else fail naming each.
function(expect_row name folders named faults)
  set(root "${WORK}/${name}")
  file(REMOVE_RECURSE "${root}")
  foreach(folder IN LISTS folders)
    file(MAKE_DIRECTORY "${root}/${folder}")
  endforeach()
  set(layout "")
  foreach(folder IN LISTS named)
    string(APPEND layout "    ${folder}/  what it holds\n")
  endforeach()
  file(WRITE "${root}/README.md" "# A project\n\n## Layout\n\n${layout}\n## License\n\nNone.\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DREADME=${root}/README.md -DROOT=${root} -P ${CHECK}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(faults STREQUAL "")
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "row ${name}: the check should take the tree; it said:\n${out}")
    endif()
    return()
  endif()
  if(result EQUAL 0)
    message(FATAL_ERROR "row ${name}: the check should fail; it said:\n${out}")
  endif()
  foreach(fault IN LISTS faults)
    string(FIND "${out}" "${fault}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "row ${name}: the check should say '${fault}'; it said:\n${out}")
    endif()
  endforeach()
endfunction()

expect_row(named_each "src;docs" "src;docs" "")
expect_row(in_source_builds "src;build;build-asan;build-windows" "src" "")
expect_row(hidden_folders "src;.git;.cache" "src" "")
expect_row(nested_named "src;src/inner" "src;src/inner" "")
expect_row(one_left_out "src;tools" "src" "tools/ is not named")
expect_row(one_not_there "src" "src;gone" "gone/ is named but is no folder")
message(STATUS "check_readme_layout.cmake takes what each row names and names what each leaves out")
