# What `cmake --install` lays out and what `cpack -G DEB` packs, under the prefix (/usr in the
# package): the client and the operator's tools in bin/, the window images in share/zorvik/assets
# (the client finds them there from its own folder, ../share/zorvik), the desktop entry and the
# icon theme's icons. The paths are fixed: the client looks for its images at bin/../share/zorvik.
install(TARGETS zorvik zorvik-probe zorvik-seed-settings RUNTIME DESTINATION bin)
install(FILES assets/common/icon.ico assets/common/logo.jpg DESTINATION share/zorvik/assets/common)
install(FILES packaging/zorvik.desktop DESTINATION share/applications)
foreach(size 16 32 48 64 128 256)
  install(FILES assets/hicolor/${size}x${size}/zorvik.png DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()

set(CPACK_PACKAGE_NAME zorvik)
set(CPACK_PACKAGE_VENDOR "Zorvik")
set(CPACK_PACKAGE_CONTACT "Zorvik maintainers <zorvik@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Carries attendance punches from the terminals to the web service")
set(CPACK_PACKAGE_DESCRIPTION "Reads the punch logs of attendance terminals on the local network and posts one record per user per day to the institution's web service, about once a minute.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The packages that hold the libraries the programs link (dpkg -S on each NEEDED entry), the xcb
# platform, image and TLS plugins come with libqt6gui6 and libqt6network6; ping is the last way
# to check a terminal that works for every user.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libc6, libgcc-s1, libstdc++6, libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), libqt6network6 (>= 6.4), libsqlite3-0, libcpp-httplib0.11, libicu72, iputils-ping")
include(CPack)
