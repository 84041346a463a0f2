# Installs effectpolicy.pc, the package for pkg-config, into <libdir>/pkgconfig. Included by the
# root CMakeLists.txt.
#
# Cflags name the header's folder and the platform headers' (EffectPolicy.h includes libutils');
# Libs name libeffectpolicy and libutils, whose Vector and String8 the interface holds, each with
# its folder as a run path, since the platform libraries' folder is not one that the loader
# searches.
#
# The file holds absolute paths, and `cmake --install --prefix` may install under another prefix
# than the configured CMAKE_INSTALL_PREFIX: everything else is filled in now, the prefix by the
# install itself, before the file is installed as any other (DESTDIR applies).

foreach(_dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${_dir}}")
    set(PC_${_dir} "${CMAKE_INSTALL_${_dir}}")
  else()
    set(PC_${_dir} "\${prefix}/${CMAKE_INSTALL_${_dir}}")
  endif()
endforeach()
set(PC_PREFIX "@PC_PREFIX@")  # left for the install to fill in
set(_pc_template ${CMAKE_CURRENT_BINARY_DIR}/effectpolicy.pc.in)
set(_pc_file ${CMAKE_CURRENT_BINARY_DIR}/effectpolicy.pc)
configure_file(${CMAKE_CURRENT_LIST_DIR}/effectpolicy.pc.in ${_pc_template} @ONLY)
install(CODE "
  get_filename_component(PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\" ABSOLUTE)
  configure_file(\"${_pc_template}\" \"${_pc_file}\" @ONLY)
")
install(FILES ${_pc_file} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
unset(_pc_template)
unset(_pc_file)
