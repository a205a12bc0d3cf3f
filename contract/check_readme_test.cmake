# cmake -DCHECK=<check_readme.cmake> -DWORK=<a scratch folder> -P check_readme_test.cmake
#
# check_readme.cmake run on small contracts and READMEs of this file's own,
# one row each: which values it must name as missing, or that it takes
# them all. The real README passing tells nothing about a value it would
# wrongly take: these rows give it such values. Fails on the first row
# whose outcome differs.
cmake_minimum_required(VERSION 3.25)

foreach(required CHECK WORK)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "check_readme_test.cmake: -D${required}=... is required")
  endif()
endforeach()

# The contract of every row: two values.
set(contract "# What a vyrn must do.\n- its home: `KVX_HOME`\n- the sentinel: `last-seen-version.json`\n")

# Runs the check with `section` as the README's section "What your vyrn must
# do" (and `after` as the section that follows it); `missing` is the list of
# values it must name, in order, none when it must pass.
function(expect_row name section after missing)
  set(dir "${WORK}/${name}")
  file(REMOVE_RECURSE "${dir}")
  file(WRITE "${dir}/vyrn_contract.txt" "${contract}")
  file(WRITE "${dir}/README.md"
    "# A vyrn\n\nIntroduction.\n\n## What your vyrn must do\n\n${section}\n\n## After\n\n${after}\n")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DCONTRACT=${dir}/vyrn_contract.txt -DREADME=${dir}/README.md -P ${CHECK}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  # Where CMake breaks and indents its message does not matter.
  string(REGEX REPLACE "[ \n]+" " " said "${out}")
  if(missing STREQUAL "")
    if(NOT result EQUAL 0 OR NOT said MATCHES "the README states all 2 literal values of the contract")
      message(FATAL_ERROR "row ${name}: the check should take every value, but said (${result}):\n${out}")
    endif()
    return()
  endif()
  list(JOIN missing " " listed)
  if(result EQUAL 0 OR NOT said MATCHES "verbatim: ${listed} Say them there")
    message(FATAL_ERROR "row ${name}: the check should name as missing exactly: ${listed}; it said (${result}):\n"
      "${out}")
  endif()
endfunction()

expect_row(whole_words "Set KVX_HOME; write last-seen-version.json there." "" "")
expect_row(at_the_ends_of_lines "KVX_HOME\nnames the home, which holds\nlast-seen-version.json" "" "")
# A literal inside a longer name is not stated: KVX_HOME_DIR is another
# variable.
expect_row(only_at_the_start_of_a_longer_name "Set KVX_HOME_DIR; write last-seen-version.json there." ""
  "KVX_HOME")
expect_row(only_at_the_end_of_a_longer_name "Set MY_KVX_HOME; write last-seen-version.json there." ""
  "KVX_HOME")
expect_row(only_in_another_section "Write last-seen-version.json in the home." "Set KVX_HOME." "KVX_HOME")
expect_row(neither "Set KVX_HOME_DIR; write last-seen-version.jsonl there." ""
  "KVX_HOME;last-seen-version.json")
message(STATUS "check_readme.cmake names what each row leaves out, and only that")
