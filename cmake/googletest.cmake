# GoogleTest for the test programs: targets GTest::gtest and GTest::gtest_main.
#
# A native build uses the installed library (libgtest-dev). A cross build compiles it for the
# target from the source Debian's googletest package puts in /usr/src/googletest (or the
# folder KAVRO_GTEST_SOURCE names); nothing is downloaded.
if(NOT CMAKE_CROSSCOMPILING)
    find_package(GTest REQUIRED)
    return()
endif()

set(KAVRO_GTEST_SOURCE /usr/src/googletest CACHE PATH
    "GoogleTest source folder, compiled for the target in a cross build")
if(NOT EXISTS ${KAVRO_GTEST_SOURCE}/googletest/CMakeLists.txt)
    message(FATAL_ERROR "No GoogleTest source in ${KAVRO_GTEST_SOURCE}: install Debian's "
                        "googletest package or set KAVRO_GTEST_SOURCE")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# The runtime is linked statically on Windows, so GoogleTest's own runtime choice does not
# apply; posix threads come with the compiler.
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(${KAVRO_GTEST_SOURCE}/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(library gtest gtest_main)
    if(NOT TARGET GTest::${library})
        add_library(GTest::${library} ALIAS ${library})
    endif()
endforeach()
