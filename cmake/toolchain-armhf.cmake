# CMake toolchain file: cross-build for 32-bit ARM (armhf) on a Debian amd64
# host, using Debian's multiarch armhf packages and running target binaries
# (tests, gtest_discover_tests) under qemu-arm.
#
# Prepare the machine once with:   cmake/setup-armhf.sh <build-dir>/armhf-extra
# Then configure with:             cmake -S . -B <build-dir> \
#                                    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armhf.cmake
#
# Cache variables (may be given with -D, or ARMHF_EXTRA_DIR via the environment):
#   ARMHF_EXTRA_DIR     where setup-armhf.sh unpacked p7zip-full:armhf
#                       (default: ${CMAKE_BINARY_DIR}/armhf-extra)
#   ARMHF_QEMU_SYSROOT  prefix given to qemu-arm -L (default: /usr/arm-linux-gnueabihf)
#
# Why the extra dir: the armhf libbacktrace (pulled in by libutils) needs the
# armhf 7z.so, but p7zip-full:armhf cannot be installed next to the amd64
# package, so it is unpacked with dpkg -x instead.  The linker is pointed at it
# with -rpath-link and the emulator with LD_LIBRARY_PATH.
#
# Note: this file is read several times (system detection, each configure,
# each try_compile project), so everything below is safe to repeat.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(ARMHF_TRIPLET arm-linux-gnueabihf)

set(CMAKE_C_COMPILER   ${ARMHF_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${ARMHF_TRIPLET}-g++)

# Debian multiarch layout: target libraries live in /usr/lib/<triplet>
# (android ones in /usr/lib/<triplet>/android), headers are shared in
# /usr/include (android ones in /usr/include/android), and the cross libc is
# in /usr/<triplet>.  Both roots are searched; "/" keeps the multiarch paths
# as they are, while CMAKE_LIBRARY_ARCHITECTURE selects the armhf subdirs.
set(CMAKE_LIBRARY_ARCHITECTURE ${ARMHF_TRIPLET})
set(CMAKE_FIND_ROOT_PATH /usr/${ARMHF_TRIPLET} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Never pick up host-architecture libraries or CMake packages (e.g. the amd64
# libutils or GTest), even when a project passes host paths as HINTS/PATHS.
file(GLOB _armhf_host_multiarch_dirs LIST_DIRECTORIES true
     /usr/lib/*-linux-gnu* /lib/*-linux-gnu*)
foreach(_d IN LISTS _armhf_host_multiarch_dirs)
  if(IS_DIRECTORY "${_d}" AND NOT _d MATCHES "/${ARMHF_TRIPLET}$")
    list(APPEND CMAKE_IGNORE_PATH "${_d}" "${_d}/android" "${_d}/cmake/GTest")
  endif()
endforeach()
if(CMAKE_IGNORE_PATH)
  list(REMOVE_DUPLICATES CMAKE_IGNORE_PATH)
endif()

# Where the target's android libraries are.
set(ARMHF_ANDROID_LIB_DIR /usr/lib/${ARMHF_TRIPLET}/android)

# Location of the unpacked p7zip-full:armhf.  CMAKE_BINARY_DIR is already set
# when the toolchain file is first read; try_compile projects get the value
# of the outer project forwarded (CMAKE_TRY_COMPILE_PLATFORM_VARIABLES).
if(NOT DEFINED ARMHF_EXTRA_DIR)
  if(DEFINED ENV{ARMHF_EXTRA_DIR} AND NOT "$ENV{ARMHF_EXTRA_DIR}" STREQUAL "")
    set(_armhf_extra_default "$ENV{ARMHF_EXTRA_DIR}")
  else()
    set(_armhf_extra_default "${CMAKE_BINARY_DIR}/armhf-extra")
  endif()
  set(ARMHF_EXTRA_DIR "${_armhf_extra_default}" CACHE PATH
      "Directory into which p7zip-full:armhf was unpacked (dpkg -x)")
endif()
if(NOT DEFINED ARMHF_QEMU_SYSROOT)
  set(ARMHF_QEMU_SYSROOT /usr/${ARMHF_TRIPLET} CACHE PATH
      "Prefix passed to qemu-arm -L")
endif()
# A relative path (e.g. from the environment) means relative to the directory
# cmake was started from, as for setup-armhf.sh.
if(NOT IS_ABSOLUTE "${ARMHF_EXTRA_DIR}")
  if(NOT "$ENV{PWD}" STREQUAL "")
    set(_armhf_base "$ENV{PWD}")
  else()
    set(_armhf_base "${CMAKE_BINARY_DIR}")
  endif()
  get_filename_component(_armhf_abs "${ARMHF_EXTRA_DIR}" ABSOLUTE BASE_DIR "${_armhf_base}")
  set(ARMHF_EXTRA_DIR "${_armhf_abs}" CACHE PATH
      "Directory into which p7zip-full:armhf was unpacked (dpkg -x)" FORCE)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ARMHF_EXTRA_DIR ARMHF_QEMU_SYSROOT)
list(REMOVE_DUPLICATES CMAKE_TRY_COMPILE_PLATFORM_VARIABLES)

set(ARMHF_P7ZIP_DIR "${ARMHF_EXTRA_DIR}/usr/lib/p7zip")

get_property(_armhf_in_try GLOBAL PROPERTY IN_TRY_COMPILE)
get_property(_armhf_warned GLOBAL PROPERTY ARMHF_TOOLCHAIN_WARNED)
if(NOT _armhf_in_try AND NOT _armhf_warned AND NOT EXISTS "${ARMHF_P7ZIP_DIR}/7z.so")
  set_property(GLOBAL PROPERTY ARMHF_TOOLCHAIN_WARNED TRUE)
  get_filename_component(_armhf_setup "${CMAKE_CURRENT_LIST_DIR}/setup-armhf.sh" ABSOLUTE)
  message(WARNING
    "armhf: ${ARMHF_P7ZIP_DIR}/7z.so not found; executables linking the "
    "android libraries will fail to link/run. Run:\n"
    "  bash ${_armhf_setup} ${ARMHF_EXTRA_DIR}")
endif()

# Let the linker resolve the indirect dependencies (libbacktrace -> 7z.so,
# libbase, liblog, ...) of the android libraries.  Added as directory link
# options rather than CMAKE_*_LINKER_FLAGS_INIT so that they survive a user's
# -DCMAKE_EXE_LINKER_FLAGS=... and follow later changes of ARMHF_EXTRA_DIR.
# They also apply inside try_compile (check_cxx_source_compiles & co.).
get_property(_armhf_link_opts_added GLOBAL PROPERTY ARMHF_TOOLCHAIN_LINK_OPTIONS)
if(NOT _armhf_link_opts_added)
  set_property(GLOBAL PROPERTY ARMHF_TOOLCHAIN_LINK_OPTIONS TRUE)
  add_link_options("LINKER:-rpath-link,${ARMHF_P7ZIP_DIR}"
                   "LINKER:-rpath-link,${ARMHF_ANDROID_LIB_DIR}")
endif()

# Run target binaries (add_test, gtest_discover_tests, ctest) under qemu.
find_program(ARMHF_QEMU_ARM NAMES qemu-arm qemu-arm-static)
if(NOT ARMHF_QEMU_ARM)
  set(ARMHF_QEMU_ARM qemu-arm)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR
    "${ARMHF_QEMU_ARM}"
    -L "${ARMHF_QEMU_SYSROOT}"
    -E "LD_LIBRARY_PATH=${ARMHF_P7ZIP_DIR}:${ARMHF_ANDROID_LIB_DIR}")
