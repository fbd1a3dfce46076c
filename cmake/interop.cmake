# The interchange programs around the engine: kavro-import turns a clinical mapping system's
# export (a triangulated .mesh and a points table) into a case folder, kavro-export turns a
# finished output folder into VTK PolyData files for ParaView, 3D Slicer or PyVista. Their logic
# lives in the library kavro::interop (src/interop); the programs are thin entry points over it.
foreach(program import export)
    kavro_add_program(kavro-${program} ${PROJECT_SOURCE_DIR}/src/interop/${program}_main.cpp
                      USES kavro::interop)
    target_include_directories(kavro-${program} SYSTEM PRIVATE ${ARGS_INCLUDE_DIR})
endforeach()

if(NOT KAVRO_BUILD_TESTS)
    return()
endif()

if(TARGET interop_tests)
    add_dependencies(interop_tests kavro-import kavro-export)
endif()

# The read-back tests open every written file with VTK's own Python reader. The interpreter:
# KAVRO_VTK_PYTHON when given, else the first "python3" (on PATH, then the system's own) that
# imports vtk. Without one the tests are still registered and fail, saying why.
set(KAVRO_VTK_PYTHON "" CACHE FILEPATH "Python 3 interpreter with VTK for the export tests")
include(${CMAKE_CURRENT_LIST_DIR}/pythonWith.cmake)
kavro_python_with(vtk_python vtk_python_tried "${KAVRO_VTK_PYTHON}" "import vtkmodules.vtkIOXML")

file(GLOB interop_python_tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/interop/vtk/test_*.py)
include(${CMAKE_CURRENT_LIST_DIR}/skippedTest.cmake)
foreach(test_file ${interop_python_tests})
    get_filename_component(test_module ${test_file} NAME_WE)
    string(REGEX REPLACE "^test_" "" test_name ${test_module})
    if(CMAKE_CROSSCOMPILING)
        kavro_add_skipped_test(interop.${test_name}
            "a cross build has no Python with VTK for its target system to start its programs")
    elseif(vtk_python)
        add_test(NAME interop.${test_name}
                 COMMAND ${vtk_python} -m unittest -v ${test_module}
                 WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests/interop/vtk)
        set_tests_properties(interop.${test_name} PROPERTIES ENVIRONMENT
            "PYTHONDONTWRITEBYTECODE=1;KAVRO_BUILD_DIR=${CMAKE_BINARY_DIR}")
    else()
        add_test(NAME interop.${test_name}
                 COMMAND ${CMAKE_COMMAND}
                         "-DREASON=no Python 3 with VTK (tried: ${vtk_python_tried}); install python3-vtk9 or set KAVRO_VTK_PYTHON"
                         -P ${CMAKE_CURRENT_LIST_DIR}/failTest.cmake)
    endif()
endforeach()
