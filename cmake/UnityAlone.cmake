# Sources that a unity build (-DCMAKE_UNITY_BUILD=ON, as the test script
# configures it) compiles on their own, as pairs of target and source: each
# defines file-local names that another source of its target defines too, or
# opens a namespace with `using namespace` that makes a neighbour's names
# ambiguous. Folding such duplicates into one place takes a pair off the list.
set(kv_unity_alone
    kvcom_registry_tests platform/com/tests/registrar_tests.cpp
    kvcom                platform/com/src/safearray.cpp
    kvcom                platform/com/src/text.cpp
    kvwin                platform/win/src/propsheet.cpp
    kvwin                platform/win/src/controls/tooltip.cpp
    kvgdi_tests          platform/gdi/tests/window_render_test.cpp
    kvhost_code          host/src/TypeManager.cpp
    kvhost_code          host/src/PropertyFrame.cpp
    kvhost_tests         host/tests/DataTypeTests.cpp
    kvhost_tests         host/tests/PropertyFrameTests.cpp
    kvresdata_code       host/resources/WorkingTime.cpp
    exchange_tests       planobjects/exchange/vso/tests/VsoImportTests.cpp
    doc_code             document/FormManager.cpp
    Pellix_code          estimate/pellix/VsoDocumentReader.cpp
    XmlDom_code          platform/xml/dom/DomTree.cpp
    brask_tests          jobline/tests/JobLineUndoTest.cpp
    kvworkingdays        planobjects/workingdays/WorkingTime.cpp
    filter_tests         planobjects/processors/filter/tests/FilterLineProcTest.cpp
    workingdays_tests    planobjects/workingdays/tests/WorkingTimeTest.cpp
    jobproc_cycle_tests  planobjects/processors/job/tests/cycle/JobFloatTests.cpp
)
while(kv_unity_alone)
    list(POP_FRONT kv_unity_alone target source)
    if(NOT TARGET ${target})
        message(FATAL_ERROR "cmake/UnityAlone.cmake names ${target}, which no folder defines")
    endif()
    set_source_files_properties(${CMAKE_SOURCE_DIR}/${source} TARGET_DIRECTORY ${target}
                                PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endwhile()

# Targets whose sources compile one by one: the plan pages and their tests define
# the same file-local names (the page class's alias, the dialog template and its
# styles) in each source.
foreach(target planpages planpages_tests)
    if(NOT TARGET ${target})
        message(FATAL_ERROR "cmake/UnityAlone.cmake names ${target}, which no folder defines")
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
endforeach()
