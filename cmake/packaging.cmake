# Installing.
#
#   cmake --install build --prefix /usr/local       the programs and their man pages
#
# The programs go to the usual places (GNUInstallDirs: bin/, share/man/man1/). The Debian
# packages are made from this installation by packaging/make_packages.sh (./build.sh
# package).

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
