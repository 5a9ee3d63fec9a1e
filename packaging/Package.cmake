# The Debian package, made by CPack from the install rules:
#   cpack -G DEB --config <build>/CPackConfig.cmake   (scripts/package.sh does it all)
# It installs under /usr whatever CMAKE_INSTALL_PREFIX the build was configured with.

set(TAVOLIN_PACKAGE_MAINTAINER "Tavolin developers <tavolin@example.org>"
    CACHE STRING "Maintainer field and changelog signature of the Debian package")
set(TAVOLIN_PACKAGE_RELEASE 1 CACHE STRING "Debian revision of the package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavolin)
set(CPACK_PACKAGE_VENDOR "Tavolin developers")
set(CPACK_PACKAGE_CONTACT "${TAVOLIN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keyboard launcher that starts programs by a short code")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Tavolin keeps a catalogue of items, each binding a code of a few letters to a
program, document, folder or web address and its parameters. It waits in the
system tray; a click on its icon or a global hotkey brings its window up, and
typing a code and pressing Enter opens the item. An optional countdown starts
the typed code by itself, and codes can always be typed in a keyboard layout
of their own.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TAVOLIN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TAVOLIN_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The dependencies are the libraries the binary links, from dpkg-shlibdeps
# (Debian's Qt keeps its X11 platform plugin in libqt6gui6). GIO, loaded on
# first use rather than linked, ships in libglib2.0-0 beside GLib, which is.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# On a Wayland session the program runs natively through Qt's Wayland plugin,
# which it loads rather than links; without it it keeps to the X display.
# On sway the layout registry names the layouts; without it the list shows
# sway's own descriptions.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, libxkbregistry0")
# Without these the umask of whoever builds decides the modes in the package.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

include(CPack)
