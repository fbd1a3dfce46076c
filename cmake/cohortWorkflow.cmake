# The cohort workflow of workflows/cohort: the tests of its stages need a Python 3.10 or later,
# the run of a small demo cohort under Snakemake also Debian's snakemake and the programs
# kavro-engine, kavro-import, kavro-export and generate_case of this build. Without them the
# tests are still registered and fail, saying why.
include(${CMAKE_CURRENT_LIST_DIR}/pythonWith.cmake)
kavro_python_with(cohort_python cohort_python_tried ""
                  "import sys; assert sys.version_info >= (3, 10)")
find_program(KAVRO_SNAKEMAKE snakemake)

include(${CMAKE_CURRENT_LIST_DIR}/skippedTest.cmake)
set(cohort_tests stages workflow)
foreach(test_name ${cohort_tests})
    set(reason "")
    if(CMAKE_CROSSCOMPILING AND test_name STREQUAL "workflow")
        kavro_add_skipped_test(workflows.cohort_${test_name}
            "the workflow runs this build's programs through the host's Snakemake; a cross build's programs need the target system")
        continue()
    elseif(NOT cohort_python)
        set(reason "no Python 3.10 or later (tried: ${cohort_python_tried})")
    elseif(test_name STREQUAL "workflow" AND NOT KAVRO_SNAKEMAKE)
        set(reason "no snakemake on PATH; install Debian's snakemake or set KAVRO_SNAKEMAKE")
    endif()
    if(reason)
        add_test(NAME workflows.cohort_${test_name}
                 COMMAND ${CMAKE_COMMAND} "-DREASON=${reason}"
                         -P ${CMAKE_CURRENT_LIST_DIR}/failTest.cmake)
        continue()
    endif()
    add_test(NAME workflows.cohort_${test_name}
             COMMAND ${cohort_python} -m unittest -v test_cohort_${test_name}
             WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests/workflows)
    set(environment PYTHONDONTWRITEBYTECODE=1 KAVRO_BUILD_DIR=${CMAKE_BINARY_DIR}
                    KAVRO_SNAKEMAKE=${KAVRO_SNAKEMAKE})
    set_tests_properties(workflows.cohort_${test_name} PROPERTIES TIMEOUT 900
                         ENVIRONMENT "${environment}")
endforeach()
