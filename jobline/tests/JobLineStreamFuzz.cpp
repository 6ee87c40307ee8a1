#include "JobLineStreamFuzz.h"

#include "TestSupport.h"

#include <cstdlib>

namespace brask::test {

int FuzzJobLineStreamLoad(const uint8_t* data, size_t size)
{
    kv::ComPtr<CJobLine> line = NewJobLine();
    if (!line)
        return 0;
    const std::vector<uint8_t> bytes(data, data + size);
    const HRESULT loaded = line->Load(StreamOf(bytes).Get(), nullptr);
    // The same bytes through a stream that lends them (as a plan file's
    // streams do) read alike: the same answer, and the same line.
    kv::ComPtr<CJobLine> lent = NewJobLine();
    if (lent->Load(common::testing::LendingStreamOf(bytes).Get(), nullptr) != loaded)
        std::abort();
    if (FAILED(loaded))
        return 0;
    // What loaded must survive its own round trip.
    kv::ComPtr<IStream> out = SaveToStream(line.Get());
    if (Contents(out.Get()) != Contents(SaveToStream(lent.Get()).Get()))
        std::abort();
    kv::ComPtr<CJobLine> again = NewJobLine();
    if (FAILED(again->Load(out.Get(), nullptr)))
        std::abort();
    return 0;
}

}  // namespace brask::test

#ifdef KV_FUZZ_MAIN
#include <kvcom/module.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The fuzzer runs without a registry: sub-lines of a stream are made by the
// job line's own class object, as the registry would.
void RegisterJobLineClass()
{
    static const bool done = [] {
        kv::ComPtr<IClassFactory> factory;
        kv::ClassObjectOf<brask::CJobLine>(IID_IClassFactory, factory.PutVoid());
        DWORD cookie = 0;
        CoRegisterClassObject(CLSID_QMPlanJobLine, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
        return true;
    }();
    (void)done;
}

void WriteSeed(const std::string& dir, const char* name, brask::CJobLine* line)
{
    kv::ComPtr<IStream> s = brask::test::SaveToStream(line);
    if (FILE* f = std::fopen((dir + "/" + name).c_str(), "wb")) {
        const std::vector<uint8_t> bytes = brask::test::Contents(s.Get());
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

// With KV_FUZZ_SEEDS set, writes the streams of a new job line and of a
// filled one with a sub-line into that folder to start the corpus from.
void WriteSeeds(const char* dir)
{
    using brask::test::NewJobLine;
    WriteSeed(dir, "seed-new", NewJobLine().Get());
    kv::ComPtr<brask::CJobLine> line = NewJobLine();
    line->put_Name(kv::Bstr(u"Монтаж"));
    line->put_Duration(kv::Bstr(u"12"));
    line->put_Delay(kv::Bstr(u"-3дн"));
    line->put_Description(kv::Bstr(u"описание"));
    kv::ComPtr<brask::CJobLine> sub = NewJobLine();
    sub->put_Code(kv::Bstr(u"A"));
    INSERT_SUBLINE_STRUCT iss{};
    iss.iFlags = ISS_INSERT;
    iss.pLine = sub.Get();
    iss.iPos = ISP_LAST;
    line->InsertSubLine(&iss);
    WriteSeed(dir, "seed-filled", line.Get());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RegisterJobLineClass();
    if (const char* dir = std::getenv("KV_FUZZ_SEEDS"); dir && *dir)
        WriteSeeds(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return brask::test::FuzzJobLineStreamLoad(data, size);
}
#endif
