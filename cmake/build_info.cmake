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
# The compiler flags of the programs' sources, as the compiler gets them: the build type's,
# the language standard's and the project's own (add_compile_options and
# add_compile_definitions, above the include). Generator expressions among them
# ($<CONFIG:...>) are evaluated as the build files are written, by file(GENERATE) below.
string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type_upper)
get_directory_property(project_options COMPILE_OPTIONS)
get_directory_property(project_definitions COMPILE_DEFINITIONS)
set(QUILLMERE_BUILD_FLAGS "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${build_type_upper}}")
string(APPEND QUILLMERE_BUILD_FLAGS " ${CMAKE_CXX${CMAKE_CXX_STANDARD}_STANDARD_COMPILE_OPTION}")
foreach(option ${project_options})
  string(APPEND QUILLMERE_BUILD_FLAGS " ${option}")
endforeach()
foreach(definition ${project_definitions})
  string(APPEND QUILLMERE_BUILD_FLAGS " $<$<BOOL:${definition}>:-D${definition}>")
endforeach()
string(REGEX REPLACE "  +" " " QUILLMERE_BUILD_FLAGS "${QUILLMERE_BUILD_FLAGS}")
string(STRIP "${QUILLMERE_BUILD_FLAGS}" QUILLMERE_BUILD_FLAGS)
string(REPLACE "\\" "\\\\" QUILLMERE_BUILD_FLAGS "${QUILLMERE_BUILD_FLAGS}")
string(REPLACE "\"" "\\\"" QUILLMERE_BUILD_FLAGS "${QUILLMERE_BUILD_FLAGS}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_info.cpp.in
               ${CMAKE_CURRENT_BINARY_DIR}/generated/build_info.cpp.configured @ONLY)
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/generated/build_info.cpp
     INPUT ${CMAKE_CURRENT_BINARY_DIR}/generated/build_info.cpp.configured)

# The commit the build is made from, looked at by every build (not only when configuring):
# a commit between two builds is then never missed.
find_package(Git QUIET)
set(build_source_file ${CMAKE_CURRENT_BINARY_DIR}/generated/build_source.cpp)
set(build_source_command ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}
    -DOUTPUT=${build_source_file} -DGIT=${GIT_EXECUTABLE}
    -P ${CMAKE_CURRENT_LIST_DIR}/build_info_source.cmake)
execute_process(COMMAND ${build_source_command})  # so that the file is there from the start
add_custom_target(quillmere_build_source COMMAND ${build_source_command}
                  BYPRODUCTS ${build_source_file} VERBATIM)
add_library(quillmere_build_info STATIC ${CMAKE_CURRENT_BINARY_DIR}/generated/build_info.cpp
            ${build_source_file})
add_dependencies(quillmere_build_info quillmere_build_source)
# Its header alone on the include path of whoever links it (the layers' views: CMakeLists.txt).
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/include/build_info/runtime)
file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/runtime/build_info.h
     ${CMAKE_CURRENT_BINARY_DIR}/include/build_info/runtime/build_info.h SYMBOLIC)
target_include_directories(quillmere_build_info
                           PUBLIC ${CMAKE_CURRENT_BINARY_DIR}/include/build_info)
