# Build helpers shared by every library of the tree.
#
#   kv_platform_library(NAME kvcom SOURCES ... [LIBS ...])
#       A platform shared library; its include/ folder is public.
#   kv_component(NAME math SOURCES ... MODULE_SOURCES ... [LIBS ...])
#       A component library: <NAME>_code (static, for unit tests) holds SOURCES;
#       the module <NAME> (.so) adds MODULE_SOURCES (the class table and the
#       entry points), exports only the five entry points and is registered
#       into the build tree's registry after linking.
#   kv_test(NAME t SOURCES ... [LIBS ...] [REGISTRY] [SHARDS n] [ENV VAR=value ...])
#       A GoogleTest program run by ctest; REGISTRY points it at the build
#       tree's registry so it can create registered components. Under the
#       sanitizers the program's own sources are compiled without optimising.
#       SHARDS runs a long program as n ctest entries t_1..t_n, each a share
#       of its cases (GoogleTest's sharding), so that they run in parallel.
#       A program named in cmake/TestCosts.cmake gets its ctest COST there.
#   kv_fuzz(NAME f SOURCES ... [LIBS ...])
#       A libFuzzer program of the fuzz tree (-DKV_FUZZERS=ON, clang); the
#       target `fuzzers` builds them all. A fuzz folder is read by every
#       tree and returns at once unless KV_FUZZERS is on.

set(KV_BUILD_REGISTRY ${CMAKE_BINARY_DIR}/registry.txt CACHE INTERNAL "")
set(KV_EXPORTS_MAP ${CMAKE_CURRENT_LIST_DIR}/component-exports.map CACHE INTERNAL "")

if(KV_FUZZERS)
    # The fuzz tree: every library carries libFuzzer's coverage counters, so
    # the fuzzer sees the paths it takes in the code it loads.
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "KV_FUZZERS needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
    endif()
    if(NOT KV_SANITIZE)
        message(FATAL_ERROR "KV_FUZZERS needs KV_SANITIZE=ON: the fuzzers run under the sanitizers")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
    add_custom_target(fuzzers)
endif()

# lld links the sanitizer builds' test programs and modules in about half the
# CPU time of the default linker. The CI tree turns it on; a missing lld then
# fails the configure step instead of falling back to the slow linker.
option(KV_LLD "Link with LLVM's lld" OFF)
if(KV_LLD)
    find_program(KV_LLD_PROGRAM ld.lld)
    if(NOT KV_LLD_PROGRAM)
        message(FATAL_ERROR "KV_LLD needs ld.lld: install lld (scripts/setup.sh)")
    endif()
    add_link_options(-fuse-ld=lld)
endif()

if(KV_SANITIZE)
    # vptr checks compare type information across modules, which hidden
    # visibility duplicates on purpose: leave that one check out.
    add_compile_options(-fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined -fno-sanitize=vptr)
    # clang 14's AddressSanitizer runtime leaves stack-use-after-return
    # detection off (detect_stack_use_after_return is false unless ASAN_OPTIONS
    # turns it on), yet the compiler prepares every function with stack objects
    # for it: leaving that preparation out checks exactly the same and takes
    # 15-18% off the compile time of a library unit at -O1. From clang 15 on the
    # runtime checks it by default, and the preparation stays.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 15)
        add_compile_options(-fsanitize-address-use-after-return=never)
    endif()
    # Each memory access calls the runtime's check instead of carrying it
    # inline: the same checks, less code for the optimiser to work on.
    add_compile_options("SHELL:-mllvm -asan-instrumentation-with-call-threshold=0")
endif()
add_compile_options(-Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
# In the sanitized tree each library and program is one unity unit (a batch
# size of 0), rather than eight sources to a unit: at -O1 under the sanitizers
# a unit spends most of its time optimising and generating code, and every
# inline function and template that two units of a library both use is
# optimised and generated in each. Test programs go the same way there (at -O0
# a test unit's time is mostly parsing the headers under test, which every
# further unit parses again); elsewhere they go sixteen to a unit.
if(KV_SANITIZE AND CMAKE_UNITY_BUILD AND NOT DEFINED CMAKE_UNITY_BUILD_BATCH_SIZE)
    set(CMAKE_UNITY_BUILD_BATCH_SIZE 0)
endif()
if(KV_SANITIZE)
    set(KV_TEST_UNITY_BATCH 0)
else()
    set(KV_TEST_UNITY_BATCH 16)
endif()
# Classes that mark only some of their overriding members `override` draw one
# clang warning per other member; g++ is silent and the code means the same.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-inconsistent-missing-override>)
endif()
# A unity source includes the real sources, so g++ takes test fixtures in their
# anonymous namespaces for types of a header and warns about each test on them.
if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
endif()

# The program (executable) targets that `dir` and the folders below it define.
function(kv_programs_in dir out)
    set(programs)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE")
            list(APPEND programs ${target})
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir ${subdirs})
        kv_programs_in(${subdir} below)
        list(APPEND programs ${below})
    endforeach()
    set(${out} ${programs} PARENT_SCOPE)
endfunction()

function(kv_platform_library)
    cmake_parse_arguments(A "" "NAME" "SOURCES;LIBS" ${ARGN})
    add_library(${A_NAME} SHARED ${A_SOURCES})
    target_include_directories(${A_NAME} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${A_NAME} PUBLIC ${A_LIBS})
    set_target_properties(${A_NAME} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
endfunction()

function(kv_component)
    cmake_parse_arguments(A "NOREGISTER" "NAME" "SOURCES;MODULE_SOURCES;LIBS" ${ARGN})
    if(A_SOURCES)
        add_library(${A_NAME}_code STATIC ${A_SOURCES})
    else()
        add_library(${A_NAME}_code INTERFACE)
    endif()
    if(A_SOURCES)
        target_include_directories(${A_NAME}_code PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
        target_link_libraries(${A_NAME}_code PUBLIC kvcom kvidl ${A_LIBS})
    else()
        target_include_directories(${A_NAME}_code INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
        target_link_libraries(${A_NAME}_code INTERFACE kvcom kvidl ${A_LIBS})
    endif()
    add_library(${A_NAME} MODULE ${A_MODULE_SOURCES})
    target_link_libraries(${A_NAME} PRIVATE ${A_NAME}_code)
    target_link_options(${A_NAME} PRIVATE -Wl,--version-script=${KV_EXPORTS_MAP})
    set_target_properties(${A_NAME} PROPERTIES PREFIX "" SUFFIX ".so"
                          LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/components
                          LINK_DEPENDS ${KV_EXPORTS_MAP})
    if(NOT A_NOREGISTER)
        add_custom_command(TARGET ${A_NAME} POST_BUILD
            COMMAND ${CMAKE_COMMAND} -E env KORVELT_REGISTRY=${KV_BUILD_REGISTRY}
                    $<TARGET_FILE:kvregsvr> $<TARGET_FILE:${A_NAME}>
            VERBATIM)
        add_dependencies(${A_NAME} kvregsvr)
    endif()
    set_property(GLOBAL APPEND PROPERTY KV_COMPONENTS ${A_NAME})
endfunction()

# The compile options every test program shares (kv_test and the owner of
# the tests' precompiled header).
function(kv_test_compile_options target)
    if(KV_SANITIZE)
        # Under the sanitizers most of a test source's compile time goes to
        # optimising its expanded assertions, code that runs once per case.
        target_compile_options(${target} PRIVATE -O0)
    endif()
    if(KV_FUZZERS)
        # No fuzz target links a test program's own code: its coverage
        # counters would only cost compile and run time.
        target_compile_options(${target} PRIVATE -fno-sanitize=fuzzer-no-link)
    endif()
endfunction()

# One precompiled header for every test program: GoogleTest, GoogleMock and
# the standard library are parsed once instead of once per test source. The
# CI tree turns it on; it stays off by default because a compiler cache does
# not take precompiled headers without extra settings. The header is built
# by a program of its own (kv_test_pch) with exactly the tests' options, and
# every test program reuses it; a test source must therefore not depend on
# defining a macro before its first standard or GoogleTest include.
option(KV_TEST_PCH "Compile the test programs against one precompiled header" OFF)
set(KV_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "")
include(${CMAKE_CURRENT_LIST_DIR}/TestCosts.cmake)

function(kv_test_pch_owner)
    if(TARGET kv_test_pch)
        return()
    endif()
    add_executable(kv_test_pch ${KV_CMAKE_DIR}/TestPch.cpp)
    target_link_libraries(kv_test_pch PRIVATE GTest::gtest GTest::gmock)
    kv_test_compile_options(kv_test_pch)
    target_precompile_headers(kv_test_pch PRIVATE
        <gtest/gtest.h> <gmock/gmock.h>
        <algorithm> <cstdint> <cstring> <filesystem> <fstream> <functional>
        <map> <memory> <set> <sstream> <string> <vector>)
    set_target_properties(kv_test_pch PROPERTIES UNITY_BUILD OFF
                          RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endfunction()

# One precompiled header of the standard library for the libraries and the
# programs that are not tests (-DKV_CODE_PCH=ON, the CI tree), built once for
# the libraries (position-independent code) by `kv_code_pch` and once for the
# programs (position-independent executables: benchmarks, fuzz targets) by
# `kv_code_pch_program`, each with its kind's own options. A target takes it
# when it is compiled exactly as its owner is (the folder's options, no
# compile definitions of its own but a library's export symbol and the tree's
# own KV_ macros, which no standard header reads): clang refuses a header built
# under other options, and a definition that the standard headers would see
# must not be missed. A program compiled with the test programs' options (the
# benchmarks of a sanitized tree) takes the tests' header instead. Like the
# tests' header it stays off by default, for the compiler cache's sake.
option(KV_CODE_PCH "Compile libraries and programs against one precompiled header of the standard library" OFF)

function(kv_code_pch_owners)
    add_library(kv_code_pch STATIC ${KV_CMAKE_DIR}/CodePch.cpp)
    add_executable(kv_code_pch_program ${KV_CMAKE_DIR}/CodePch.cpp)
    foreach(owner kv_code_pch kv_code_pch_program)
        target_precompile_headers(${owner} PRIVATE
            <algorithm> <array> <atomic> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring>
            <functional> <iterator> <map> <memory> <mutex> <new> <optional> <set> <span> <string>
            <string_view> <unordered_map> <unordered_set> <utility> <vector>)
        set_target_properties(${owner} PROPERTIES UNITY_BUILD OFF)
    endforeach()
endfunction()

# Called once the whole tree is read: every library and program compiled as
# the owner of its kind reuses that owner's header.
function(kv_use_code_pch)
    if(NOT KV_CODE_PCH)
        return()
    endif()
    kv_code_pch_owners()
    get_target_property(owner_options kv_code_pch COMPILE_OPTIONS)
    get_target_property(program_options kv_code_pch_program COMPILE_OPTIONS)
    set(test_options)
    if(TARGET kv_test_pch)
        get_target_property(test_options kv_test_pch COMPILE_OPTIONS)
    endif()
    set(todo ${CMAKE_SOURCE_DIR})
    while(todo)
        list(POP_FRONT todo dir)
        get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
        list(APPEND todo ${subdirs})
        get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target ${targets})
            get_target_property(type ${target} TYPE)
            if(target MATCHES "^kv_(code|test)_pch")
                continue()
            elseif(type MATCHES "^(STATIC|SHARED|MODULE)_LIBRARY$")
                set(owner kv_code_pch)
                set(expected "${owner_options}")
            elseif(type STREQUAL "EXECUTABLE")
                set(owner kv_code_pch_program)
                set(expected "${program_options}")
            else()
                continue()
            endif()
            get_target_property(options ${target} COMPILE_OPTIONS)
            get_target_property(definitions ${target} COMPILE_DEFINITIONS)
            get_target_property(headers ${target} PRECOMPILE_HEADERS_REUSE_FROM)
            get_target_property(sources ${target} SOURCES)
            list(FILTER sources INCLUDE REGEX "\\.cpp$")
            if(definitions)
                list(FILTER definitions EXCLUDE REGEX "^KV_[A-Z0-9_]+(=.*)?$")
            endif()
            if(type STREQUAL "EXECUTABLE" AND test_options AND "${options}" STREQUAL "${test_options}")
                set(owner kv_test_pch)
            elseif(NOT "${options}" STREQUAL "${expected}")
                continue()
            endif()
            if(definitions OR headers OR NOT sources)
                continue()
            endif()
            target_precompile_headers(${target} REUSE_FROM ${owner})
        endforeach()
    endwhile()
endfunction()

function(kv_test)
    cmake_parse_arguments(A "REGISTRY" "NAME;SHARDS" "SOURCES;LIBS;DEPENDS;ENV" ${ARGN})
    if(NOT A_SOURCES)
        message(FATAL_ERROR "test ${A_NAME} has no sources")
    endif()
    add_executable(${A_NAME} ${A_SOURCES})
    target_link_libraries(${A_NAME} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock ${A_LIBS})
    # The libraries a test program tests keep the build type's optimisation.
    kv_test_compile_options(${A_NAME})
    if(KV_TEST_PCH)
        kv_test_pch_owner()
        target_precompile_headers(${A_NAME} REUSE_FROM kv_test_pch)
    endif()
    # In a unity build a test program's sources go sixteen to a unit rather
    # than eight (all in one in the sanitized tree, KV_TEST_UNITY_BATCH): at
    # -O0 most of a test unit's time is parsing the headers under test, which
    # a second unit of the same program parses again.
    set_target_properties(${A_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
                          UNITY_BUILD_BATCH_SIZE ${KV_TEST_UNITY_BATCH})
    set(env "KV_TEST_DATA=${CMAKE_SOURCE_DIR}/../shared/testdata;KV_SOURCE_DIR=${CMAKE_SOURCE_DIR};KV_BINARY_DIR=${CMAKE_BINARY_DIR}")
    if(A_REGISTRY)
        list(APPEND env "KORVELT_REGISTRY=${KV_BUILD_REGISTRY}")
    endif()
    list(APPEND env ${A_ENV})
    kv_test_cost(${A_NAME} cost)
    if(A_SHARDS)
        foreach(shard RANGE 1 ${A_SHARDS})
            math(EXPR index "${shard} - 1")
            add_test(NAME ${A_NAME}_${shard} COMMAND ${A_NAME})
            set_tests_properties(${A_NAME}_${shard} PROPERTIES TIMEOUT 600 COST ${cost} ENVIRONMENT
                "${env};GTEST_TOTAL_SHARDS=${A_SHARDS};GTEST_SHARD_INDEX=${index}")
        endforeach()
    else()
        add_test(NAME ${A_NAME} COMMAND ${A_NAME})
        set_tests_properties(${A_NAME} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600 COST ${cost})
    endif()
    if(A_DEPENDS)
        add_dependencies(${A_NAME} ${A_DEPENDS})
    endif()
endfunction()

function(kv_fuzz)
    cmake_parse_arguments(A "" "NAME" "SOURCES;LIBS" ${ARGN})
    if(NOT KV_FUZZERS)
        message(FATAL_ERROR "fuzz target ${A_NAME} outside the fuzz tree: its folder should return unless KV_FUZZERS")
    endif()
    add_executable(${A_NAME} ${A_SOURCES})
    target_link_options(${A_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${A_NAME} PRIVATE ${A_LIBS})
    set_target_properties(${A_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    add_dependencies(fuzzers ${A_NAME})
endfunction()

# A folder that an option leaves out says so here; its subfolders are left
# out with it.
function(kv_leave_out_folder reason)
    message(STATUS "${CMAKE_CURRENT_SOURCE_DIR}: left out (${reason})")
    set_property(GLOBAL APPEND PROPERTY KV_FOLDERS_LEFT_OUT ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# Every folder of the source tree that has a CMakeLists.txt must have been
# read (or lie in a folder left out by an option): a folder that nobody adds
# fails the configure step instead of dropping its code and tests silently.
function(kv_check_every_folder_read)
    set(read)
    set(todo ${CMAKE_SOURCE_DIR})
    while(todo)
        list(POP_FRONT todo dir)
        list(APPEND read ${dir})
        get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
        list(APPEND todo ${subdirs})
    endwhile()
    get_property(left_out GLOBAL PROPERTY KV_FOLDERS_LEFT_OUT)
    file(GLOB_RECURSE lists RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/*/CMakeLists.txt)
    set(unread)
    foreach(list ${lists})
        get_filename_component(rel ${list} DIRECTORY)
        # Build trees and hidden folders are not sources.
        if(rel MATCHES "^(build|\\.)" OR rel MATCHES "/\\.")
            continue()
        endif()
        set(dir ${CMAKE_SOURCE_DIR}/${rel})
        if(dir IN_LIST read)
            continue()
        endif()
        set(covered FALSE)
        foreach(out ${left_out})
            string(FIND "${dir}/" "${out}/" at)
            if(at EQUAL 0)
                set(covered TRUE)
            endif()
        endforeach()
        if(NOT covered)
            list(APPEND unread ${rel})
        endif()
    endforeach()
    if(unread)
        list(JOIN unread ", " unread)
        message(FATAL_ERROR "folders with a CMakeLists.txt that no CMakeLists.txt adds: ${unread}")
    endif()
endfunction()

# The include graph points down: no library includes a header of a library
# above it, and no component another component's headers beyond the shared
# libraries cmake/include_graph.py names. A test rather than a configure
# step, so that an include written after the configure step is caught too;
# it reads the sources only (about a second).
function(kv_check_include_graph)
    add_test(NAME include_graph COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/cmake/include_graph.py ${CMAKE_SOURCE_DIR})
    set_tests_properties(include_graph PROPERTIES TIMEOUT 60)
endfunction()

# Components meet only through idl/ and class IDs: no component's libraries
# link another component's code library or module, directly or through a
# library between them. The one listed exception is the job line, which
# shares the generic line's code (the line library's stream and undo helpers,
# identity base and sub-line collection).
set(KV_COMPONENT_LINK_EXCEPTIONS "Brask_code>Ostrel_code" CACHE INTERNAL "")

function(kv_check_component_links)
    get_property(components GLOBAL PROPERTY KV_COMPONENTS)
    set(component_libraries)
    foreach(component ${components})
        list(APPEND component_libraries ${component} ${component}_code)
    endforeach()
    set(faults)
    foreach(component ${components})
        set(own ${component} ${component}_code)
        set(seen)
        set(todo ${own})
        while(todo)
            list(POP_FRONT todo target)
            if(target IN_LIST seen OR NOT TARGET ${target})
                continue()
            endif()
            list(APPEND seen ${target})
            get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
            get_target_property(type ${target} TYPE)
            if(NOT type STREQUAL "INTERFACE_LIBRARY")
                get_target_property(private_links ${target} LINK_LIBRARIES)
                list(APPEND links ${private_links})
            endif()
            foreach(link ${links})
                # A static library's private links arrive as $<LINK_ONLY:name>.
                string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
                if(link IN_LIST own OR NOT TARGET ${link})
                    continue()
                endif()
                if(NOT link IN_LIST component_libraries)
                    list(APPEND todo ${link})
                elseif(NOT "${target}>${link}" IN_LIST KV_COMPONENT_LINK_EXCEPTIONS)
                    list(APPEND faults "${target} -> ${link}")
                endif()
            endforeach()
        endwhile()
    endforeach()
    if(faults)
        list(REMOVE_DUPLICATES faults)
        list(JOIN faults ", " faults)
        message(FATAL_ERROR "components link another component's code library: ${faults} "
                            "(components meet through idl/ and class IDs; shared code goes to a library of its own)")
    endif()
endfunction()
