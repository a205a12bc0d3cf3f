# cmake -DFORMAT=help   -DCONTRACT=<vyrn_contract.txt> -DOUTPUT=<header> -P render_contract.cmake
# cmake -DFORMAT=manual -DCONTRACT=<vyrn_contract.txt> -DOUTPUT=<page> -DPAGE_IN=<page.in>
#       -DPROJECT_VERSION=<version> -P render_contract.cmake
#
# Renders the contract (its markup is described at the top of the file):
#   help    a C++ header with kContractForHelp, the contract as --help prints
#           it: each term in a column, its text beside it, lines of at most
#           79 columns. A literal that can't fit a line fails the build.
#   manual  the manual page: PAGE_IN with @PROJECT_VERSION@ filled in and
#           @PFR_CONTRACT@ replaced by the rules in roff, a tagged paragraph
#           each, literals in bold.
# The output is written whole on every run (the build runs this only when
# an input changed), so the build's dependency on it holds.
cmake_minimum_required(VERSION 3.25)

set(help_width 79)

# Characters that CMake's lists would read as syntax, swapped for control
# characters while the text goes through list operations.
string(ASCII 1 semicolon)
string(ASCII 2 open_bracket)
string(ASCII 3 close_bracket)
string(ASCII 4 backslash)
# roff's escape character, where roff markup is written (a backslash in the
# contract's text is doubled instead).
string(ASCII 5 e)

function(encode out text)
  string(REPLACE "\\" "${backslash}" text "${text}")
  string(REPLACE ";" "${semicolon}" text "${text}")
  string(REPLACE "[" "${open_bracket}" text "${text}")
  string(REPLACE "]" "${close_bracket}" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# `text` with the swapped characters back, a backslash written as
# `backslash_as`.
function(decode out text backslash_as)
  string(REPLACE "${semicolon}" ";" text "${text}")
  string(REPLACE "${open_bracket}" "[" text "${text}")
  string(REPLACE "${close_bracket}" "]" text "${text}")
  string(REPLACE "${backslash}" "${backslash_as}" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Reads the contract into `terms` (the rules' terms, in order) and, for the
# n-th rule, `rule_<n>`: its parts in order, each "T:<text>" (a paragraph,
# its lines joined) or "D:<line>" (a line of a display).
function(read_contract file)
  file(READ "${file}" content)
  encode(content "${content}")
  string(REPLACE "\r" "" content "${content}")
  string(REPLACE "\n" ";" lines "${content}")
  set(terms "")
  set(count 0)
  set(paragraph "")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "^#" OR line MATCHES "^ *$")
      continue()
    endif()
    if(line MATCHES "^([a-z]+):$")
      flush_paragraph()
      list(APPEND terms "${CMAKE_MATCH_1}")
      math(EXPR count "${count} + 1")
      set(rule_${count} "")
    elseif(count EQUAL 0 OR NOT line MATCHES "^ +")
      message(FATAL_ERROR "${file}:${number}: expected a rule ('term:' flush left) or its indented text")
    elseif(line MATCHES "^ +\\| ?(.*)$")
      flush_paragraph()
      list(APPEND rule_${count} "D:${CMAKE_MATCH_1}")
    else()
      string(STRIP "${line}" line)
      string(APPEND paragraph " ${line}")
    endif()
  endforeach()
  flush_paragraph()
  if(count EQUAL 0)
    message(FATAL_ERROR "${file}: no rule")
  endif()
  set(terms "${terms}" PARENT_SCOPE)
  foreach(n RANGE 1 ${count})
    set(rule_${n} "${rule_${n}}" PARENT_SCOPE)
  endforeach()
endfunction()

# Within read_contract: the text lines gathered so far become a part.
macro(flush_paragraph)
  if(NOT paragraph STREQUAL "")
    string(STRIP "${paragraph}" paragraph)
    list(APPEND rule_${count} "T:${paragraph}")
    set(paragraph "")
  endif()
endmacro()

# The words of a paragraph: a literal, spaces and all, stays within its word.
function(words_of out text)
  string(REGEX MATCHALL "([^ `]|`[^`]*`)+" words "${text}")
  set(${out} "${words}" PARENT_SCOPE)
endfunction()

# --help -------------------------------------------------------------------

# Within render_help: ends the line being filled.
macro(end_help_line)
  list(APPEND help_lines "${line}")
  set(line "${indent}")
  set(has_words FALSE)
endmacro()

# `rule_<n>` as lines of --help, into `help_lines`.
function(render_help_rule n term column)
  string(REPEAT " " ${column} indent)
  set(line "  ${term}")
  string(LENGTH "${line}" length)
  math(EXPR pad "${column} - ${length}")
  string(REPEAT " " ${pad} padding)
  string(APPEND line "${padding}")
  set(has_words FALSE)
  foreach(part IN LISTS rule_${n})
    string(SUBSTRING "${part}" 2 -1 body)
    if(part MATCHES "^D:")
      if(has_words)
        end_help_line()
      endif()
      set(line "${line}${body}")
      set(has_words TRUE)
      check_help_line("${line}" "a display line of '${term}'")
      end_help_line()
      continue()
    endif()
    words_of(words "${body}")
    foreach(word IN LISTS words)
      string(REPLACE "`" "" word "${word}")
      set(longer "${line} ${word}")
      if(NOT has_words)
        set(longer "${line}${word}")
      endif()
      string(LENGTH "${longer}" length)
      if(has_words AND length GREATER help_width)
        end_help_line()
        set(longer "${line}${word}")
      endif()
      set(line "${longer}")
      set(has_words TRUE)
      check_help_line("${line}" "'${word}' in '${term}'")
    endforeach()
  endforeach()
  if(has_words)
    end_help_line()
  endif()
  set(help_lines "${help_lines}" PARENT_SCOPE)
endfunction()

function(check_help_line line what)
  string(LENGTH "${line}" length)
  if(length GREATER help_width)
    message(FATAL_ERROR "${CONTRACT}: ${what} does not fit a line of --help (${help_width} columns); "
      "shorten it, or make a long value a display")
  endif()
endfunction()

function(render_help out)
  set(column 0)
  foreach(term IN LISTS terms)
    string(LENGTH "${term}" length)
    if(length GREATER column)
      set(column ${length})
    endif()
  endforeach()
  math(EXPR column "${column} + 4")
  set(help_lines "")
  set(n 0)
  foreach(term IN LISTS terms)
    math(EXPR n "${n} + 1")
    render_help_rule(${n} "${term}" ${column})
  endforeach()
  set(literals "")
  foreach(line IN LISTS help_lines)
    string(REPLACE "\"" "\\\"" line "${line}")
    decode(line "${line}" "\\\\")
    string(APPEND literals "\n    \"${line}\\n\"")
  endforeach()
  set(${out} "// Made at build time by contract/render_contract.cmake from
// contract/vyrn_contract.txt: edit that file, not this one.
//
// What a vyrn must do, as --help shows it: a rule a paragraph, its term in
// a column and its text beside it, in lines of at most ${help_width} columns.
#ifndef PFR_CONTRACT_CONTRACT_HELP_H_
#define PFR_CONTRACT_CONTRACT_HELP_H_

#include <string_view>

namespace pfr {

inline constexpr std::string_view kContractForHelp =${literals};

}  // namespace pfr

#endif  // PFR_CONTRACT_CONTRACT_HELP_H_
" PARENT_SCOPE)
endfunction()

# The manual page ---------------------------------------------------------

# `text` escaped for roff: a hyphen-minus as \-. A backslash is doubled,
# and roff's own escapes written, when the page is put together.
function(roff_escape out text)
  string(REPLACE "-" "${e}-" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# A word in roff: its literals bold, unhyphenated and unbroken.
function(roff_word out word)
  string(REGEX MATCHALL "`[^`]*`|[^`]+" pieces "${word}")
  set(roff "")
  foreach(piece IN LISTS pieces)
    if(piece MATCHES "^`(.*)`$")
      roff_escape(value "${CMAKE_MATCH_1}")
      string(REPLACE " " "${e} " value "${value}")
      string(APPEND roff "${e}fB${e}%${value}${e}fR")
    else()
      roff_escape(value "${piece}")
      string(APPEND roff "${value}")
    endif()
  endforeach()
  set(${out} "${roff}" PARENT_SCOPE)
endfunction()

# Within render_roff_paragraph: ends the source line being filled. A line
# that would start with a control character starts with \& instead.
macro(end_roff_line)
  if(line MATCHES "^[.']")
    set(line "${e}&${line}")
  endif()
  list(APPEND roff_lines "${line}")
  set(line "")
endmacro()

# A paragraph as roff source lines, into `roff_lines`: a sentence starts a
# line, and lines are kept short for those who read the source.
function(render_roff_paragraph text)
  words_of(words "${text}")
  set(line "")
  foreach(word IN LISTS words)
    roff_word(roff "${word}")
    string(LENGTH "${line} ${roff}" length)
    if(NOT line STREQUAL "" AND length GREATER 78)
      end_roff_line()
    endif()
    if(line STREQUAL "")
      set(line "${roff}")
    else()
      string(APPEND line " ${roff}")
    endif()
    if(word MATCHES "[.!?]\\)?$")
      end_roff_line()
    endif()
  endforeach()
  if(NOT line STREQUAL "")
    end_roff_line()
  endif()
  set(roff_lines "${roff_lines}" PARENT_SCOPE)
endfunction()

# `rule_<n>` as a tagged paragraph, into `roff_lines`; a display is an
# example within it.
function(render_roff_rule n term)
  roff_escape(tag "${term}")
  list(APPEND roff_lines ".TP" ".B ${tag}")
  set(in_display FALSE)
  set(after_text FALSE)
  foreach(part IN LISTS rule_${n})
    string(SUBSTRING "${part}" 2 -1 body)
    if(part MATCHES "^D:")
      if(NOT in_display)
        if(after_text)
          list(APPEND roff_lines ".IP")
        endif()
        list(APPEND roff_lines ".EX")
        set(in_display TRUE)
      endif()
      roff_escape(line "${body}")
      end_roff_line()
    else()
      if(in_display)
        list(APPEND roff_lines ".EE" ".IP")
        set(in_display FALSE)
      endif()
      render_roff_paragraph("${body}")
      set(after_text TRUE)
    endif()
  endforeach()
  if(in_display)
    list(APPEND roff_lines ".EE")
  endif()
  set(roff_lines "${roff_lines}" PARENT_SCOPE)
endfunction()

function(render_manual out)
  set(roff_lines "")
  set(n 0)
  foreach(term IN LISTS terms)
    math(EXPR n "${n} + 1")
    render_roff_rule(${n} "${term}")
  endforeach()
  list(JOIN roff_lines "\n" PFR_CONTRACT)
  decode(PFR_CONTRACT "${PFR_CONTRACT}" "\\\\")
  string(REPLACE "${e}" "\\" PFR_CONTRACT "${PFR_CONTRACT}")
  file(READ "${PAGE_IN}" page)
  string(REGEX MATCHALL "@PFR_CONTRACT@" places "${page}")
  list(LENGTH places count)
  if(NOT count EQUAL 1 OR NOT page MATCHES "\n@PFR_CONTRACT@\n")
    message(FATAL_ERROR "${PAGE_IN}: @PFR_CONTRACT@ must stand once, on a line of its own, where the contract goes")
  endif()
  string(CONFIGURE "${page}" page @ONLY)
  set(${out} "${page}" PARENT_SCOPE)
endfunction()

# -------------------------------------------------------------------------

foreach(required CONTRACT OUTPUT)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "render_contract.cmake: -D${required}=... is required")
  endif()
endforeach()
read_contract("${CONTRACT}")
if(FORMAT STREQUAL "help")
  render_help(text)
elseif(FORMAT STREQUAL "manual")
  render_manual(text)
else()
  message(FATAL_ERROR "render_contract.cmake: FORMAT is help or manual, not '${FORMAT}'")
endif()
file(WRITE "${OUTPUT}" "${text}")
