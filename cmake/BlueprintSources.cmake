# Reads a list of sources from Android.bp for the CMake build, so that both builds compile the
# same files from one list. The reader is strict, not forgiving: it takes a list only in the one
# form that bpfmt gives a plain list assignment,
#
#   name = [
#       "path/one.cpp",
#       "path/two.cpp",
#   ]
#
# with blank lines and whole-line // comments allowed between the paths, and refuses anything
# else that could change the list for Soong without changing it for CMake: a second assignment or
# a `+=`, a `+` after the list, a comment or a second string on a path's line, a quote, bracket,
# semicolon or backslash inside the list, a path that is not a plain relative path, or a file
# that does not exist.

# Sets `out` to the paths of the list `name` in the text `bp`, each with `root`/ before it, and
# `error` to an empty string; on any of the faults above, `out` to an empty list and `error` to a
# line that says what is wrong.
function(blueprint_source_list bp name root out error)
  set(${out} "" PARENT_SCOPE)
  set(_bp "\n${bp}")
  string(REGEX MATCHALL "\n${name}[ \t]*\\+?=" _assignments "${_bp}")
  list(LENGTH _assignments _count)
  if(NOT _count EQUAL 1)
    set(${error} "${name} is assigned ${_count} times, not once" PARENT_SCOPE)
    return()
  endif()
  string(FIND "${_bp}" "\n${name} = [\n" _start)
  if(_start EQUAL -1)
    set(${error} "${name} is not assigned as '${name} = [' at the end of its line" PARENT_SCOPE)
    return()
  endif()
  # From the line end after '[', so that an empty list's ']' follows a line end too.
  string(LENGTH "\n${name} = [" _head)
  math(EXPR _start "${_start} + ${_head}")
  string(SUBSTRING "${_bp}" ${_start} -1 _rest)
  string(FIND "${_rest}" "\n]" _end)
  if(_end EQUAL -1)
    set(${error} "${name} has no ']' alone at the start of a line" PARENT_SCOPE)
    return()
  endif()
  string(SUBSTRING "${_rest}" 0 ${_end} _body)
  math(EXPR _after "${_end} + 2")
  string(SUBSTRING "${_rest}" ${_after} -1 _tail)
  if(NOT _tail MATCHES "^(\n|$)")
    set(${error} "${name}: something follows its closing ']' on that line" PARENT_SCOPE)
    return()
  endif()
  # CMake lists split at ';' and group at brackets, so neither may be in the body, nor a backslash.
  if(_body MATCHES "[][;\\\\]")
    set(${error} "${name}: a bracket, semicolon or backslash inside the list" PARENT_SCOPE)
    return()
  endif()
  string(REPLACE "\n" ";" _lines "${_body}")
  set(_srcs "")
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "^[ \t]*$" OR _line MATCHES "^[ \t]*//")
      continue()
    endif()
    if(NOT _line MATCHES "^[ \t]+\"([A-Za-z0-9_][A-Za-z0-9_./-]*)\",$")
      set(${error} "${name}: not a plain \"path\", line: '${_line}'" PARENT_SCOPE)
      return()
    endif()
    set(_path "${CMAKE_MATCH_1}")
    if(_path MATCHES "(^|/)\\.\\.?(/|$)")
      set(${error} "${name}: not a plain relative path: ${_path}" PARENT_SCOPE)
      return()
    endif()
    if(NOT EXISTS "${root}/${_path}")
      set(${error} "${name}: no such file: ${_path}" PARENT_SCOPE)
      return()
    endif()
    list(APPEND _srcs "${root}/${_path}")
  endforeach()
  if(NOT _srcs)
    set(${error} "${name} lists no source" PARENT_SCOPE)
    return()
  endif()
  set(${out} "${_srcs}" PARENT_SCOPE)
  set(${error} "" PARENT_SCOPE)
endfunction()
