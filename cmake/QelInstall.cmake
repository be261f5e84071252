# What `cmake --install` puts into a prefix: the three shared libraries and the
# stand-in they run on, the public headers in include/qel/, pkg-config files
# and a CMake package (find_package(qel CONFIG)).  The internal static forms,
# the stand-in's test-control headers and the OS/2 declarations stay in the
# build: programs reach the system only through the libraries' interfaces.
#
# A new public header is installed when it is named platform/qel*.h (qel12),
# or is sound/vantu.h or font/krt.h; headers in subfolders never are.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QEL_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/qel)
set(QEL_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/qel)
# libmikmod is our own build without audio back-ends; it lives in a folder of
# its own so that the loader never hands it to other programs in place of the
# system's libmikmod of the same soname.
set(QEL_INSTALL_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/qel)

# Each library carries the version its Linked_Version call reports; the
# stand-in follows the platform layer.
set(_qel_versions os2emu ${PROJECT_VERSION} qel12 ${PROJECT_VERSION} qelvantu 1.0.3 qelkrt 2.0.10)
while(_qel_versions)
  list(POP_FRONT _qel_versions _lib _version)
  string(REGEX MATCH "^[0-9]+" _major ${_version})
  set_target_properties(${_lib} PROPERTIES VERSION ${_version} SOVERSION ${_major})
  set(QEL_VERSION_${_lib} ${_version})
endwhile()

# Installed libraries find each other, and libmikmod, wherever the prefix is.
set_target_properties(os2emu qel12 qelkrt PROPERTIES INSTALL_RPATH "$ORIGIN")
set_target_properties(qelvantu PROPERTIES INSTALL_RPATH "$ORIGIN:$ORIGIN/qel")

foreach(_lib qel12 qelvantu qelkrt)
  target_include_directories(${_lib} INTERFACE $<INSTALL_INTERFACE:${QEL_INSTALL_INCLUDEDIR}>)
endforeach()
# The sound and font headers are built on qel12's types and streams.
target_link_libraries(qelvantu INTERFACE qel12)
target_link_libraries(qelkrt INTERFACE qel12)

install(TARGETS qel12 qelvantu qelkrt EXPORT qelTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
# No link name for the stand-in: programs never link it themselves.
install(TARGETS os2emu EXPORT qelTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_SKIP)

file(GLOB _qel_public_headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/qel*.h)
install(FILES ${_qel_public_headers} ${CMAKE_SOURCE_DIR}/sound/vantu.h ${CMAKE_SOURCE_DIR}/font/krt.h
        DESTINATION ${QEL_INSTALL_INCLUDEDIR})

# The runtime files only (the soname link and the file it names): nothing
# outside qelvantu links libmikmod or includes its header.
file(REAL_PATH ${MIKMOD_LIBRARY} _mikmod_file)
get_filename_component(_mikmod_dir ${_mikmod_file} DIRECTORY)
file(GLOB _mikmod_runtime ${_mikmod_dir}/libmikmod.so.*)
install(FILES ${_mikmod_runtime} DESTINATION ${QEL_INSTALL_PRIVATE_LIBDIR})

# pkg-config files that find the prefix from where they stand, so that a
# prefix given only at install time (cmake --install --prefix) or a moved
# tree still works.
file(RELATIVE_PATH QEL_PC_PREFIX_FROM_PCFILEDIR /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
string(REGEX REPLACE "/$" "" QEL_PC_PREFIX_FROM_PCFILEDIR ${QEL_PC_PREFIX_FROM_PCFILEDIR})
foreach(_dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE ${CMAKE_INSTALL_${_dir}})
    set(QEL_PC_${_dir} ${CMAKE_INSTALL_${_dir}})
  else()
    set(QEL_PC_${_dir} "\${prefix}/${CMAKE_INSTALL_${_dir}}")
  endif()
endforeach()
foreach(_lib qel12 qelvantu qelkrt)
  set(QEL_PC_VERSION ${QEL_VERSION_${_lib}})
  configure_file(${CMAKE_SOURCE_DIR}/cmake/${_lib}.pc.in ${CMAKE_BINARY_DIR}/pkgconfig/${_lib}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/pkgconfig/${_lib}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()

install(EXPORT qelTargets NAMESPACE qel:: DESTINATION ${QEL_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/qelConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/cmake/qelConfig.cmake
                              INSTALL_DESTINATION ${QEL_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/cmake/qelConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/cmake/qelConfig.cmake ${CMAKE_BINARY_DIR}/cmake/qelConfigVersion.cmake
        DESTINATION ${QEL_INSTALL_CMAKEDIR})
