/*
 * Times a duration parse, a rounding call and a stream round trip of a job line. Inputs that stay
 * the same are built before each timed loop, and results go to DoNotOptimize so the calls are
 * kept.
 */
#include "DurationText.h"
#include "TestSupport.h"

#include "helpers/Numeric.h"

#include <benchmark/benchmark.h>

using namespace brask;

static void BM_ParseDurationText(benchmark::State& state)
{
    SYSTEMTIME r{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(ParseDurationText(u"  125   КДН", 3000, &r));
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_ParseDurationText);

static void BM_RoundTo(benchmark::State& state)
{
    double x = 1.23456789;
    for (auto _ : state) {
        benchmark::DoNotOptimize(osgard::RoundTo(x, 6));
        // Moves the argument a little each time, so the rounding is not repeated on one constant
        // value.
        x += 1e-9;
    }
}
BENCHMARK(BM_RoundTo);

// Saving and loading a job with state.range(0) sub-jobs.
static void BM_StreamRoundTrip(benchmark::State& state)
{
    auto line = test::NewJobLine();
    for (int64_t i = 0; i < state.range(0); ++i) {
        auto sub = test::NewJobLine();
        INSERT_SUBLINE_STRUCT iss{};
        iss.iFlags = ISS_INSERT;
        iss.pLine = sub.Get();
        line->InsertSubLine(&iss);
    }
    kv::ComPtr<IClassFactory> factory;
    kv::ClassObjectOf<CJobLine>(IID_IClassFactory, factory.PutVoid());
    DWORD cookie = 0;
    // Makes the class available to COM activation within this process while the loop runs; the
    // cookie is needed to revoke it afterwards.
    CoRegisterClassObject(CLSID_QMPlanJobLine, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    for (auto _ : state) {
        auto s = test::SaveToStream(line.Get());
        auto back = test::NewJobLine();
        benchmark::DoNotOptimize(back->Load(s.Get(), nullptr));
    }
    CoRevokeClassObject(cookie);
}
BENCHMARK(BM_StreamRoundTrip)->Arg(10)->Arg(200);
