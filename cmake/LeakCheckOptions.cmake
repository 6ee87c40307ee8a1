# In a sanitized tree every program gets the leak checker's defaults
# (LeakCheckOptions.cpp, compiled once): a variable set in the environment
# still overrides them.
if(KV_SANITIZE)
    add_library(kv_leak_check_options OBJECT ${KV_CMAKE_DIR}/LeakCheckOptions.cpp)
    # Not instrumented itself: it also goes into the few programs that are
    # built without the sanitizers, where it is simply never asked.
    target_compile_options(kv_leak_check_options PRIVATE -fno-sanitize=all)
    set_target_properties(kv_leak_check_options PROPERTIES UNITY_BUILD OFF)
    kv_programs_in(${CMAKE_SOURCE_DIR} programs)
    foreach(program ${programs})
        target_link_libraries(${program} PRIVATE kv_leak_check_options)
    endforeach()
endif()
