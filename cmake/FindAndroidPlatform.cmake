# Finds the Android platform libraries that libeffectpolicy links: libutils (String8, Vector),
# libcutils (load_file, the config parser) and liblog (__android_log_print), as Debian packages
# them: headers in <include>/android, libraries in <libdir>/android, without pkg-config files.
#
# Imported targets:
#   AndroidPlatform::utils, AndroidPlatform::cutils, AndroidPlatform::log
# Result variables:
#   AndroidPlatform_FOUND, AndroidPlatform_INCLUDE_DIR, AndroidPlatform_<lib>_LIBRARY
#   AndroidPlatform_LIBRARY_DIR  the folder of the three libraries, /usr/lib/<triplet>/android on
#                                Debian. The loader does not search it, so whatever links them
#                                needs it as a run path to start without LD_LIBRARY_PATH.

find_path(AndroidPlatform_INCLUDE_DIR
  NAMES utils/String8.h
  PATH_SUFFIXES android
  DOC "Folder holding utils/, cutils/ and log/ of the Android platform headers")

set(_android_platform_vars AndroidPlatform_INCLUDE_DIR)
foreach(_lib IN ITEMS utils cutils log)
  # The platform copies live in an android/ folder below the system library folder; a lib${_lib}
  # found anywhere else is some other library of the same name.
  find_library(AndroidPlatform_${_lib}_LIBRARY
    NAMES ${_lib}
    PATH_SUFFIXES android
    DOC "Android platform lib${_lib}")
  if(AndroidPlatform_${_lib}_LIBRARY AND NOT AndroidPlatform_${_lib}_LIBRARY MATCHES "/android/[^/]*$")
    message(WARNING "Ignoring ${AndroidPlatform_${_lib}_LIBRARY}: not in an android/ folder")
    set(AndroidPlatform_${_lib}_LIBRARY "AndroidPlatform_${_lib}_LIBRARY-NOTFOUND"
      CACHE FILEPATH "Android platform lib${_lib}" FORCE)
  endif()
  list(APPEND _android_platform_vars AndroidPlatform_${_lib}_LIBRARY)
endforeach()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(AndroidPlatform
  REQUIRED_VARS ${_android_platform_vars}
  REASON_FAILURE_MESSAGE
    "install android-libutils-dev, android-libcutils-dev and android-liblog-dev")

if(AndroidPlatform_FOUND)
  get_filename_component(AndroidPlatform_LIBRARY_DIR "${AndroidPlatform_utils_LIBRARY}" DIRECTORY)
  foreach(_lib IN ITEMS cutils log)
    get_filename_component(_dir "${AndroidPlatform_${_lib}_LIBRARY}" DIRECTORY)
    if(NOT _dir STREQUAL AndroidPlatform_LIBRARY_DIR)
      message(WARNING "lib${_lib} is in ${_dir}, libutils in ${AndroidPlatform_LIBRARY_DIR}: "
        "a run path to AndroidPlatform_LIBRARY_DIR will not find lib${_lib}")
    endif()
  endforeach()
  foreach(_lib IN ITEMS log cutils utils)
    if(NOT TARGET AndroidPlatform::${_lib})
      add_library(AndroidPlatform::${_lib} SHARED IMPORTED)
      set_target_properties(AndroidPlatform::${_lib} PROPERTIES
        IMPORTED_LOCATION "${AndroidPlatform_${_lib}_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${AndroidPlatform_INCLUDE_DIR}")
    endif()
  endforeach()
  # String16.h and the Vector template need C++17 from whoever includes them.
  set_property(TARGET AndroidPlatform::utils PROPERTY INTERFACE_COMPILE_FEATURES cxx_std_17)
endif()

mark_as_advanced(${_android_platform_vars})
unset(_android_platform_vars)
