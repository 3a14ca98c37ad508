# What a sysop installs: the programs, the man pages (compressed), the README, the package's
# copyright and changelog, and the examples; and the Debian package made of the same (CPack).
include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS vorlix vorlix-host vorlix-launch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# docs/NAME.SECTION and the changelog go out compressed, as Debian asks: NAME.SECTION.gz.
set(PACKED_DIR ${CMAKE_BINARY_DIR}/packed)
function(vorlix_pack source packed)
  add_custom_command(OUTPUT ${packed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PACKED_DIR}
    COMMAND gzip -9nc ${source} > ${packed}
    DEPENDS ${source} VERBATIM)
  set_property(GLOBAL APPEND PROPERTY VORLIX_PACKED ${packed})
endfunction()

file(GLOB MAN_PAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.[1-8])
foreach(page ${MAN_PAGES})
  get_filename_component(name ${page} NAME)
  string(REGEX REPLACE ".*\\." "" section ${name})
  vorlix_pack(${page} ${PACKED_DIR}/${name}.gz)
  install(FILES ${PACKED_DIR}/${name}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
vorlix_pack(${CMAKE_SOURCE_DIR}/packaging/changelog ${PACKED_DIR}/changelog.gz)
get_property(packed GLOBAL PROPERTY VORLIX_PACKED)
add_custom_target(packed_docs ALL DEPENDS ${packed})

install(FILES README.md docs/spy-protocol.md packaging/copyright ${PACKED_DIR}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
# serve --web's page, xterm.js with it: the browser loads nothing from anywhere else.
install(FILES ${VORLIX_WEB_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/vorlix/web)

# The package alone also puts the example BBS description where the launcher looks for it, as a
# conffile: an upgrade keeps the sysop's edits. make install leaves /etc to the sysop.
# (make install installs the Unspecified component only.)
install(FILES docs/examples/vorlix-bbs.ini DESTINATION /etc/vorlix COMPONENT conffiles)
file(WRITE ${CMAKE_BINARY_DIR}/debian-control/conffiles "/etc/vorlix/vorlix-bbs.ini\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/debian-control/conffiles)

# The Debian package (make package): vorlix_<version>_<arch>.deb, installed under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorlix)
set(CPACK_PACKAGE_VENDOR "VORLIX developers")
set(CPACK_PACKAGE_CONTACT "VORLIX developers <vorlix@vorlix.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "reverse file lister door for bulletin board systems")
set(CPACK_PACKAGE_DESCRIPTION "A BBS door that lists a conference's file lists newest first. The host BBS
starts it for one caller on one node and hands it the caller's line: a
terminal, a socket (raw or telnet) or a serial device. The caller pages through
the list, jumps, switches conference and tags or flags files; the flagged names
go to the node's flag file for the host to download.
vorlix-host offers a demo BBS, a loopback telnet host with a web page for
callers in a browser, an editor for the host's records and a viewer of the
sysop's local screen.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The package's dependencies come from the libraries the programs link (libwebsockets for
# serve --web among them).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# vorlix-launch's zmodem hand-off runs lrzsz's sz; the libraries' dependencies are added to it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "lrzsz")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
