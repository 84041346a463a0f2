# Runs the effectpolicy command on a copy of a policy file, as a command that writes files must be
# tried, and checks what it did to the copy.
#   RunTool.cmake's variables but WORKDIR (the copy's folder), and: SOURCE, the file to copy;
#   COPY, where the copy goes (made with mode 0640), which the word COPY in ARGS stands for;
#   EXPECT_FILE, what the copy must hold afterwards, byte for byte (SOURCE when unset:
#   untouched); PATCHED, a file: stdout is a unified diff that `patch --binary` must apply to a
#   fresh copy of SOURCE, which must then equal PATCHED.
cmake_policy(VERSION 3.21)
get_filename_component(_dir ${COPY} DIRECTORY)
file(MAKE_DIRECTORY ${_dir})
file(REMOVE ${COPY})
file(COPY_FILE ${SOURCE} ${COPY})
file(CHMOD ${COPY} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ)
# The run and the checks of its exit status and output are RunTool's, in the copy's folder.
set(_args)
foreach(_arg IN LISTS ARGS)
  if(_arg STREQUAL "COPY")
    list(APPEND _args ${COPY})
  else()
    list(APPEND _args "${_arg}")
  endif()
endforeach()
set(ARGS ${_args})
set(WORKDIR ${_dir})
include(${CMAKE_CURRENT_LIST_DIR}/../RunTool.cmake)
if(NOT EXPECT_FILE)
  set(EXPECT_FILE ${SOURCE})
endif()
file(READ ${COPY} _got HEX)
file(READ ${EXPECT_FILE} _want HEX)
if(NOT _got STREQUAL _want)
  file(READ ${COPY} _shown)
  message(FATAL_ERROR "the file differs from ${EXPECT_FILE}:\n${_shown}\nstderr:\n${_err}")
endif()
# The mode is kept when the file is replaced.
execute_process(COMMAND stat -c %a ${COPY} OUTPUT_VARIABLE _mode OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT _mode STREQUAL "640")
  message(FATAL_ERROR "the file's mode is ${_mode}, not 640")
endif()
if(PATCHED)
  set(_target ${COPY}.patched)
  file(REMOVE ${_target})
  file(COPY_FILE ${SOURCE} ${_target})
  # Run again, with stdout to a file byte for byte: a run that prints a diff writes no file.
  execute_process(COMMAND ${_cmd} WORKING_DIRECTORY ${_dir} OUTPUT_FILE ${COPY}.diff)
  # --binary: lines are cut at LF alone, so that a CR in a line is one of its bytes.
  execute_process(COMMAND patch --binary --quiet ${_target} ${COPY}.diff RESULT_VARIABLE _patched
    OUTPUT_VARIABLE _patchOut ERROR_VARIABLE _patchOut)
  if(NOT _patched EQUAL 0)
    message(FATAL_ERROR "patch does not apply the diff:\n${_out}\n${_patchOut}")
  endif()
  file(READ ${_target} _got HEX)
  file(READ ${PATCHED} _want HEX)
  if(NOT _got STREQUAL _want)
    message(FATAL_ERROR "the patched file differs from ${PATCHED}")
  endif()
endif()
