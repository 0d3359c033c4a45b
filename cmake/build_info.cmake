# The facts of this build (version, compiler, build type, what it holds) as one generated
# source, in a library of its own that every program links: configuring again rewrites it
# only when a fact changed, so a rebuild recompiles one file.
#
# Set before this is included: QUILLMERE_HAS_WINDOW, QUILLMERE_HAS_TERMINAL_PICTURES and
# QUILLMERE_SOFTWARE_UNIT (true or false).
set(QUILLMERE_BUILD_TYPE ${CMAKE_BUILD_TYPE})
foreach(fact QUILLMERE_HAS_WINDOW QUILLMERE_HAS_TERMINAL_PICTURES QUILLMERE_SOFTWARE_UNIT)
  if(${fact})
    set(${fact} true)
  else()
    set(${fact} false)
  endif()
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_info.cpp.in
               ${CMAKE_CURRENT_BINARY_DIR}/generated/build_info.cpp @ONLY)
add_library(quillmere_build_info STATIC ${CMAKE_CURRENT_BINARY_DIR}/generated/build_info.cpp)
# Its header alone on the include path of whoever links it (the layers' views: CMakeLists.txt).
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/include/build_info/runtime)
file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/runtime/build_info.h
     ${CMAKE_CURRENT_BINARY_DIR}/include/build_info/runtime/build_info.h SYMBOLIC)
target_include_directories(quillmere_build_info
                           PUBLIC ${CMAKE_CURRENT_BINARY_DIR}/include/build_info)
