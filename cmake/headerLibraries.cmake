# The header-only libraries the programs use: nlohmann json (target nlohmann_json::nlohmann_json,
# 3.10 or later), args (ARGS_INCLUDE_DIR, the folder of args.hxx) and Eigen (target Eigen3::Eigen,
# 3.3 or later).
#
# A native build takes them where the system installed them. A cross build finds them on the
# build machine, but the folder they lie in (/usr/include) holds that machine's own C library
# headers too, which must never come before the target's: only the two libraries' headers are
# copied to a folder of the build, and the targets point there.
if(NOT CMAKE_CROSSCOMPILING)
    find_package(nlohmann_json 3.10 REQUIRED)
    find_package(Eigen3 3.3 REQUIRED NO_MODULE)
    find_path(ARGS_INCLUDE_DIR args.hxx REQUIRED)
    return()
endif()

# Eigen's headers have a folder of their own (/usr/include/eigen3 on Debian), which holds nothing
# else: the target may point there.
find_path(KAVRO_HOST_EIGEN_DIR Eigen/Core PATH_SUFFIXES eigen3 REQUIRED NO_CMAKE_FIND_ROOT_PATH)
if(NOT TARGET Eigen3::Eigen)
    add_library(Eigen3::Eigen INTERFACE IMPORTED)
    set_target_properties(Eigen3::Eigen PROPERTIES INTERFACE_INCLUDE_DIRECTORIES
                                                   ${KAVRO_HOST_EIGEN_DIR})
endif()

find_path(KAVRO_HOST_ARGS_DIR args.hxx REQUIRED NO_CMAKE_FIND_ROOT_PATH)
find_path(KAVRO_HOST_JSON_DIR nlohmann/json.hpp REQUIRED NO_CMAKE_FIND_ROOT_PATH)

set(header_copy ${CMAKE_BINARY_DIR}/header-libraries)
file(COPY ${KAVRO_HOST_ARGS_DIR}/args.hxx DESTINATION ${header_copy}/args)
file(COPY ${KAVRO_HOST_JSON_DIR}/nlohmann DESTINATION ${header_copy}/json)
set(ARGS_INCLUDE_DIR ${header_copy}/args CACHE PATH "Folder of args.hxx" FORCE)

# The version check the package's own configuration file makes in a native build.
file(STRINGS ${header_copy}/json/nlohmann/json.hpp json_version_lines
     REGEX "#define NLOHMANN_JSON_VERSION_(MAJOR|MINOR)")
if(NOT json_version_lines)
    file(GLOB_RECURSE json_macro_files ${header_copy}/json/nlohmann/*macros.hpp)
    file(STRINGS "${json_macro_files}" json_version_lines
         REGEX "#define NLOHMANN_JSON_VERSION_(MAJOR|MINOR)")
endif()
string(REGEX MATCH "MAJOR +([0-9]+)" _ "${json_version_lines}")
set(json_major ${CMAKE_MATCH_1})
string(REGEX MATCH "MINOR +([0-9]+)" _ "${json_version_lines}")
set(json_minor ${CMAKE_MATCH_1})
if("${json_major}.${json_minor}" VERSION_LESS 3.10)
    message(FATAL_ERROR "nlohmann json in ${KAVRO_HOST_JSON_DIR} is version "
                        "'${json_major}.${json_minor}'; 3.10 or later is needed")
endif()

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
                      INTERFACE_INCLUDE_DIRECTORIES ${header_copy}/json)
message(STATUS "Header libraries for the target: nlohmann json ${json_major}.${json_minor} "
               "and args.hxx, copied to ${header_copy}")
