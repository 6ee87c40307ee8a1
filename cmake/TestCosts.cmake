# The slowest test programs of the sanitizer tree, with their ctest COST: ctest
# starts the costliest first, so that the long programs do not start last and
# leave one core idle while they finish. The figures are rough seconds of one
# run on two busy cores (the tests' entries in the log of scripts/ci-time.sh);
# a program not named here costs nothing and runs after these. A sharded
# program's figure is that of each shard.
set(KV_TEST_COSTS
    korvelt_plan_writers  63
    tavrin_view_tests     59
    kvstorage_tests       34
    korvelt_tests         30
    exchange_tests        26
    filter_cycle_tests    25
    nodrel_view_tests     20
    kvcom_registry_tests  19
    orvane_tests          16
    tavrin_tests          15
    kvcom_runtime_tests   14
    reports_plan_tests    12
    doc_integration_tests 12
    jobproc_cycle_tests   12
    xlsx_reader_tests     10
    bench_scale_smoke     10
    kvhost_tests           9
    gui_tests              8
)

# The COST of test NAME from the table above (0 when not named).
function(kv_test_cost name out)
    list(FIND KV_TEST_COSTS ${name} at)
    if(at EQUAL -1)
        set(${out} 0 PARENT_SCOPE)
    else()
        math(EXPR at "${at} + 1")
        list(GET KV_TEST_COSTS ${at} cost)
        set(${out} ${cost} PARENT_SCOPE)
    endif()
endfunction()
