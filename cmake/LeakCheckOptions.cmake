# In a sanitized tree every program gets the leak checker's defaults
# (LeakCheckOptions.cpp): a variable set in the environment still overrides them.
function(kv_leak_check_options_in dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE")
            target_sources(${target} PRIVATE ${KV_CMAKE_DIR}/LeakCheckOptions.cpp)
            set_source_files_properties(${KV_CMAKE_DIR}/LeakCheckOptions.cpp TARGET_DIRECTORY ${target}
                                        PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir ${subdirs})
        kv_leak_check_options_in(${subdir})
    endforeach()
endfunction()

if(KV_SANITIZE)
    kv_leak_check_options_in(${CMAKE_SOURCE_DIR})
endif()
