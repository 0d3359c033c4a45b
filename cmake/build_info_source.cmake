# Run at every build (cmake -P): writes OUTPUT, the source that names the commit the build is
# made from, with "-dirty" when files that git tracks have changes, or "unknown" when
# SOURCE_DIR is not the top of a checkout (an unpacked archive, even one inside some other
# checkout). The file is rewritten only when its text changes, so that a build with nothing
# new recompiles nothing.
#
#   cmake -DSOURCE_DIR=... -DOUTPUT=... [-DGIT=/usr/bin/git] -P build_info_source.cmake
set(source unknown)
if(GIT)
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --show-toplevel
                  OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE failed ERROR_QUIET)
  file(REAL_PATH "${SOURCE_DIR}" source_dir)
  if(NOT failed AND top)
    file(REAL_PATH "${top}" top)
  endif()
  if(NOT failed AND top STREQUAL source_dir)
    execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --verify HEAD
                    OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE failed ERROR_QUIET)
    # --no-optional-locks: a build only looks, and must not hold the index's lock.
    execute_process(COMMAND ${GIT} --no-optional-locks -C ${SOURCE_DIR}
                            status --porcelain --untracked-files=no
                    OUTPUT_VARIABLE changes RESULT_VARIABLE status_failed ERROR_QUIET)
    if(NOT failed AND commit MATCHES "^[0-9a-f]+$")
      set(source ${commit})
      if(status_failed OR NOT changes STREQUAL "")
        string(APPEND source "-dirty")
      endif()
    endif()
  endif()
endif()
set(QUILLMERE_BUILD_SOURCE ${source})
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_info_source.cpp.in ${OUTPUT} @ONLY)
