#include "JobLineStreamFuzz.h"

#include "TestSupport.h"

#include <cstdlib>

namespace brask::test {

int FuzzJobLineStreamLoad(const uint8_t* data, size_t size)
{
    kv::ComPtr<CJobLine> line = NewJobLine();
    if (!line)
        return 0;
    kv::ComPtr<CMemStream> in;
    kv::CreateObject(in.ReleaseAndGetAddressOf(), std::vector<uint8_t>(data, data + size));
    if (FAILED(line->Load(in.Get(), nullptr)))
        return 0;
    // What loaded must survive its own round trip.
    kv::ComPtr<CMemStream> out = SaveToStream(line.Get());
    kv::ComPtr<CJobLine> again = NewJobLine();
    if (FAILED(again->Load(out.Get(), nullptr)))
        std::abort();
    return 0;
}

}  // namespace brask::test

#ifdef KV_FUZZ_MAIN
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return brask::test::FuzzJobLineStreamLoad(data, size);
}
#endif
