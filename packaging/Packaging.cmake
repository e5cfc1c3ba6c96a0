# The Debian package, made by CPack from the install rules: `make package` (see the Makefile)
# builds it with Debian's build flags into tavelin_<version>_amd64.deb. CPack rather than a
# debian/ folder, so the version set at the top of CMakeLists.txt is the package's with no
# debian/changelog to keep in step, and the package comes from the same install rules as
# `cmake --install`.

set(TAVELIN_MAINTAINER "Brenvik <${TAVELIN_EMAIL}>")

# Debian's documentation files: the licence notice and a changelog, both compressed as
# Debian does. The changelog's entry is this version, dated on its release day.
set(TAVELIN_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/tavelin) # the package's name, lower case
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${TAVELIN_DOCDIR})
execute_process(COMMAND date -R -u -d "${TAVELIN_RELEASE_DATE} 12:00"
                OUTPUT_VARIABLE TAVELIN_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
    COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/packaging/changelog > ${CMAKE_BINARY_DIR}/packaging/changelog.gz
    DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog
    VERBATIM)
add_custom_target(debian-changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${TAVELIN_DOCDIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME tavelin)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavelin)
set(CPACK_PACKAGE_VERSION ${TAVELIN_VERSION_TEXT})
set(CPACK_PACKAGE_VENDOR Brenvik)
set(CPACK_PACKAGE_CONTACT ${TAVELIN_MAINTAINER})
# The package holds what was configured: a unit file names the program by its full path.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/strip.cmake)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # tavelin_<version>_<architecture>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends comes from the shared libraries the programs use (dpkg-shlibdeps), never by hand.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keeps backup folders up to date, on a schedule")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Tavelin copies every file of a source folder that matches a pattern, and if
asked every matching file in its sub-folders, when the destination has no copy
of it or an older one. It never deletes anything at the destination, and it
never leaves a half-written file.

It copies at once, at clock times and as named scheduled tasks, each with its
own folders and interval. A task waits for its drive to be plugged in, makes up
runs missed while the computer was off, and can also run when its source
changes; replaced files can be kept as dated versions.

The package holds the desktop program (tavelin), which lives in the
notification area, and the command-line program (tavelin-cli) with the same
engine, its bash completion and a systemd user service that runs the tasks on
a machine without a desktop.")

include(CPack)
