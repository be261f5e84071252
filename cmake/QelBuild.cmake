# Shared build settings and the helpers that make each library twice from one
# object library: the shared library (only exported names visible) and an
# internal static form that tests and benchmarks link to reach internals.

set(QEL_WARNINGS -Wall -Wextra)
# g++ 12's optimiser reports overlapping copies inside libstdc++'s string
# concatenation ("(" + std::to_string(x)) that cannot happen, in Release builds
# only and depending on what it inlines.  A real overlap is still caught at
# run time: the sanitizer build checks the arguments of every memcpy.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND QEL_WARNINGS -Wno-restrict)
endif()
if(QEL_WERROR)
  list(APPEND QEL_WARNINGS -Werror)
endif()

if(QEL_SANITIZE)
  string(REPLACE "," ";" _qel_sanitizers "${QEL_SANITIZE}")
  foreach(_s IN LISTS _qel_sanitizers)
    add_compile_options(-fsanitize=${_s})
    add_link_options(-fsanitize=${_s})
  endforeach()
  add_compile_options(-fno-omit-frame-pointer -fno-sanitize-recover=undefined)
endif()

if(QEL_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# libmikmod is built from Debian's source package into .deps/ by
# scripts/install-deps.sh; never from Debian's binary package.
set(QEL_DEPS_PREFIX "${CMAKE_SOURCE_DIR}/.deps" CACHE PATH "Prefix of the locally built dependencies")

# Adds the sources found under DIR (recursively) to an object library NAME_obj,
# and builds the shared library NAME and the static library NAME_static from it.
function(qel_library name dir)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS
       ${dir}/*.cpp ${dir}/*.c)
  if(NOT _srcs)
    # An empty library still has to link; a placeholder keeps CMake happy.
    set(_srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name}_obj OBJECT ${_srcs})
  target_compile_options(${name}_obj PRIVATE ${QEL_WARNINGS})
  target_include_directories(${name}_obj PUBLIC ${CMAKE_SOURCE_DIR} ${dir})
  add_library(${name} SHARED)
  target_link_libraries(${name} PRIVATE ${name}_obj)
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}> $<BUILD_INTERFACE:${dir}>)
  set_target_properties(${name} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
  target_link_options(${name} PRIVATE -Wl,--no-undefined -Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/exports.map)
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/exports.map)
  add_library(${name}_static STATIC)
  target_link_libraries(${name}_static PUBLIC ${name}_obj)
  target_include_directories(${name}_static PUBLIC ${CMAKE_SOURCE_DIR} ${dir})
endfunction()

# Links the dependencies of a library to its three forms.  Deps given as
# "qel12" link qel12 to the shared form and qel12_static to the static form.
function(qel_library_link name)
  cmake_parse_arguments(ARG "" "" "LIBS;QEL_LIBS" ${ARGN})
  foreach(_l IN LISTS ARG_QEL_LIBS)
    target_include_directories(${name}_obj PUBLIC $<TARGET_PROPERTY:${_l},INTERFACE_INCLUDE_DIRECTORIES>)
    target_link_libraries(${name} PRIVATE ${_l})
    target_link_libraries(${name}_static PUBLIC ${_l}_static)
  endforeach()
  if(ARG_LIBS)
    target_link_libraries(${name}_obj PUBLIC ${ARG_LIBS})
  endif()
endfunction()
