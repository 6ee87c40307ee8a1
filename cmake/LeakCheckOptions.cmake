# In a sanitized tree every program gets the leak checker's defaults
# (LeakCheckOptions.cpp, compiled once): a variable set in the environment
# still overrides them.
function(kv_leak_check_options_in dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE")
            target_link_libraries(${target} PRIVATE kv_leak_check_options)
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir ${subdirs})
        kv_leak_check_options_in(${subdir})
    endforeach()
endfunction()

if(KV_SANITIZE)
    add_library(kv_leak_check_options OBJECT ${KV_CMAKE_DIR}/LeakCheckOptions.cpp)
    # Not instrumented itself: it also goes into the few programs that are
    # built without the sanitizers, where it is simply never asked.
    target_compile_options(kv_leak_check_options PRIVATE -fno-sanitize=all)
    set_target_properties(kv_leak_check_options PROPERTIES UNITY_BUILD OFF)
    kv_leak_check_options_in(${CMAKE_SOURCE_DIR})
endif()
