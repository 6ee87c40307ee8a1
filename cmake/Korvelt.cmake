# Build helpers shared by every library of the tree.
#
#   kv_platform_library(NAME kvcom SOURCES ... [LIBS ...])
#       A platform shared library; its include/ folder is public.
#   kv_component(NAME math SOURCES ... MODULE_SOURCES ... [LIBS ...])
#       A component library: <NAME>_code (static, for unit tests) holds SOURCES;
#       the module <NAME> (.so) adds MODULE_SOURCES (the class table and the
#       entry points), exports only the five entry points and is registered
#       into the build tree's registry after linking.
#   kv_test(NAME t SOURCES ... [LIBS ...] [REGISTRY])
#       A GoogleTest program run by ctest; REGISTRY points it at the build
#       tree's registry so it can create registered components.

set(KV_BUILD_REGISTRY ${CMAKE_BINARY_DIR}/registry.txt CACHE INTERNAL "")
set(KV_EXPORTS_MAP ${CMAKE_CURRENT_LIST_DIR}/component-exports.map CACHE INTERNAL "")

if(KV_SANITIZE)
    # vptr checks compare type information across modules, which hidden
    # visibility duplicates on purpose: leave that one check out.
    add_compile_options(-fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined -fno-sanitize=vptr)
endif()
add_compile_options(-Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)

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

function(kv_test)
    cmake_parse_arguments(A "REGISTRY" "NAME" "SOURCES;LIBS;DEPENDS" ${ARGN})
    if(NOT A_SOURCES)
        # A test folder whose files are still being written.
        message(STATUS "test ${A_NAME} has no sources yet: left out")
        return()
    endif()
    add_executable(${A_NAME} ${A_SOURCES})
    target_link_libraries(${A_NAME} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock ${A_LIBS})
    set_target_properties(${A_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_test(NAME ${A_NAME} COMMAND ${A_NAME})
    set(env "KV_TEST_DATA=${CMAKE_SOURCE_DIR}/../shared/testdata;KV_SOURCE_DIR=${CMAKE_SOURCE_DIR};KV_BINARY_DIR=${CMAKE_BINARY_DIR}")
    if(A_REGISTRY)
        list(APPEND env "KORVELT_REGISTRY=${KV_BUILD_REGISTRY}")
    endif()
    set_tests_properties(${A_NAME} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
    if(A_DEPENDS)
        add_dependencies(${A_NAME} ${A_DEPENDS})
    endif()
endfunction()
