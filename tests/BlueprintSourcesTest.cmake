# cmake -DSOURCE_DIR=<the source tree> -P BlueprintSourcesTest.cmake
#
# The reader of Android.bp's source lists (cmake/BlueprintSources.cmake) takes the plain form and
# stops on each form that would make Soong's list differ from CMake's. Prints one line per case
# and "N passed, N failed".
include(${SOURCE_DIR}/cmake/BlueprintSources.cmake)

set(_passed 0)
set(_failed 0)
# expect(NAME TEXT WANTED): WANTED is the list of paths, or ERROR:<part of the message>.
function(expect case text wanted)
  blueprint_source_list("${text}" srcs ${SOURCE_DIR} _got _error)
  if(wanted MATCHES "^ERROR:(.*)")
    set(_ok FALSE)
    if(_error AND NOT _got)
      string(FIND "${_error}" "${CMAKE_MATCH_1}" _at)
      if(NOT _at EQUAL -1)
        set(_ok TRUE)
      endif()
    endif()
    set(_seen "error '${_error}', list '${_got}'")
  else()
    list(TRANSFORM wanted PREPEND "${SOURCE_DIR}/")
    set(_ok FALSE)
    if(NOT _error AND _got STREQUAL wanted)
      set(_ok TRUE)
    endif()
    set(_seen "error '${_error}', list '${_got}'")
  endif()
  if(_ok)
    message("ok: ${case}")
    math(EXPR _passed "${_passed} + 1")
    set(_passed ${_passed} PARENT_SCOPE)
  else()
    message("FAILED: ${case}: ${_seen}")
    math(EXPR _failed "${_failed} + 1")
    set(_failed ${_failed} PARENT_SCOPE)
  endif()
endfunction()

set(_plain "srcs = [\n    \"src/PolicyLexer.cpp\",\n    \"src/PolicyReader.cpp\",\n]\n")
set(_both "src/PolicyLexer.cpp;src/PolicyReader.cpp")

expect("the plain form" "other = [\"x\"]\n${_plain}\nmore: 1\n" "${_both}")
expect("blank and comment lines between paths"
  "srcs = [\n    // the lexer\n    \"src/PolicyLexer.cpp\",\n\n    \"src/PolicyReader.cpp\",\n]\n"
  "${_both}")
expect("a commented-out path"
  "srcs = [\n    // \"src/Gone.cpp\",\n    \"src/PolicyLexer.cpp\",\n]\n" "src/PolicyLexer.cpp")
expect("another list added with +" "srcs = [\n    \"src/PolicyLexer.cpp\",\n] + other\n"
  "ERROR:follows its closing")
expect("a second assignment with +=" "${_plain}srcs += [\n    \"src/ConfigParser.cpp\",\n]\n"
  "ERROR:assigned 2 times")
expect("assigned twice" "${_plain}srcs = [\n    \"src/ConfigParser.cpp\",\n]\n"
  "ERROR:assigned 2 times")
expect("no such list" "other = [\n    \"src/PolicyLexer.cpp\",\n]\n" "ERROR:assigned 0 times")
expect("a comment after a path" "srcs = [\n    \"src/PolicyLexer.cpp\", // lexer\n]\n"
  "ERROR:not a plain")
expect("two paths on a line" "srcs = [\n    \"src/PolicyLexer.cpp\", \"src/PolicyReader.cpp\",\n]\n"
  "ERROR:not a plain")
expect("a quote in a path" "srcs = [\n    \"src/Policy\\\"Lexer.cpp\",\n]\n" "ERROR:backslash")
expect("a block comment" "srcs = [\n    /* \"src/Gone.cpp\", */\n    \"src/PolicyLexer.cpp\",\n]\n"
  "ERROR:not a plain")
expect("a list on one line" "srcs = [\"src/PolicyLexer.cpp\"]\n" "ERROR:at the end of its line")
expect("a semicolon in the list" "srcs = [\n    \"src/PolicyLexer.cpp;x\",\n]\n"
  "ERROR:semicolon")
expect("a path out of the tree" "srcs = [\n    \"src/../src/PolicyLexer.cpp\",\n]\n"
  "ERROR:relative path")
expect("a file that does not exist" "srcs = [\n    \"src/Gone.cpp\",\n]\n" "ERROR:no such file")
expect("an empty list" "srcs = [\n]\n" "ERROR:lists no source")

message("${_passed} passed, ${_failed} failed")
if(_failed GREATER 0)
  message(FATAL_ERROR "the Android.bp reader takes a list it should refuse, or refuses one")
endif()
