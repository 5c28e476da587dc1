# The README among the installed documents, and the Debian package that
# CPack makes from the install rules (cpack -G DEB in the build folder).
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME rizo3)
set(CPACK_PACKAGE_VENDOR "Velmore Software")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Cardello: card-file address book for the 80 x 25 text screen")
set(CPACK_PACKAGE_DESCRIPTION
    "Keeps contacts as cards, shows them one at a time in last-name order and is\n"
    "driven from the keyboard, with searches, tags and a note pad. cardtool checks,\n"
    "imports, exports and rebuilds a card file from the command line, and syncs it\n"
    "with a CardDAV address book (Radicale, Nextcloud and others), as the program\n"
    "can at its start and quit.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_CONTACT "Velmore Software <cardello@velmore.invalid>"
    CACHE STRING "Maintainer named in the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # rizo3_3.0_amd64.deb
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_STRIP_FILES TRUE)

# The libraries the programs link. dpkg-shlibdeps (with file) reads them off
# the binaries with their versions, so a library a later change links comes
# along by itself; without it this list is the dependency, and a new library
# must be added here.
set(RIZO3_DEB_LIBRARIES libc6 libstdc++6 libgcc-s1 libncursesw6 libtinfo6 libcups2 libvterm0 libcurl4 libxml2)
find_program(RIZO3_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(RIZO3_FILE file)
if(RIZO3_DPKG_SHLIBDEPS AND RIZO3_FILE)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  list(JOIN RIZO3_DEB_LIBRARIES ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
endif()

# The source package leaves out the repository and the build folders.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/")

include(CPack)
