# The installable bundle: one folder that holds the launcher `kavro`, `setup`, the front end
# (main.py, its modules and requirements.txt) and the engine as core/kavro-engine, with the
# import and export programs kavro-import and kavro-export beside it. The launcher
# recognises that layout around itself and starts the front end from there.
#
#   cmake --install build --prefix ~/kavro     # lay out the bundle in ~/kavro
#   cmake --build build --target package       # kavro-<version>-<system>.tar.gz
#   make windows                                # build-windows/kavro-<version>-windows-x86_64.zip

# The launcher's target is named after its entry point (kavroLauncher_main.cpp); the program it
# builds is `kavro`.
set_target_properties(kavroLauncher PROPERTIES OUTPUT_NAME kavro)
if(WIN32)
    # The launcher opens no console window of its own.
    set_target_properties(kavroLauncher PROPERTIES WIN32_EXECUTABLE ON)
    if(MSVC)
        target_link_options(kavroLauncher PRIVATE /ENTRY:mainCRTStartup)
    endif()
endif()

# The bundle is a folder of its own; without a prefix it goes to /opt/kavro rather than being
# spread over /usr/local.
if(UNIX AND CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    set(CMAKE_INSTALL_PREFIX "/opt/kavro" CACHE PATH "Folder of the installed bundle" FORCE)
endif()

install(TARGETS kavroLauncher setup RUNTIME DESTINATION .)
install(TARGETS kavro-engine kavro-import kavro-export RUNTIME DESTINATION core)
install(FILES ${PROJECT_SOURCE_DIR}/frontend/main.py ${PROJECT_SOURCE_DIR}/frontend/requirements.txt
        DESTINATION .)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/frontend/kavro_frontend DESTINATION .
        FILES_MATCHING PATTERN "*.py" PATTERN "__pycache__" EXCLUDE)
# The example case travels with the bundle once it is part of the tree, each example with its
# output folder, empty: neither the folder's .gitignore nor the results of a run in the source
# tree go along.
if(EXISTS ${PROJECT_SOURCE_DIR}/examples)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples DESTINATION . USE_SOURCE_PERMISSIONS
            REGEX "/examples/[^/]+/output/." EXCLUDE)
endif()

set(CPACK_PACKAGE_NAME kavro)
set(CPACK_PACKAGE_VENDOR "KAVRO")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Locates the sources of cardiac arrhythmias in activation maps")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
if(WIN32)
    set(CPACK_PACKAGE_FILE_NAME "kavro-${PROJECT_VERSION}-windows-x86_64")
else()
    set(CPACK_PACKAGE_FILE_NAME "kavro-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}")
endif()
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_SOURCE_IGNORE_FILES "/\\.git" "/build[^/]*/" "__pycache__")
if(WIN32)
    set(CPACK_GENERATOR ZIP)
else()
    set(CPACK_GENERATOR TGZ)
endif()
# The licence, the notices, the Windows quick start and the stripping of the programs.
include(${CMAKE_CURRENT_LIST_DIR}/bundleDocs.cmake)
include(CPack)

include(${CMAKE_CURRENT_LIST_DIR}/launcherTests.cmake)
# Every Windows program of the bundle (and of the build) carries its manifest.
include(${CMAKE_CURRENT_LIST_DIR}/windowsManifest.cmake)
