# Installing and the Debian package.
#
#   cmake --install build --prefix /usr/local       the programs and their man pages
#   cpack --config build/CPackConfig.cmake -B DIR   DIR/quillmere_<version>_<arch>.deb
#
# The programs go to the usual places (GNUInstallDirs: bin/, share/man/man1/). The package
# installs under /usr; its dependencies are found by dpkg-shlibdeps from the libraries that
# the programs and the window module are linked against.

# The man pages carry the build's version and are installed compressed, as man finds them.
find_program(QUILLMERE_GZIP gzip REQUIRED)
set(man_pages quillmere.1 quillmere-numtext.1 quillmere-fontsheet.1 quillmere-report.1)
set(compressed_man_pages)
foreach(page ${man_pages})
  configure_file(${CMAKE_SOURCE_DIR}/man/${page} ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
  set(compressed ${CMAKE_BINARY_DIR}/man/${page}.gz)
  # -n: no name or time stamp in the file, so that the same page makes the same package.
  add_custom_command(OUTPUT ${compressed}
                     COMMAND ${QUILLMERE_GZIP} -9nkf ${CMAKE_BINARY_DIR}/man/${page}
                     DEPENDS ${CMAKE_BINARY_DIR}/man/${page} VERBATIM)
  list(APPEND compressed_man_pages ${compressed})
endforeach()
add_custom_target(quillmere_man_pages ALL DEPENDS ${compressed_man_pages})
install(FILES ${compressed_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillmere)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quillmere developers")
set(CPACK_PACKAGE_CONTACT "Quillmere developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "floating-point benchmark on a 640x200 two-colour screen")
# The long description, after the summary line; CPack indents its lines.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Quillmere runs eight phases of 50,000 passes of x87 80-bit arithmetic, prints
every value in its own exact number format into the 8x8 text cells of a
640x200 screen, shown in the terminal or in a window, and shows the elapsed
seconds at the end. A results record (JSON Lines) helps compare machines.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
