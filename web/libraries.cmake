# The libraries of the browser build, under the names the desktop build finds
# them by, so that every folder links them the same way. GLFW, the GL entry
# points and WebGL come with the compiler; the rest from the prefix that
# scripts/build-third-party.sh web prints (KOVRA_THIRD_PARTY).
set(KOVRA_THIRD_PARTY "" CACHE PATH "Prefix of the libraries built by scripts/build-third-party.sh web")
if(NOT EXISTS "${KOVRA_THIRD_PARTY}/.complete")
  message(FATAL_ERROR "KOVRA_THIRD_PARTY must name the prefix scripts/build-third-party.sh web printed")
endif()

# Threads as on the desktop (the prefetch and the decoder run beside the page).
set(KOVRA_WEB_THREADS -pthread)
add_compile_options(${KOVRA_WEB_THREADS} -fexceptions
                    "SHELL:-include ${CMAKE_CURRENT_LIST_DIR}/compat/cxx20.h")
add_link_options(${KOVRA_WEB_THREADS} -fexceptions)

function(kovra_web_library name)
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  cmake_parse_arguments(PARSE_ARGV 1 lib "" "" "LIBS;OPTIONS;INCLUDES")
  set_target_properties(${name} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${KOVRA_THIRD_PARTY}/include;${lib_INCLUDES}"
    INTERFACE_LINK_LIBRARIES "${lib_LIBS}"
    INTERFACE_LINK_OPTIONS "${lib_OPTIONS}")
endfunction()

# OPTIONS are the linker's settings (-s...): the compiler has the headers anyway
# and warns of each setting it is given.
kovra_web_library(PkgConfig::GLFW OPTIONS -sUSE_GLFW=3)
kovra_web_library(PkgConfig::GLEW OPTIONS -sMAX_WEBGL_VERSION=2 -sMIN_WEBGL_VERSION=2)
kovra_web_library(OpenGL::GL)
kovra_web_library(glm::glm)
kovra_web_library(ZLIB::ZLIB LIBS ${KOVRA_THIRD_PARTY}/lib/libz.a)
kovra_web_library(assimp::assimp LIBS ${KOVRA_THIRD_PARTY}/lib/libassimp.a ${KOVRA_THIRD_PARTY}/lib/libz.a)
kovra_web_library(PkgConfig::MPG123 LIBS ${KOVRA_THIRD_PARTY}/lib/libmpg123.a)
kovra_web_library(kissfft::kissfft-float LIBS ${KOVRA_THIRD_PARTY}/lib/libkissfft-float.a
                  INCLUDES ${KOVRA_THIRD_PARTY}/include/kissfft)
