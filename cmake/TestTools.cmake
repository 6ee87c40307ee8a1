# The programs and Python modules that tests read our files with (readers we
# did not write). A folder whose tests need one includes this file and names
# it; a missing one fails the configure step, so that no test passes by
# skipping itself on a machine without the tool. scripts/setup.sh installs
# them all.
include_guard(GLOBAL)

function(kv_require_test_program path package)
    if(NOT EXISTS ${path})
        message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}: the tests read their output with ${path}: "
                            "install ${package} (scripts/setup.sh)")
    endif()
endfunction()

function(kv_require_python_module module package)
    execute_process(COMMAND /usr/bin/python3 -c "import ${module}" RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
    if(failed)
        message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}: the tests need the Python module ${module} of "
                            "/usr/bin/python3: install ${package} (scripts/setup.sh)")
    endif()
endfunction()
