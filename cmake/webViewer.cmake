# The browser viewer of kavro-export --html. web/build.mjs bundles the page's script
# (web/src/) with three.js from web/node_modules (installed by `npm ci` in web/, which
# tools/setup-deps.sh runs) into one file, and embedText.cmake makes it the text that
# viewerScript() of kavro::interop returns, so that kavro-export writes it into every report.
# Without Node.js or web/node_modules the function returns an empty text, and kavro-export --html
# stops saying what to install.
find_program(KAVRO_NODE NAMES node nodejs)
set(web_folder ${PROJECT_SOURCE_DIR}/web)
set(viewer_source ${CMAKE_BINARY_DIR}/generated/viewerScript.cpp)
if(KAVRO_NODE AND EXISTS ${web_folder}/node_modules/three/package.json
   AND EXISTS ${web_folder}/node_modules/esbuild/package.json)
    set(KAVRO_VIEWER ON)
    set(viewer_bundle ${CMAKE_BINARY_DIR}/generated/viewer.js)
    file(GLOB viewer_inputs CONFIGURE_DEPENDS ${web_folder}/src/*)
    add_custom_command(OUTPUT ${viewer_bundle}
                       COMMAND ${KAVRO_NODE} ${web_folder}/build.mjs ${viewer_bundle}
                       DEPENDS ${viewer_inputs} ${web_folder}/build.mjs
                               ${web_folder}/package-lock.json
                       WORKING_DIRECTORY ${web_folder}
                       COMMENT "Bundling the browser viewer with three.js")
    add_custom_command(OUTPUT ${viewer_source}
                       COMMAND ${CMAKE_COMMAND} -DINPUT=${viewer_bundle} -DOUTPUT=${viewer_source}
                               -P ${CMAKE_CURRENT_LIST_DIR}/embedText.cmake
                       DEPENDS ${viewer_bundle} ${CMAKE_CURRENT_LIST_DIR}/embedText.cmake)
else()
    set(KAVRO_VIEWER OFF)
    message(WARNING "kavro-export --html is built without its viewer: it needs Node.js and "
                    "web/node_modules (run tools/setup-deps.sh, or `npm ci` in web/)")
    file(CONFIGURE OUTPUT ${viewer_source} CONTENT
         "// No viewer in this build (no Node.js or web/node_modules).\n#include \"interop/htmlReport.h\"\n\nstd::string_view viewerScript() { return {}; }\n")
endif()
target_sources(kavro_interop PRIVATE ${viewer_source})

if(NOT KAVRO_BUILD_TESTS OR KAVRO_FUZZ)
    return()
endif()
# The browser test opens reports in headless Chromium (KAVRO_CHROMIUM, default Debian's
# /usr/bin/chromium) through playwright-core of web/node_modules. Without what it needs it is still
# registered and fails, saying why.
set(KAVRO_CHROMIUM "/usr/bin/chromium" CACHE FILEPATH "Chromium for the browser test")
include(${CMAKE_CURRENT_LIST_DIR}/pythonWith.cmake)
kavro_python_with(viewer_python viewer_python_tried "" "import sys")
set(viewer_missing "")
if(NOT KAVRO_VIEWER)
    set(viewer_missing "the viewer is not built (no Node.js or web/node_modules; run tools/setup-deps.sh)")
elseif(NOT EXISTS ${web_folder}/node_modules/playwright-core/package.json)
    set(viewer_missing "no playwright-core in web/node_modules (run `npm ci` in web/)")
elseif(NOT EXISTS ${KAVRO_CHROMIUM})
    set(viewer_missing "no Chromium at ${KAVRO_CHROMIUM} (install the package chromium or set KAVRO_CHROMIUM)")
elseif(NOT viewer_python)
    set(viewer_missing "no Python 3 for the imported case (tried: ${viewer_python_tried})")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/skippedTest.cmake)
if(CMAKE_CROSSCOMPILING)
    kavro_add_skipped_test(viewer.browser
        "the browser test imports and runs a case with this build's programs on the host; a cross build's programs need the target system")
elseif(viewer_missing)
    add_test(NAME viewer.browser
             COMMAND ${CMAKE_COMMAND} "-DREASON=${viewer_missing}"
                     -P ${CMAKE_CURRENT_LIST_DIR}/failTest.cmake)
else()
    add_test(NAME viewer.browser
             COMMAND ${KAVRO_NODE} --test ${web_folder}/test/report.test.mjs
             WORKING_DIRECTORY ${web_folder})
    set_tests_properties(viewer.browser PROPERTIES TIMEOUT 300 ENVIRONMENT
        "KAVRO_BUILD_DIR=${CMAKE_BINARY_DIR};KAVRO_PYTHON=${viewer_python};KAVRO_CHROMIUM=${KAVRO_CHROMIUM}")
endif()
