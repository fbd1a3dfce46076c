# What every bundle carries about itself, and how its programs go into the package: KAVRO's
# licence, the notices of the third-party code inside the programs (THIRD-PARTY-NOTICES and the
# full texts in notices/), the Windows quick start, and the programs without debug information.
# Included by install.cmake before include(CPack).

# On Windows the text files end in .txt, so that a double click opens them.
if(WIN32)
    set(bundle_text_suffix .txt)
else()
    set(bundle_text_suffix "")
endif()
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE${bundle_text_suffix})
install(FILES ${PROJECT_SOURCE_DIR}/THIRD-PARTY-NOTICES DESTINATION .
        RENAME THIRD-PARTY-NOTICES${bundle_text_suffix})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/notices DESTINATION .)
if(WIN32)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/README-windows.txt DESTINATION .)
endif()

# The package's programs are stripped: the static runtime libraries of the MinGW-w64 build bring
# DWARF sections along (40 to 60 per cent of each .exe), and a Debug build its own.
set(CPACK_STRIP_FILES ON)
# The CPACK_ values reach cpack as they are written here: without this the backslash of a
# regular expression (CPACK_SOURCE_IGNORE_FILES) would be read as an escape by cpack.
set(CPACK_VERBATIM_VARIABLES ON)

if(NOT KAVRO_BUILD_TESTS OR KAVRO_FUZZ)
    return()
endif()
# The package as cpack makes it, unpacked and checked (tests/tools/bundle_content.cmake); in a
# cross build the quick start's commands also run in it, under the build's emulator (Wine).
string(REPLACE ";" "|" bundle_emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
add_test(NAME bundle.content
         COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR}
                 -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DCPACK=${CMAKE_CPACK_COMMAND}
                 -DOBJDUMP=${CMAKE_OBJDUMP} -DWINDOWS=${WIN32} "-DEMULATOR=${bundle_emulator}"
                 -P ${PROJECT_SOURCE_DIR}/tests/tools/bundle_content.cmake)
set_tests_properties(bundle.content PROPERTIES TIMEOUT 300)
