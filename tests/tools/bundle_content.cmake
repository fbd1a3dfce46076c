# The bundle as it ships: makes the package with cpack from the build folder, unpacks it and
# checks what a user gets.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DCPACK=... -DOBJDUMP=... -DWINDOWS=ON|OFF
#         [-DEMULATOR=PROGRAM|ARG...] -P bundle_content.cmake
# - cpack succeeds and prints no warning;
# - the licence, THIRD-PARTY-NOTICES and every file of notices/ are there as in the source tree,
#   the notices file names each text of notices/, and each text is still the one of the package
#   it comes from, where this machine has that package;
# - every example of the source tree is there with its output folder, empty;
# - no program has a debug section (objdump -h);
# - Windows: the quick start README-windows.txt is there; the programs load no DLL but Windows'
#   own and the bundle holds none (what the notices list is all it carries); the quick start's
#   commands (its indented lines that start with core\) run as written through cmd /c in the
#   unpacked folder and leave the files it names as the results (of the engine's commands the
#   first runs; each one's options must be its example's command.txt).
cmake_minimum_required(VERSION 3.25)
foreach(variable BUILD_DIR SOURCE_DIR CPACK OBJDUMP)
    if(NOT ${variable})
        message(FATAL_ERROR "bundle_content.cmake needs -D${variable}=...")
    endif()
endforeach()

set(failures "")
function(fail)
    string(JOIN "" text ${ARGV})
    list(APPEND failures "${text}")
    set(failures "${failures}" PARENT_SCOPE)
endfunction()

set(work ${BUILD_DIR}/bundle-test)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})

# The package, made by cpack from the build's own CPack settings and install rules, into a
# folder of its own. cpack would first build the target "preinstall" (everything) of a Makefile
# build; the test takes the programs as they are built and never builds while other tests run:
# for the Ninja generator cpack builds nothing first, and it installs through the build's
# cmake_install.cmake all the same.
file(WRITE ${work}/CPackConfig.cmake
     "include(\"${BUILD_DIR}/CPackConfig.cmake\")\nset(CPACK_CMAKE_GENERATOR Ninja)\n")
execute_process(COMMAND ${CPACK} --config ${work}/CPackConfig.cmake -B ${work}/package
                WORKING_DIRECTORY ${BUILD_DIR}
                RESULT_VARIABLE status OUTPUT_VARIABLE cpack_out ERROR_VARIABLE cpack_err)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cpack failed (${status}):\n${cpack_out}\n${cpack_err}")
endif()
if("${cpack_out}${cpack_err}" MATCHES "[Ww]arning")
    fail("cpack printed a warning:\n${cpack_out}\n${cpack_err}")
endif()
file(GLOB packages ${work}/package/kavro-*.zip ${work}/package/kavro-*.tar.gz)
list(LENGTH packages package_count)
if(NOT package_count EQUAL 1)
    message(FATAL_ERROR "expected one package in ${work}/package, found: ${packages}")
endif()
file(MAKE_DIRECTORY ${work}/unpacked)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${packages}
                WORKING_DIRECTORY ${work}/unpacked RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot unpack ${packages}")
endif()
file(GLOB top ${work}/unpacked/*)
list(LENGTH top top_count)
if(NOT top_count EQUAL 1 OR NOT IS_DIRECTORY "${top}")
    message(FATAL_ERROR "the package should hold one folder, holds: ${top}")
endif()
get_filename_component(package_name ${packages} NAME)
message(STATUS "Unpacked ${package_name} into ${top}")

# Checks that the bundle's `shipped` is the source tree's `source`, byte for byte.
function(expect_same shipped source)
    if(NOT EXISTS ${top}/${shipped})
        fail("missing: ${shipped}")
    else()
        execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${top}/${shipped}
                                ${SOURCE_DIR}/${source} RESULT_VARIABLE differs)
        if(differs)
            fail("${shipped} is not the source tree's ${source}")
        endif()
    endif()
    set(failures "${failures}" PARENT_SCOPE)
endfunction()

if(WINDOWS)
    set(text .txt)
else()
    set(text "")
endif()
expect_same(LICENSE${text} LICENSE)
expect_same(THIRD-PARTY-NOTICES${text} THIRD-PARTY-NOTICES)
file(READ ${SOURCE_DIR}/THIRD-PARTY-NOTICES notices_index)
file(GLOB notice_texts RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/notices/*)
if(NOT notice_texts)
    fail("the source tree has no notices/")
endif()
foreach(notice ${notice_texts})
    expect_same(${notice} ${notice})
    string(FIND "${notices_index}" "${notice}" at)
    if(at EQUAL -1)
        fail("THIRD-PARTY-NOTICES does not name ${notice}")
    endif()
endforeach()
string(REGEX MATCHALL "notices/[A-Za-z0-9.-]+\\.txt" named "${notices_index}")
list(REMOVE_DUPLICATES named)
foreach(notice ${named})
    if(NOT EXISTS ${SOURCE_DIR}/${notice})
        fail("THIRD-PARTY-NOTICES names ${notice}, which notices/ does not hold")
    endif()
endforeach()

# Each text is still the one of the package the programs are built from, as this machine has it
# (when it has it): an update of a package that changes its statement must bring the new one.
set(notice_sources
    "LICENSE|/usr/share/common-licenses/Apache-2.0"
    "notices/eigen.txt|/usr/share/doc/libeigen3-dev/copyright"
    "notices/nlohmann-json.txt|/usr/share/doc/nlohmann-json3-dev/copyright"
    "notices/args.txt|/usr/include/args.hxx"
    "notices/three.js.txt|${SOURCE_DIR}/web/node_modules/three/LICENSE"
    "notices/gcc-runtime.txt|/usr/share/doc/gcc-mingw-w64-base/copyright"
    "notices/GPL-3.txt|/usr/share/common-licenses/GPL-3"
    "notices/mingw-w64.txt|/usr/share/doc/mingw-w64-x86-64-dev/copyright")
foreach(pair ${notice_sources})
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 notice)
    list(GET pair 1 origin)
    if(EXISTS ${origin} AND EXISTS ${SOURCE_DIR}/${notice})
        file(READ ${SOURCE_DIR}/${notice} ours)
        string(LENGTH "${ours}" length)
        # args.txt is the licence at the head of args.hxx.
        file(READ ${origin} theirs LIMIT ${length})
        file(SIZE ${origin} origin_size)
        if(NOT ours STREQUAL theirs OR (NOT notice MATCHES "args" AND NOT origin_size EQUAL length))
            fail("${notice} is no longer the text of ${origin}")
        endif()
    endif()
endforeach()

# Every example with its output folder, which holds nothing: the engine's results of the first
# run land there, and no results of a run in the source tree go along.
file(GLOB example_commands ${SOURCE_DIR}/examples/*/command.txt)
if(NOT example_commands)
    fail("the source tree has no examples/*/command.txt")
endif()
foreach(command ${example_commands})
    get_filename_component(example ${command} DIRECTORY)
    get_filename_component(example ${example} NAME)
    if(NOT IS_DIRECTORY ${top}/examples/${example}/input)
        fail("missing: examples/${example}/input/")
    endif()
    if(NOT IS_DIRECTORY ${top}/examples/${example}/output)
        fail("missing: examples/${example}/output/")
    else()
        file(GLOB left LIST_DIRECTORIES true ${top}/examples/${example}/output/*
             ${top}/examples/${example}/output/.*)
        if(left)
            fail("examples/${example}/output/ is not empty: ${left}")
        endif()
    endif()
endforeach()

# The programs: every file that starts as an executable of the platform does (ELF or MZ).
set(programs "")
file(GLOB_RECURSE files RELATIVE ${top} ${top}/*)
foreach(file ${files})
    file(READ ${top}/${file} magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46" OR magic MATCHES "^4d5a")
        list(APPEND programs ${file})
    endif()
endforeach()
if(WINDOWS)
    set(expected kavro.exe setup.exe core/kavro-engine.exe core/kavro-import.exe
                 core/kavro-export.exe)
else()
    set(expected kavro setup core/kavro-engine core/kavro-import core/kavro-export)
endif()
foreach(program ${expected})
    if(NOT program IN_LIST programs)
        fail("missing program: ${program}")
    endif()
endforeach()
# The DLLs that come with every 64-bit Windows, as far as the programs may use them.
set(windows_dlls advapi32.dll bcrypt.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll
                 shell32.dll user32.dll ws2_32.dll)
foreach(program ${programs})
    execute_process(COMMAND ${OBJDUMP} -h ${top}/${program} RESULT_VARIABLE status
                    OUTPUT_VARIABLE sections ERROR_VARIABLE objdump_err)
    if(NOT status EQUAL 0)
        fail("${OBJDUMP} -h ${program} failed: ${objdump_err}")
    elseif(sections MATCHES "[ \t](\\.z?debug[^ \t\n]*)")
        fail("${program} has debug sections (${CMAKE_MATCH_1} and others)")
    endif()
    if(WINDOWS)
        execute_process(COMMAND ${OBJDUMP} -p ${top}/${program} OUTPUT_VARIABLE headers)
        string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
        if(NOT imports)
            fail("${program}: objdump -p lists no DLL it loads")
        endif()
        foreach(import ${imports})
            string(REPLACE "DLL Name: " "" dll "${import}")
            string(STRIP "${dll}" dll)
            string(TOLOWER "${dll}" dll_lower)
            if(NOT dll_lower IN_LIST windows_dlls)
                fail("${program} loads ${dll}, which is not part of Windows")
            endif()
        endforeach()
    endif()
endforeach()
string(REPLACE ";" ", " program_list "${programs}")
message(STATUS "Programs checked: ${program_list}")

if(WINDOWS)
    file(GLOB_RECURSE dlls RELATIVE ${top} ${top}/*.dll ${top}/*.DLL)
    if(dlls)
        fail("the bundle holds DLLs that the notices do not cover: ${dlls}")
    endif()
    expect_same(README-windows.txt packaging/README-windows.txt)
endif()

# The quick start's commands, as a user types them into a command prompt in the unpacked folder.
if(WINDOWS AND EXISTS ${top}/README-windows.txt)
    string(REPLACE "|" ";" emulator "${EMULATOR}")
    if(NOT emulator AND NOT CMAKE_HOST_WIN32)
        fail("no emulator to run the quick start's commands with (configure with the "
             "MinGW-w64 toolchain file, which names Wine)")
    endif()
    # Its lines as a list (a ';' in the text would split a line).
    file(READ ${top}/README-windows.txt readme)
    string(REPLACE ";" "," readme "${readme}")
    string(REPLACE "\n" ";" readme "${readme}")
    set(commands "")
    foreach(line IN LISTS readme)
        if(line MATCHES "^    (core\\\\.*)$")
            list(APPEND commands "${CMAKE_MATCH_1}")
        endif()
    endforeach()
    if(NOT commands)
        fail("README-windows.txt holds no command line starting with core\\")
    endif()
    # An engine command's options are its example's command.txt; the first one runs, with the
    # others: the export of its results and the import's help (the import needs an export of the
    # user's own).
    set(engine_runs 0)
    foreach(command IN LISTS commands)
        if(command MATCHES "^core\\\\kavro-engine\\.exe --root examples\\\\([a-z-]+) (.*)$")
            set(example ${CMAKE_MATCH_1})
            set(options "${CMAKE_MATCH_2}")
            if(EXISTS ${SOURCE_DIR}/examples/${example}/command.txt)
                file(STRINGS ${SOURCE_DIR}/examples/${example}/command.txt example_options)
                string(REPLACE ";" " " example_options "${example_options}")
                if(NOT options STREQUAL example_options)
                    fail("README-windows.txt runs examples\\${example} with '${options}', its "
                         "command.txt says '${example_options}'")
                endif()
            else()
                fail("README-windows.txt runs examples\\${example}, which has no command.txt")
            endif()
            math(EXPR engine_runs "${engine_runs} + 1")
            if(engine_runs GREATER 1)
                continue()
            endif()
        endif()
        if(command MATCHES "PATH\\\\TO")
            string(REGEX REPLACE " --.*" " --help" command "${command}")
        endif()
        if(emulator OR CMAKE_HOST_WIN32)
            message(STATUS "cmd /c \"${command}\"")
            execute_process(COMMAND ${emulator} cmd /c "${command}" WORKING_DIRECTORY ${top}
                            RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
            if(NOT status EQUAL 0)
                fail("the quick start's command failed (${status}): ${command}\n${out}\n${err}")
            endif()
        endif()
    endforeach()
    if(emulator OR CMAKE_HOST_WIN32)
        # The files the quick start names as the results: report.html where it says so, and
        # those listed under "The results are in FOLDER:".
        string(REGEX MATCHALL "examples\\\\[a-z-]+\\\\output\\\\[A-Za-z0-9_]+\\.[a-z]+"
               results "${readme}")
        set(folder "")
        foreach(line IN LISTS readme)
            if(line MATCHES "^The results are in (examples\\\\[a-z-]+\\\\output)\\\\:$")
                set(folder "${CMAKE_MATCH_1}")
            elseif(folder AND line MATCHES "^  ([A-Za-z0-9_]+\\.[a-z]+) ")
                list(APPEND results "${folder}\\${CMAKE_MATCH_1}")
            elseif(folder AND line MATCHES "^[^ ]")
                set(folder "")
            endif()
        endforeach()
        list(REMOVE_DUPLICATES results)
        foreach(result ${results})
            string(REPLACE "\\" "/" result_path "${result}")
            if(NOT EXISTS ${top}/${result_path})
                fail("after the quick start's commands there is no ${result}")
            endif()
        endforeach()
        string(REPLACE ";" ", " result_list "${results}")
        message(STATUS "The quick start's results are there: ${result_list}")
    endif()
endif()

if(failures)
    list(LENGTH failures count)
    string(REPLACE ";" "\n  " text "${failures}")
    message(FATAL_ERROR "${package_name}: ${count} problem(s):\n  ${text}")
endif()
message(STATUS "${package_name}: the bundle is complete")
