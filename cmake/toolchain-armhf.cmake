# Cross build for 32-bit ARM (armhf) on a Debian amd64 host, against Debian's multiarch armhf
# packages, with every target executable (tests, gtest discovery) run under qemu-arm. The
# compiler is clang with --target=arm-linux-gnueabihf; it takes the C++ library, the C library
# and the linker from Debian's GCC cross packages (g++-arm-linux-gnueabihf), as GCC itself would.
#
#   scripts/setup-armhf.sh build/armhf/armhf-extra     # once per machine: packages, and 7z.so
#   cmake --preset armhf                               # uses this file
#
# Cache variables:
#   ARMHF_COMPILER      clang (the default) or gcc, for arm-linux-gnueabihf-g++ instead.
#   ARMHF_EXTRA_DIR     where p7zip-full:armhf is unpacked; default <build dir>/armhf-extra, or
#                       $ARMHF_EXTRA_DIR. Configuring fills it when it has no 7z.so yet.
#   ARMHF_QEMU_SYSROOT  the prefix for qemu-arm -L; default "/".
#
# The armhf libbacktrace, which libutils needs, links p7zip's 7z.so, and p7zip-full:armhf cannot
# be installed beside the amd64 package; so its package is unpacked into ARMHF_EXTRA_DIR, the
# linker finds it through -rpath-link and qemu-arm through LD_LIBRARY_PATH (7z.so has no SONAME).
#
# CMake reads this file several times (compiler detection, each configure, each try_compile), so
# everything below may run more than once.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(ARMHF_TRIPLET arm-linux-gnueabihf)
if(NOT DEFINED ARMHF_COMPILER)
  set(ARMHF_COMPILER clang CACHE STRING "Compiler of the armhf build: clang or gcc")
endif()
if(ARMHF_COMPILER STREQUAL "gcc")
  set(CMAKE_C_COMPILER ${ARMHF_TRIPLET}-gcc)
  set(CMAKE_CXX_COMPILER ${ARMHF_TRIPLET}-g++)
elseif(ARMHF_COMPILER STREQUAL "clang")
  # clang's driver finds the GCC cross installation (/usr/lib/gcc-cross/<triplet>, with the
  # C++ headers and libraries) and the cross C library (/usr/<triplet>) by the target alone,
  # and links with the cross binutils' <triplet>-ld.
  set(CMAKE_C_COMPILER clang)
  set(CMAKE_CXX_COMPILER clang++)
  set(CMAKE_C_COMPILER_TARGET ${ARMHF_TRIPLET})
  set(CMAKE_CXX_COMPILER_TARGET ${ARMHF_TRIPLET})
else()
  message(FATAL_ERROR "ARMHF_COMPILER must be clang or gcc, not '${ARMHF_COMPILER}'")
endif()

# Debian multiarch: armhf libraries in /usr/lib/<triplet> (the platform's in .../android), headers
# shared in /usr/include, the cross libc in /usr/<triplet>. CMAKE_LIBRARY_ARCHITECTURE picks the
# armhf directories below "/". No CMAKE_SYSROOT: the compiler's own suits the multiarch paths.
set(CMAKE_LIBRARY_ARCHITECTURE ${ARMHF_TRIPLET})
set(CMAKE_FIND_ROOT_PATH /usr/${ARMHF_TRIPLET} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Never the host's libraries or CMake packages (the amd64 libutils or GTest), even through
# HINTS or PATHS.
file(GLOB _armhf_host_dirs LIST_DIRECTORIES true /usr/lib/*-linux-gnu* /lib/*-linux-gnu*)
foreach(_dir IN LISTS _armhf_host_dirs)
  if(IS_DIRECTORY "${_dir}" AND NOT _dir MATCHES "/${ARMHF_TRIPLET}$")
    list(APPEND CMAKE_IGNORE_PATH "${_dir}" "${_dir}/android" "${_dir}/cmake/GTest")
  endif()
endforeach()
if(CMAKE_IGNORE_PATH)
  list(REMOVE_DUPLICATES CMAKE_IGNORE_PATH)
endif()

set(ARMHF_ANDROID_LIB_DIR /usr/lib/${ARMHF_TRIPLET}/android)

# Under qemu-arm the 64-bit host kernel answers with 64-bit directory offsets and inode numbers,
# which glibc's 32-bit readdir() and stat() reject with EOVERFLOW; the 64-bit file interface
# takes them. None of the exported types holds an off_t or ino_t.
set(CMAKE_C_FLAGS_INIT "-D_FILE_OFFSET_BITS=64")
set(CMAKE_CXX_FLAGS_INIT "-D_FILE_OFFSET_BITS=64")

# CMAKE_BINARY_DIR is known at the first read; try_compile projects get the outer values
# through CMAKE_TRY_COMPILE_PLATFORM_VARIABLES.
if(NOT DEFINED ARMHF_EXTRA_DIR)
  if(NOT "$ENV{ARMHF_EXTRA_DIR}" STREQUAL "")
    set(_armhf_extra "$ENV{ARMHF_EXTRA_DIR}")
  else()
    set(_armhf_extra "${CMAKE_BINARY_DIR}/armhf-extra")
  endif()
  get_filename_component(_armhf_extra "${_armhf_extra}" ABSOLUTE BASE_DIR "${CMAKE_BINARY_DIR}")
  set(ARMHF_EXTRA_DIR "${_armhf_extra}" CACHE PATH
      "Directory into which p7zip-full:armhf is unpacked (dpkg -x)")
endif()
# "/" gives qemu-arm the loader of libc6:armhf, the libc that the armhf platform libraries use.
# The cross toolchain's /usr/<triplet> holds an older loader, which ld.so then pairs with the
# multiarch libc.so.6: a mismatch that crashes the first pthread_create.
if(NOT DEFINED ARMHF_QEMU_SYSROOT)
  set(ARMHF_QEMU_SYSROOT / CACHE PATH "Prefix given to qemu-arm -L")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ARMHF_COMPILER ARMHF_EXTRA_DIR ARMHF_QEMU_SYSROOT)
list(REMOVE_DUPLICATES CMAKE_TRY_COMPILE_PLATFORM_VARIABLES)

set(ARMHF_P7ZIP_DIR "${ARMHF_EXTRA_DIR}/usr/lib/p7zip")

# A fresh build directory gets its 7z.so here, once per configure and outside try_compile.
get_property(_armhf_in_try GLOBAL PROPERTY IN_TRY_COMPILE)
get_property(_armhf_checked GLOBAL PROPERTY ARMHF_P7ZIP_CHECKED)
if(NOT _armhf_in_try AND NOT _armhf_checked)
  set_property(GLOBAL PROPERTY ARMHF_P7ZIP_CHECKED TRUE)
  get_filename_component(_armhf_setup "${CMAKE_CURRENT_LIST_DIR}/../scripts/setup-armhf.sh"
                         ABSOLUTE)
  if(NOT EXISTS "${ARMHF_P7ZIP_DIR}/7z.so")
    execute_process(COMMAND bash "${_armhf_setup}" --no-install "${ARMHF_EXTRA_DIR}"
                    RESULT_VARIABLE _armhf_setup_result)
    if(NOT _armhf_setup_result EQUAL 0)
      message(WARNING "armhf: no 7z.so in ${ARMHF_P7ZIP_DIR}; executables that link the "
              "platform libraries will not link. Set up the machine with:\n"
              "  ${_armhf_setup} ${ARMHF_EXTRA_DIR}")
    endif()
  endif()
endif()

# The linker resolves what the platform libraries need in turn (libbacktrace -> 7z.so, libbase,
# ...). Directory link options rather than CMAKE_*_LINKER_FLAGS_INIT, so that they survive
# -DCMAKE_EXE_LINKER_FLAGS=...; they apply inside try_compile too.
get_property(_armhf_link_options GLOBAL PROPERTY ARMHF_LINK_OPTIONS_ADDED)
if(NOT _armhf_link_options)
  set_property(GLOBAL PROPERTY ARMHF_LINK_OPTIONS_ADDED TRUE)
  add_link_options("LINKER:-rpath-link,${ARMHF_P7ZIP_DIR}"
                   "LINKER:-rpath-link,${ARMHF_ANDROID_LIB_DIR}")
endif()

# add_test() of a target, gtest_discover_tests() and ctest run target executables through this.
# Tests that start a target from a cmake -P script take it as "-DEMULATOR=..." (see the root
# CMakeLists.txt).
find_program(ARMHF_QEMU_ARM NAMES qemu-arm qemu-arm-static)
if(NOT ARMHF_QEMU_ARM)
  set(ARMHF_QEMU_ARM qemu-arm)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR
    "${ARMHF_QEMU_ARM}" -L "${ARMHF_QEMU_SYSROOT}"
    -E "LD_LIBRARY_PATH=${ARMHF_P7ZIP_DIR}:${ARMHF_ANDROID_LIB_DIR}")
