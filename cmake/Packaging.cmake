# The Debian package made by CPack: cmake --build build --target package.
# The program, the database creator and the password tool, the desktop
# entry and its icon (installed by src/), the description of a new database
# (db/), manual pages and the package's own documents (pkg/).

set(TERVALON_MAINTAINER "Tervalon developers <support@tervalon.ru>" CACHE STRING
    "Maintainer field of the Debian package")

set(TERVALON_PKG_DIR ${PROJECT_SOURCE_DIR}/pkg)
set(TERVALON_PKG_OUT ${PROJECT_BINARY_DIR}/pkg)
set(VERSION ${PROJECT_VERSION})
set(HOMEPAGE ${TERVALON_HOME_PAGE})
set(MAINTAINER ${TERVALON_MAINTAINER})

# Manual pages and the changelog are installed compressed, as Debian wants.
set(TERVALON_PKG_GZ)
foreach(doc man/tervalon.1 man/tervalon-initdb.1 man/tervalon-passwd.1 changelog)
  configure_file(${TERVALON_PKG_DIR}/${doc} ${TERVALON_PKG_OUT}/${doc} @ONLY)
  add_custom_command(OUTPUT ${TERVALON_PKG_OUT}/${doc}.gz
                     COMMAND gzip -9nf -k ${TERVALON_PKG_OUT}/${doc}
                     DEPENDS ${TERVALON_PKG_OUT}/${doc} VERBATIM)
  list(APPEND TERVALON_PKG_GZ ${TERVALON_PKG_OUT}/${doc}.gz)
endforeach()
add_custom_target(tervalon_pkgdocs ALL DEPENDS ${TERVALON_PKG_GZ})
configure_file(${TERVALON_PKG_DIR}/copyright ${TERVALON_PKG_OUT}/copyright @ONLY)

install(FILES ${TERVALON_PKG_OUT}/man/tervalon.1.gz ${TERVALON_PKG_OUT}/man/tervalon-initdb.1.gz
              ${TERVALON_PKG_OUT}/man/tervalon-passwd.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${TERVALON_PKG_OUT}/changelog.gz ${TERVALON_PKG_OUT}/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tervalon)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tervalon)
set(CPACK_PACKAGE_VENDOR "Tervalon")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TERVALON_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${TERVALON_HOME_PAGE})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client of the Tervalon business database")
# The synopsis is the summary above; CPack indents these lines below it
# and turns the empty one into the paragraph mark.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tervalon keeps a small trading business in one Firebird 3 database:
clients, products in a group tree, currencies with rates, deals with their
products, payments and shipments. All data and its own description live in
the database, and every window is built from that description at log-in.

The package holds the Qt 6 client, the tool that creates a new database
(with an optional demo business) and the tool that sets a user's password.
The user interface is in Russian.")
# The libraries linked come from dpkg-shlibdeps; the embedded engine is a
# plugin that the client library loads, and the icon is drawn by Qt's SVG
# plugin, so both are named here; Qt's own texts in Russian come from
# qt6-translations-l10n.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "firebird3.0-server-core, libqt6svg6, libqt6charts6, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
