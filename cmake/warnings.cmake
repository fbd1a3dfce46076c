# kavro_set_warnings(<target>): the warnings every target of the project is compiled with, and
# with KAVRO_WERROR every warning an error.
function(kavro_set_warnings target)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wold-style-cast)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        # clang's -Wconversion also covers mixing signed and unsigned integers, which g++'s
        # leaves out in C++; the same set of warnings for both.
        target_compile_options(${target} PRIVATE -Wno-sign-conversion)
    endif()
    if(KAVRO_SANITIZE AND NOT KAVRO_FUZZ)
        # The sanitizer instrumentation makes g++ 12 report uninitialised reads inside the
        # standard library (std::function, std::regex) that are not there.
        target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
    endif()
    if(KAVRO_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
