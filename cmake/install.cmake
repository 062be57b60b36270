# Installing Nerix: the five programs and their data, desktop entries, icons and man pages for
# users; the engine libraries, their headers, a CMake package (find_package(Nerix)) and a
# pkg-config file for developers; and a .deb made by CPack from the same rules.
#
# The programs find their data in ${CMAKE_INSTALL_FULL_DATADIR}/nerix, so configure with the
# prefix the files will live under (the package script uses /usr).
set(NERIX_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/nerix)
set(NERIX_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/nerix)
set(NERIX_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Nerix)
set(NERIX_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(NERIX_MAN_DIR ${CMAKE_BINARY_DIR}/man)

# Programs and their data.
install(TARGETS nvetool nveview NWater NFlux NScope RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${NERIX_ASSETS_DIR}/face.pcx ${NERIX_ASSETS_DIR}/nflux.map
              ${NERIX_ASSETS_DIR}/sample.nve
        DESTINATION ${NERIX_INSTALL_DATADIR})

# Desktop entries, the world file type and the icons (made by assets/generator/gen_icons.cpp).
set(NERIX_DESKTOP_FILES ${NERIX_PACKAGING_DIR}/nveview.desktop ${NERIX_PACKAGING_DIR}/nwater.desktop
                        ${NERIX_PACKAGING_DIR}/nflux.desktop ${NERIX_PACKAGING_DIR}/nscope.desktop)
install(FILES ${NERIX_DESKTOP_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${NERIX_PACKAGING_DIR}/nerix-world.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(DIRECTORY ${NERIX_ASSETS_DIR}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
# The world file type shows the viewer's picture in file managers.
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${NERIX_ASSETS_DIR}/icons/hicolor/${size}x${size}/apps/nveview.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/mimetypes
          RENAME application-x-nerix-world.png)
endforeach()

# Man pages: nvetool's is made from its own --help, so it never falls behind the commands;
# the others are written by hand and carry the project version.
set(NERIX_FULL_DATADIR ${CMAKE_INSTALL_FULL_DATADIR}/nerix)
foreach(page nveview NWater NFlux NScope)
  configure_file(${NERIX_PACKAGING_DIR}/man/${page}.1.in ${NERIX_MAN_DIR}/${page}.1 @ONLY)
endforeach()
add_custom_command(OUTPUT ${NERIX_MAN_DIR}/nvetool.1
  COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:nvetool> -DOUTPUT=${NERIX_MAN_DIR}/nvetool.1
          -DVERSION=${PROJECT_VERSION} -P ${CMAKE_SOURCE_DIR}/cmake/man_from_help.cmake
  DEPENDS nvetool ${CMAKE_SOURCE_DIR}/cmake/man_from_help.cmake
  COMMENT "Writing the nvetool man page from its --help")
add_custom_target(nvetool_man ALL DEPENDS ${NERIX_MAN_DIR}/nvetool.1)
install(FILES ${NERIX_MAN_DIR}/nvetool.1 ${NERIX_MAN_DIR}/nveview.1 ${NERIX_MAN_DIR}/NWater.1
              ${NERIX_MAN_DIR}/NFlux.1 ${NERIX_MAN_DIR}/NScope.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The engine for other CMake projects: Nerix::base (no Qt), Nerix::engine3d (on base only) and
# Nerix::platform (on Qt). The platform's targets are a file of their own, so that a project
# using only the Qt-free libraries needs no Qt to find the package.
set_target_properties(nerix_base PROPERTIES EXPORT_NAME base)
set_target_properties(nerix_engine3d PROPERTIES EXPORT_NAME engine3d)
set_target_properties(nerix_platform PROPERTIES EXPORT_NAME platform)
foreach(lib nerix_base nerix_engine3d nerix_platform)
  target_include_directories(${lib} INTERFACE $<INSTALL_INTERFACE:${NERIX_INSTALL_INCLUDEDIR}>)
endforeach()
install(TARGETS nerix_base nerix_engine3d EXPORT NerixTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS nerix_platform EXPORT NerixPlatformTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT NerixTargets NAMESPACE Nerix:: DESTINATION ${NERIX_INSTALL_CMAKEDIR})
install(EXPORT NerixPlatformTargets NAMESPACE Nerix:: DESTINATION ${NERIX_INSTALL_CMAKEDIR})

# Headers keep their folder paths (#include "persist/lzw8.h"); private headers (*_p.h) hold Qt
# and stay out.
foreach(dir engine/bytes engine/persist engine/core engine/imaging engine/platform scene raster
            vector import3ds)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/${dir} DESTINATION ${NERIX_INSTALL_INCLUDEDIR}
          FILES_MATCHING PATTERN "*.h" PATTERN "*_p.h" EXCLUDE)
endforeach()
install(FILES ${NERIX_GENERATED_INCLUDE_DIR}/nerix_version.h DESTINATION ${NERIX_INSTALL_INCLUDEDIR})

include(CMakePackageConfigHelpers)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/NerixConfig.cmake.in
  ${CMAKE_BINARY_DIR}/NerixConfig.cmake INSTALL_DESTINATION ${NERIX_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/NerixConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/NerixConfig.cmake ${CMAKE_BINARY_DIR}/NerixConfigVersion.cmake
        DESTINATION ${NERIX_INSTALL_CMAKEDIR})

# pkg-config for the Qt-free libraries (the platform library is for CMake users).
# Its prefix is found from where the file lies, so an installation can move.
file(RELATIVE_PATH NERIX_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" NERIX_PC_TO_PREFIX "${NERIX_PC_TO_PREFIX}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/nerix.pc.in ${CMAKE_BINARY_DIR}/nerix.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/nerix.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Checks on the installed files that need no installation.
find_program(NERIX_DESKTOP_FILE_VALIDATE desktop-file-validate)
if(NERIX_DESKTOP_FILE_VALIDATE)
  add_test(NAME Packaging.DesktopFilesValidate
           COMMAND ${NERIX_DESKTOP_FILE_VALIDATE} ${NERIX_DESKTOP_FILES})
else()
  message(WARNING "desktop-file-validate not found (scripts/deps.sh installs it); "
                  "the desktop files are not checked")
endif()
# Every program answers --version without a display (the Qt programs answer it before the
# toolkit starts).
foreach(program nvetool nveview NWater NFlux NScope)
  add_test(NAME Packaging.Version.${program} COMMAND ${program} --version)
  set_tests_properties(Packaging.Version.${program} PROPERTIES
    PASS_REGULAR_EXPRESSION "^${program} \\(Nerix\\) ${PROJECT_VERSION}\n$"
    ENVIRONMENT_MODIFICATION "DISPLAY=unset:;WAYLAND_DISPLAY=unset:;QT_QPA_PLATFORM=unset:")
endforeach()

# The .deb: everything above, installed under /usr. Dependencies come from the programs'
# shared libraries (dpkg-shlibdeps); the desktop, MIME and icon caches are refreshed by the
# triggers of the packages that own them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nerix)
set(CPACK_PACKAGE_VENDOR "Nerix")
set(CPACK_PACKAGE_CONTACT "Nerix developers <nerix@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "software 3D engine with a world viewer and sound demos")
set(CPACK_PACKAGE_DESCRIPTION
  "Nerix is a small real-time graphics engine with its own software polygon rasteriser.\n"
  "This package holds the world viewer nveview, the demos NWater, NScope and NFlux, the\n"
  "command-line tool nvetool, and the engine's static libraries and headers as a CMake\n"
  "package and a pkg-config file.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "desktop-file-utils, shared-mime-info, hicolor-icon-theme")
set(CPACK_STRIP_FILES ON)
include(CPack)
