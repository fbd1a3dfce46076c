# Cross-builds KAVRO for 64-bit Windows with Debian's MinGW-w64 compiler in its posix-threads
# flavour (the one whose libgomp gives OpenMP):
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64.cmake
#
# The programs are linked statically against the compiler's runtime (libstdc++, libgcc,
# libwinpthread, libgomp), so that the .exe files run without DLLs beside them. Tests and other
# target programs run through tools/wine-run.sh, which runs a program under Wine, headless.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KAVRO_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KAVRO_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KAVRO_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KAVRO_MINGW_TRIPLET}-windres)

# Libraries and headers come only from the target's own tree, never from the build machine's
# /usr/include; the host's programs (wine, python3) are still found.
set(CMAKE_FIND_ROOT_PATH /usr/${KAVRO_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../../tools/wine-run.sh
                                   ${CMAKE_BINARY_DIR}/wine-prefix)
