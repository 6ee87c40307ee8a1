// Activation costs with the registry unchanged between calls: a registry of
// a few hundred classes in a file of the benchmark's own, the test component
// registered into it, then objects created and its ProgID resolved over and
// over, beside a plain read of the same InprocServer32 value.
#include "TestThing.h"

#include <kvcom/module.h>
#include <kvcom/ptr.h>
#include <kvcom/registry.h>
#include <kvcom/text.h>

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// main points the registry at a file in a temporary directory, has the test component register
// itself there, adds 300 filler classes and then runs the benchmarks, which rely on that order.
// Each benchmark repeats one lookup of the test class and stops with an error at the first
// failure. The directory is removed whether or not the setup worked, and the exit status is 0 only
// when the benchmarks were started.
void BM_CoCreateInstance(benchmark::State& state)
{
    for (auto _ : state) {
        // Declared inside the loop, so each iteration also pays for releasing the object.
        kv::ComPtr<IUnknown> p;
        if (CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IUnknown::iid, p.PutVoid()) != S_OK) {
            state.SkipWithError("the test class cannot be created");
            break;
        }
        benchmark::DoNotOptimize(p.Get());
    }
}

void BM_CLSIDFromProgID(benchmark::State& state)
{
    for (auto _ : state) {
        CLSID clsid;
        if (CLSIDFromProgID(u"KvTest.Thing", &clsid) != S_OK) {
            state.SkipWithError("the ProgID does not resolve");
            break;
        }
        benchmark::DoNotOptimize(clsid);
    }
}

void BM_RegReadString(benchmark::State& state)
{
    // Built once before the loop, so that formatting the GUID is not part of the timed read.
    const std::u16string key = u"CLSID\\" + kv::GuidToString(CLSID_TestThing) + u"\\InprocServer32";
    for (auto _ : state) {
        std::u16string path;
        if (!kv::RegReadString(HKEY_CLASSES_ROOT, key, u"", path)) {
            state.SkipWithError("the class is not registered");
            break;
        }
        benchmark::DoNotOptimize(path.data());
    }
}

BENCHMARK(BM_CoCreateInstance);
BENCHMARK(BM_CLSIDFromProgID);
BENCHMARK(BM_RegReadString);

// Other classes around the one created, as in a registry holding the whole system.
bool FillRegistry(int classes)
{
    kv::RegistryBatch batch;
    for (int i = 0; i < classes; ++i) {
        char clsid[64];
        // The index becomes the last twelve hex digits, so each class gets its own id: 299 ends in
        // 00000000012B.
        std::snprintf(clsid, sizeof clsid, "{7E3A0C11-52D4-4B8E-9C61-%012X}", unsigned(i));
        const std::u16string key = u"CLSID\\" + kv::FromUtf8(clsid);
        const std::u16string progId = u"KvBench.Class" + kv::FromUtf8(std::to_string(i));
        // No benchmark creates these classes, so the library path need not exist. A failed write
        // returns before Commit.
        if (!kv::RegWriteString(HKEY_CLASSES_ROOT, key + u"\\InprocServer32", u"", u"/nowhere/lib.so") ||
            !kv::RegWriteString(HKEY_CLASSES_ROOT, key + u"\\ProgID", u"", progId + u".1") ||
            !kv::RegWriteString(HKEY_CLASSES_ROOT, progId + u".1\\CLSID", u"", kv::FromUtf8(clsid)))
            return false;
    }
    return batch.Commit() == S_OK;
}

}  // namespace

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("kvbench-com-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // This has to come before registerServer, or the component would be registered somewhere other
    // than the temporary file.
    kv::RegistrySetFile((dir / "registry.txt").string());
    int status = 1;
    void* component = dlopen(KV_TEST_COMPONENT, RTLD_NOW | RTLD_LOCAL);
    // A failed dlopen skips dlsym, so the one null test below covers both a missing library and a
    // missing export.
    auto registerServer = component ? reinterpret_cast<HRESULT (*)()>(dlsym(component, "DllRegisterServer")) : nullptr;
    if (!registerServer || registerServer() != S_OK || !FillRegistry(300)) {
        std::fprintf(stderr, "cannot register %s in %s\n", KV_TEST_COMPONENT, kv::RegistryFile().c_str());
    } else {
        benchmark::Initialize(&argc, argv);
        if (!benchmark::ReportUnrecognizedArguments(argc, argv)) {
            benchmark::RunSpecifiedBenchmarks();
            status = 0;
        }
        benchmark::Shutdown();
    }
    // With an error code, remove_all reports a failure without throwing, and the status already
    // decided is kept.
    std::error_code ec;
    fs::remove_all(dir, ec);
    return status;
}
