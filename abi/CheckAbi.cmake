# Compares libeffectpolicy.so with its ABI baseline, or rewrites the baseline.
#   cmake -DMODE=symbols|abidiff|update -DARCH=... -DLIBRARY=... -DNM=... -DBASELINE_DIR=...
#         -DWORK_DIR=... -DSOURCE_DIR=... -DUPDATE_HINT=... -P CheckAbi.cmake
# symbols  the exported dynamic symbols must equal BASELINE_DIR/libeffectpolicy.symbols
# abidiff  abidiff must find no change from BASELINE_DIR/libeffectpolicy.abi; skipped (a line
#          "ABI-SKIP: ...") when abigail-tools is not installed
# update   writes both files into BASELINE_DIR
# The current files are left in WORK_DIR for a look after a failure.

set(_symbols_name libeffectpolicy.symbols)
set(_abi_name libeffectpolicy.abi)

# Prints `details` as they stand, then how to update the baseline, and fails with `summary`.
function(fail summary details)
  message("${details}\n\nIf the change is intended, update the baseline and commit it:\n"
          "  ${UPDATE_HINT}\n"
          "or, for every architecture at once, from the source tree: make abi-update\n")
  message(FATAL_ERROR "${summary}")
endfunction()

# The exported symbols, one line each: the kind as nm gives it (T, W, V, ...), the name and,
# when it differs, the demangled name. Sorted, no addresses.
function(exported_symbols out_var)
  foreach(_form IN ITEMS mangled demangled)
    set(_demangle)
    if(_form STREQUAL "demangled")
      set(_demangle --demangle)
    endif()
    execute_process(COMMAND ${NM} -D --defined-only --no-sort ${_demangle} ${LIBRARY}
      RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
    if(NOT _result EQUAL 0)
      message(FATAL_ERROR "${NM} -D ${LIBRARY} failed (${_result}):\n${_err}")
    endif()
    string(REGEX REPLACE "\n$" "" _out "${_out}")
    string(REPLACE "\n" ";" _${_form} "${_out}")
  endforeach()
  list(LENGTH _mangled _count)
  list(LENGTH _demangled _count_demangled)
  if(NOT _count EQUAL _count_demangled OR _count EQUAL 0)
    message(FATAL_ERROR "${NM} gave ${_count} and ${_count_demangled} symbols for ${LIBRARY}")
  endif()
  set(_lines)
  math(EXPR _last "${_count} - 1")
  foreach(_i RANGE ${_last})
    list(GET _mangled ${_i} _m)
    list(GET _demangled ${_i} _d)
    # "<address> <kind> <name>"
    if(NOT _m MATCHES "^[0-9a-fA-F]* ([^ ]) (.+)$")
      message(FATAL_ERROR "Unexpected line from ${NM}: ${_m}")
    endif()
    set(_name "${CMAKE_MATCH_2}")
    set(_line "${CMAKE_MATCH_1} ${_name}")
    if(_d MATCHES "^[0-9a-fA-F]* [^ ] (.+)$" AND NOT CMAKE_MATCH_1 STREQUAL _name)
      string(APPEND _line " (${CMAKE_MATCH_1})")
    endif()
    list(APPEND _lines "${_line}")
  endforeach()
  list(SORT _lines)
  set(${out_var} "${_lines}" PARENT_SCOPE)
endfunction()

function(write_symbols path lines)
  string(REPLACE ";" "\n" _text "${lines}")
  file(WRITE "${path}"
    "# The dynamic symbols that libeffectpolicy.so exports on ${ARCH}: nm's kind, the name, the\n"
    "# demangled name. Checked by the effectpolicy_abi.symbols test, written by abi-update.\n"
    "${_text}\n")
endfunction()

# The abidw description, with nothing in it of where the tree or the build lies.
function(describe_abi path)
  find_program(ABIDW abidw)
  if(NOT ABIDW)
    message(FATAL_ERROR "abidw not found; install abigail-tools "
            "(scripts/install-deps.sh host abigail-tools)")
  endif()
  execute_process(COMMAND ${ABIDW} --no-corpus-path --no-comp-dir-path --no-show-locs
      --exported-interfaces-only --out-file "${path}" "${LIBRARY}"
    RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "abidw ${LIBRARY} failed (${_result}):\n${_out}${_err}")
  endif()
  # The translation units are named by absolute path; keep them relative to the source tree.
  file(READ "${path}" _xml)
  string(REPLACE "path='${SOURCE_DIR}/" "path='" _xml "${_xml}")
  file(WRITE "${path}" "${_xml}")
endfunction()

file(MAKE_DIRECTORY "${WORK_DIR}")

if(MODE STREQUAL "update")
  file(MAKE_DIRECTORY "${BASELINE_DIR}")
  exported_symbols(_current)
  write_symbols("${BASELINE_DIR}/${_symbols_name}" "${_current}")
  describe_abi("${BASELINE_DIR}/${_abi_name}")
  message(STATUS "Wrote ${BASELINE_DIR}/${_symbols_name} and ${_abi_name}; review them with "
          "git diff before committing.")
  return()
endif()

if(NOT IS_DIRECTORY "${BASELINE_DIR}")
  message("ABI-SKIP: no baseline for ${ARCH} (${BASELINE_DIR}). Create one with:\n"
          "  ${UPDATE_HINT}")
  return()
endif()

if(MODE STREQUAL "symbols")
  exported_symbols(_current)
  write_symbols("${WORK_DIR}/${_symbols_name}" "${_current}")
  set(_baseline_file "${BASELINE_DIR}/${_symbols_name}")
  if(NOT EXISTS "${_baseline_file}")
    fail("No ${_baseline_file}" "")
  endif()
  file(STRINGS "${_baseline_file}" _baseline REGEX "^[^#]")
  set(_gone ${_baseline})
  list(REMOVE_ITEM _gone ${_current})
  set(_new ${_current})
  if(_baseline)
    list(REMOVE_ITEM _new ${_baseline})
  endif()
  if(_gone OR _new)
    list(TRANSFORM _gone PREPEND "\n  - ")
    list(TRANSFORM _new PREPEND "\n  + ")
    string(REPLACE ";" "" _gone "${_gone}")
    string(REPLACE ";" "" _new "${_new}")
    fail("The exported symbols differ from the baseline"
         "The exported symbols of ${LIBRARY} differ from ${_baseline_file}\n(- only in the baseline, + only in the library):${_gone}${_new}")
  endif()
  list(LENGTH _current _count)
  message(STATUS "${_count} exported symbols, as in ${_baseline_file}")
elseif(MODE STREQUAL "abidiff")
  find_program(ABIDIFF abidiff)
  find_program(ABIDW abidw)
  if(NOT ABIDIFF OR NOT ABIDW)
    message("ABI-SKIP: abigail-tools is not installed; the symbol check still runs. "
            "Install it with: scripts/install-deps.sh host abigail-tools")
    return()
  endif()
  set(_baseline_file "${BASELINE_DIR}/${_abi_name}")
  if(NOT EXISTS "${_baseline_file}")
    fail("No ${_baseline_file}" "")
  endif()
  set(_current_file "${WORK_DIR}/${_abi_name}")
  describe_abi("${_current_file}")
  execute_process(COMMAND ${ABIDIFF} "${_baseline_file}" "${_current_file}"
    RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(NOT _result EQUAL 0)
    fail("abidiff finds the ABI changed from the baseline (exit status ${_result})"
         "abidiff ${_baseline_file} ${_current_file}:\n${_out}${_err}")
  endif()
  message(STATUS "abidiff: no change from ${_baseline_file}")
else()
  message(FATAL_ERROR "MODE must be symbols, abidiff or update, not '${MODE}'")
endif()
