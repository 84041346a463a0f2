# Checks .pre-commit-hooks.yaml: both hooks are there, and each one's entry, run as pre-commit
# runs it (the file names after the entry's words), is a command of the tool that does its job.
#   TOOL, HOOKS (the file), DATA (testdata/check), EMULATOR
file(STRINGS ${HOOKS} _lines)
set(_ids)
set(_entries)
foreach(_line IN LISTS _lines)
  if(_line MATCHES "^- id: (.+)$")
    list(APPEND _ids ${CMAKE_MATCH_1})
  elseif(_line MATCHES "^  entry: effectpolicy (.+)$")
    list(APPEND _entries "${CMAKE_MATCH_1}")
  elseif(_line MATCHES "^  language: (.+)$" AND NOT CMAKE_MATCH_1 STREQUAL "system")
    message(FATAL_ERROR "a hook's language is '${CMAKE_MATCH_1}', not system")
  endif()
endforeach()
if(NOT _ids STREQUAL "effectpolicy-check;effectpolicy-fmt")
  message(FATAL_ERROR "hooks '${_ids}', expected effectpolicy-check and effectpolicy-fmt")
endif()
list(GET _entries 0 _check)
list(GET _entries 1 _fmt)
if(NOT _check STREQUAL "check" OR NOT _fmt STREQUAL "fmt -w")
  message(FATAL_ERROR "entries 'effectpolicy ${_check}' and 'effectpolicy ${_fmt}'")
endif()

# Runs `TOOL args...` in DATA and fails unless it exits with `want`.
function(_run want)
  set(_cmd ${TOOL} ${ARGN})
  if(EMULATOR)
    set(_cmd ${EMULATOR} ${_cmd})
  endif()
  execute_process(COMMAND ${_cmd} WORKING_DIRECTORY ${DATA} RESULT_VARIABLE _exit
    OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(NOT _exit STREQUAL "${want}")
    message(FATAL_ERROR "'${ARGN}' exits ${_exit}, expected ${want}\n${_out}\n${_err}")
  endif()
endfunction()

separate_arguments(_check UNIX_COMMAND "${_check}")
_run(0 ${_check} clean.conf crlf.conf)
_run(1 ${_check} clean.conf duplicate-entry.conf)
# The fmt hook names a command that the tool has.
separate_arguments(_fmt UNIX_COMMAND "${_fmt}")
list(GET _fmt 0 _command)
_run(0 ${_command} --help)
