# The Debian package: cpack -G DEB in the release build folder.
# Only what `cmake --install` puts in place goes in: the program, its library,
# the menu entry, the software-centre description and the icons.
set(CPACK_PACKAGE_NAME lunavox-music)
set(CPACK_PACKAGE_VENDOR "Lunavox")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Música de anime: openings, endings y bandas sonoras")
set(CPACK_PACKAGE_DESCRIPTION
  "Lunavox Music es el programa de escritorio del sitio Lunavox: openings,\n"
  "endings, bandas sonoras y canciones de personajes de anime, con cola,\n"
  "radio de canciones parecidas, descargas sin conexión, letras y comunidad.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_CONTACT "Equipo de Lunavox <soporte@lunavox.app>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Qt, QCoro, the keyring library and the C++ runtime come from what the
# program and its library are linked with.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/app)
# What the linker cannot see: libmpv is opened at the first song, and the
# fonts are read from the files these packages install.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libmpv2, fonts-inter, fonts-material-design-icons-iconfont")
# Japanese lyrics and emoji need these; the keyring keeps the session.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "fonts-noto-cjk, fonts-noto-color-emoji, gnome-keyring | libkf5wallet-bin, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${LUNAVOX_ORIGEN}/")

include(CPack)
