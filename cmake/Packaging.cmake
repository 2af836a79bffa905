# A Debian package of the install tree: `cpack -G DEB` (or plain `cpack`) in
# a build folder writes vexosafe_<version>_<arch>.deb, installing under /usr.
# Its dependencies are worked out by dpkg-shlibdeps (package dpkg-dev) when
# it is there, and taken from the list below otherwise.

set(VEXO_PACKAGE_MAINTAINER "VexoSafe developers <maintainers@vexosafe.invalid>"
    CACHE STRING "The Maintainer field of the Debian package")

# The licence and the release notes, where Debian keeps them for every
# package: usr/share/doc/vexosafe/copyright and changelog.gz.
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
vexo_gzip(${CMAKE_BINARY_DIR}/debian/changelog ${CMAKE_BINARY_DIR}/debian/changelog.gz)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${CMAKE_BINARY_DIR}/debian/changelog.gz
        DESTINATION share/doc/vexosafe)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vexosafe)
set(CPACK_PACKAGE_VENDOR VexoSafe)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${VEXO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "file encryption with a typed key, in a window or a terminal")
set(CPACK_PACKAGE_DESCRIPTION
    "VexoSafe turns a file into an encrypted .vxo file with a key of 1 to 64\n"
    "letters and digits, and back again. Keys can be saved under nicknames,\n"
    "so that a received file opens with the key it was made with.\n"
    "\n"
    "The package holds the Qt program vexosafe and the terminal command vexo\n"
    "with their manual pages, the bash completion of vexo, the help files,\n"
    "a desktop entry and the .vxo file type (a double-click on an encrypted\n"
    "file opens it for decryption), the AppStream metadata that software\n"
    "centres list, and \"Encrypt With VexoSafe\" and \"Decrypt With VexoSafe\"\n"
    "in the context menus of the Dolphin and Nemo file managers.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://vexosafe.org/")

find_program(VEXO_DPKG_SHLIBDEPS dpkg-shlibdeps)
mark_as_advanced(VEXO_DPKG_SHLIBDEPS)
if(VEXO_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(_vexo_depends "")
else()
  set(_vexo_depends "libc6, libstdc++6")
  if(VEXO_BUILD_GUI)
    string(PREPEND _vexo_depends "libqt6widgets6, libqt6gui6, libqt6core6, ")
  endif()
endif()
# The window needs a platform plugin, which no library links to: without it
# vexosafe cannot open on any screen.
if(VEXO_BUILD_GUI)
  if(_vexo_depends)
    string(APPEND _vexo_depends ", ")
  endif()
  string(APPEND _vexo_depends "qt6-qpa-plugins")
endif()
# dpkg-shlibdeps' findings are added to this list.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${_vexo_depends}")

# After install and removal the desktop learns of the file type, the desktop
# entry and the icon at once.
set(_vexo_scripts "")
foreach(script postinst postrm)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/${script}.in ${CMAKE_BINARY_DIR}/debian/${script} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
  list(APPEND _vexo_scripts ${CMAKE_BINARY_DIR}/debian/${script})
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${_vexo_scripts}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
