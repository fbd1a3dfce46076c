# What every Windows program of the build carries, the test programs and the development tools
# included, so that each takes text and file names alike:
#   - the application manifest cmake/windows/kavro.manifest: UTF-8 as its code page (the
#     command line and the C runtime's narrow file functions are UTF-8), long paths, and the
#     rights of the user who starts it;
#   - src/core/platform/utf8Runtime.cpp: the C runtime's multibyte conversion as UTF-8, through
#     which the C++ library turns every narrow file name into the system's wide one.
# The programs' own CMake code needs nothing for it: at the end of the configuration every
# executable target of the build is linked with both.
if(NOT WIN32)
    return()
endif()

enable_language(RC)
add_library(kavro_windows_manifest OBJECT ${CMAKE_CURRENT_LIST_DIR}/windows/kavro.rc)
target_include_directories(kavro_windows_manifest PRIVATE ${CMAKE_CURRENT_LIST_DIR}/windows)
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/windows/kavro.rc APPEND PROPERTY OBJECT_DEPENDS
             ${CMAKE_CURRENT_LIST_DIR}/windows/kavro.manifest)

# An object file of every program rather than only a member of kavro_core's archive (where the
# folder's glob puts it too): the linker takes an archive's member only for a name still missing
# when it reads the archive, and the C++ library, which calls mbrtowc, comes after it. With the
# object file in the program, the archive's copy and the runtime's own are never taken.
add_library(kavro_windows_runtime OBJECT ${PROJECT_SOURCE_DIR}/src/core/platform/utf8Runtime.cpp)
target_link_libraries(kavro_windows_runtime PUBLIC kavro::core)
kavro_set_warnings(kavro_windows_runtime)

# The executable targets of `directory` and of every directory below it.
function(kavro_executables_under directory result)
    set(found "")
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE")
            list(APPEND found ${target})
        endif()
    endforeach()
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory ${subdirectories})
        kavro_executables_under(${subdirectory} below)
        list(APPEND found ${below})
    endforeach()
    set(${result} ${found} PARENT_SCOPE)
endfunction()

function(kavro_link_windows_programs)
    kavro_executables_under(${PROJECT_SOURCE_DIR} programs)
    foreach(program ${programs})
        target_link_libraries(${program} PRIVATE kavro_windows_manifest kavro_windows_runtime)
    endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL kavro_link_windows_programs)
