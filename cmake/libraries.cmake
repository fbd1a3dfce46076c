# The libraries of src/: one static library per folder, kavro_<folder> with the alias
# kavro::<folder>, of every .cpp found under that folder except the programs' entry points
# (*_main.cpp). A file that moves to another folder moves to that folder's library on the next
# build, since the folders are globbed again then.

# kavro_link_openmp_where_used(<target> <file>...): links OpenMP into <target> when one of the
# files includes <omp.h> or core/parallel.h or holds an OpenMP pragma. Without OpenMP such code
# still compiles, but g++ only warns about the pragmas (-Wunknown-pragmas) and the loops run on
# one thread; a header that includes core/parallel.h needs the same in every target that
# includes it.
function(kavro_link_openmp_where_used target)
    foreach(file ${ARGN})
        file(STRINGS ${file} uses_openmp LIMIT_COUNT 1 REGEX
             "^[ \t]*#[ \t]*(pragma[ \t]+omp|include[ \t]*[<\"](omp\\.h|core/parallel\\.h)[>\"])")
        if(uses_openmp)
            target_link_libraries(${target} PRIVATE OpenMP::OpenMP_CXX)
            return()
        endif()
    endforeach()
endfunction()

# kavro_add_library(<folder> [USES <library>...]): the library of src/<folder>, linked with the
# libraries of the lower layers its code uses.
function(kavro_add_library folder)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "USES")
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp)
    list(FILTER sources EXCLUDE REGEX "_main\\.cpp$")
    set(target kavro_${folder})
    add_library(${target} STATIC ${sources})
    add_library(kavro::${folder} ALIAS ${target})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${arg_USES})
    kavro_set_warnings(${target})
    kavro_link_openmp_where_used(${target} ${sources})
endfunction()

# kavro_add_program(<target> <source>... USES <library>...): an executable over the given
# libraries, compiled with the project's warnings.
function(kavro_add_program target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "USES")
    add_executable(${target} ${arg_UNPARSED_ARGUMENTS})
    target_link_libraries(${target} PRIVATE ${arg_USES})
    kavro_set_warnings(${target})
    kavro_link_openmp_where_used(${target} ${arg_UNPARSED_ARGUMENTS})
endfunction()
