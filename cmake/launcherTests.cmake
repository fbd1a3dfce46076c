# Tests of the launcher programs and the front end. The launcher tests start the built `kavro`
# and `setup`; the front end's tests run under a Python 3 that has numpy, matplotlib and
# tkinter. Without such an interpreter those tests are still registered and fail, saying why.
if(NOT KAVRO_BUILD_TESTS)
    return()
endif()

if(TARGET launcher_tests)
    # The stand-in for the interpreters and sudo that the programs start, built for the target
    # like them (tests/launcher/fakeProgram.cpp).
    kavro_add_program(fake_program ${PROJECT_SOURCE_DIR}/tests/launcher/fakeProgram.cpp
                      USES kavro::core)
    target_compile_definitions(launcher_tests PRIVATE
        KAVRO_LAUNCHER_PATH="${KAVRO_TARGET_ROOT}$<TARGET_FILE:kavroLauncher>"
        KAVRO_SETUP_PATH="${KAVRO_TARGET_ROOT}$<TARGET_FILE:setup>"
        KAVRO_FAKE_PROGRAM_PATH="${KAVRO_TARGET_ROOT}$<TARGET_FILE:fake_program>")
    add_dependencies(launcher_tests kavroLauncher setup fake_program kavro-engine)
endif()

# The interpreter: KAVRO_PYTHON when given, else the first "python3" (on PATH, then the
# system's own) that imports what the front end needs.
set(KAVRO_PYTHON "" CACHE FILEPATH "Python 3 interpreter for the front end's tests")
include(${CMAKE_CURRENT_LIST_DIR}/pythonWith.cmake)
kavro_python_with(frontend_python frontend_python_tried "${KAVRO_PYTHON}"
                  "import numpy, matplotlib, tkinter")

file(GLOB frontend_test_files CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/tests/launcher/frontend/test_*.py)
include(${CMAKE_CURRENT_LIST_DIR}/skippedTest.cmake)
foreach(test_file ${frontend_test_files})
    get_filename_component(test_module ${test_file} NAME_WE)
    string(REGEX REPLACE "^test_" "" test_name ${test_module})
    if(CMAKE_CROSSCOMPILING)
        kavro_add_skipped_test(frontend.${test_name}
            "a cross build has no Python with numpy, matplotlib and tkinter for its target system to run the front end")
    elseif(frontend_python)
        add_test(NAME frontend.${test_name}
                 COMMAND ${frontend_python} -m unittest -v ${test_module}
                 WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests/launcher/frontend)
        set_tests_properties(frontend.${test_name} PROPERTIES ENVIRONMENT
            "PYTHONDONTWRITEBYTECODE=1;MPLBACKEND=Agg;KAVRO_BUILD_DIR=${CMAKE_BINARY_DIR};KAVRO_CMAKE=${CMAKE_COMMAND}")
    else()
        add_test(NAME frontend.${test_name}
                 COMMAND ${CMAKE_COMMAND}
                         "-DREASON=no Python 3 with numpy, matplotlib and tkinter (tried: ${frontend_python_tried}); install python3-numpy python3-matplotlib python3-tk or set KAVRO_PYTHON"
                         -P ${CMAKE_CURRENT_LIST_DIR}/failTest.cmake)
    endif()
endforeach()
