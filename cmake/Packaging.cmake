# Debian packages: `cpack -G DEB` in a build folder, after the build, writes
#   folvanex_<version>_<arch>.deb         the program, its PDF text helper,
#                                         the desktop entry that registers the
#                                         folvanex:// links and the icon (the
#                                         translations are compiled into the
#                                         program)
#   folvanex-server_<version>_<arch>.deb  the local development and demo server
# Each names the Debian packages of the libraries it runs with (Debian 12),
# and the ones the program loads only at run time: the secret service client
# of the keyring, VLC's plugins, the fonts that draw Japanese.
set(CPACK_PACKAGE_NAME folvanex)
set(CPACK_PACKAGE_VENDOR "Folvane X")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Books of files, sections and questions, synchronised with your account")
set(CPACK_PACKAGE_CONTACT "Folvane X developers <folvanex@localhost>" CACHE STRING "The packages' maintainer")
set(CPACK_PACKAGE_INSTALL_DIRECTORY /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL client server)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz CACHE STRING "The packages' compression (gzip is quicker)")
# Stripped: the packages carry no debugging information.
set(CPACK_STRIP_FILES ON)
# Declared, not read from the binaries: a sanitized build would otherwise
# name its sanitizer runtimes.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)

# What both link through the core library.
set(_folvanex_core_depends
    libc6 libstdc++6 libgcc-s1 libqt6core6 libqt6core5compat6 libqt6gui6 libqt6network6 libqt6concurrent6
    libqt6dbus6 libqt6pdf6 libqcoro6core0 libqcoro6network0 libqt6keychain1 libquazip1-qt6-1 libsqlite3-0
    libsimdjson14 zlib1g libbz2-1.0 libbrotli1 libgumbo1 libvlc5 libglx0 libopengl0)

set(CPACK_COMPONENT_CLIENT_DISPLAY_NAME "Folvane X")
set(CPACK_COMPONENT_CLIENT_DESCRIPTION
    "The Folvane X desktop program: books of reference material kept, read, presented and shared")
set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME folvanex)
set(_folvanex_client_depends ${_folvanex_core_depends}
    libqt6widgets6 libqt6pdfwidgets6 libqt6webenginecore6 libqt6webenginewidgets6 libqt6svg6 libqt6multimedia6
    libqt6multimediawidgets6 libqt6opengl6 libqt6printsupport6 libqt6positioning6 libqt6qml6 libqt6qmlmodels6
    libqt6quick6 libqt6webchannel6 libqrencode4 libzxing2
    libsecret-1-0 vlc-plugin-base vlc-plugin-video-output)
list(JOIN _folvanex_client_depends ", " CPACK_DEBIAN_CLIENT_PACKAGE_DEPENDS)
set(CPACK_DEBIAN_CLIENT_PACKAGE_RECOMMENDS "fonts-noto-cjk, gnome-keyring")
set(CPACK_DEBIAN_CLIENT_PACKAGE_SECTION education)

set(CPACK_COMPONENT_SERVER_DISPLAY_NAME "Folvane X local server")
set(CPACK_COMPONENT_SERVER_DESCRIPTION
    "A development and demo server for Folvane X that listens on 127.0.0.1 only")
set(CPACK_DEBIAN_SERVER_PACKAGE_NAME folvanex-server)
set(_folvanex_server_depends ${_folvanex_core_depends} libmicrohttpd12 libssl3)
list(JOIN _folvanex_server_depends ", " CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)

include(CPack)
