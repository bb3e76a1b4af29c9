# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the posix threads
# variant: std::thread and std::mutex need it).
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DKOVRA_THIRD_PARTY_PREFIX=<prefix> ...
#
# KOVRA_THIRD_PARTY_PREFIX (one folder or a list) is where scripts/build-third-party.sh installed the
# libraries built for Windows; only there and in the cross compiler's own root
# are libraries, headers and packages looked for, never in the host's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KOVRA_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KOVRA_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KOVRA_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KOVRA_MINGW_TRIPLET}-windres)

# The GCC runtime, the C++ library and winpthread are linked in, so an
# executable needs no MinGW DLL beside it: only Windows' own DLLs are imported.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# try_compile projects read this file again: hand them the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KOVRA_THIRD_PARTY_PREFIX)

# The prefix first: the cross compiler's root may hold a zlib of its own
# (libz-mingw-w64-dev), whose import library would want a DLL.
set(CMAKE_FIND_ROOT_PATH ${KOVRA_THIRD_PARTY_PREFIX} /usr/${KOVRA_MINGW_TRIPLET})
if(KOVRA_THIRD_PARTY_PREFIX)
  list(APPEND CMAKE_PREFIX_PATH ${KOVRA_THIRD_PARTY_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config answers from the prefix's .pc files alone, with the flags static
# linking needs (a library's private dependencies too).
set(pc_dirs /usr/${KOVRA_MINGW_TRIPLET}/lib/pkgconfig)
foreach(prefix IN LISTS KOVRA_THIRD_PARTY_PREFIX)
  list(PREPEND pc_dirs ${prefix}/lib/pkgconfig)
endforeach()
string(REPLACE ";" ":" pc_dirs "${pc_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${pc_dirs}")
set(ENV{PKG_CONFIG_PATH} "")
set(PKG_CONFIG_ARGN --static)
