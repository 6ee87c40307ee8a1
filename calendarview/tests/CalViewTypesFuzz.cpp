#include "CalViewTypesFuzz.h"

#include "common/testing/MemoryStreams.h"
#include "model/CalViewTypes.h"

#include <cstdlib>
#include <vector>

namespace caltest {

namespace {

// What was read must write back and read again to the same records.
void CheckRoundTrip(const orvane::CCalViewTypeList& list)
{
    common::ByteWriter out;
    if (FAILED(list.Save(out)))
        std::abort();
    const std::vector<uint8_t> bytes = out.TakeBytes();
    orvane::CCalViewTypeList again;
    common::ByteReader in(bytes);
    if (FAILED(again.Load(in)) || again.Types().size() != list.Types().size())
        std::abort();
    for (size_t i = 0; i < list.Types().size(); ++i)
        if (again.Types()[i]->typeID != list.Types()[i]->typeID)
            std::abort();
}

}  // namespace

int FuzzCalViewTypes(const uint8_t* data, size_t size)
{
    orvane::SCalViewType one;
    orvane::ReadCalViewType(data, size, one);

    const std::vector<uint8_t> bytes(data, data + size);
    {
        orvane::CCalViewTypeList list;
        common::ByteReader in(bytes);
        list.Load(in);
        CheckRoundTrip(list);
    }
    {
        // From a stream the reader cannot see the end in advance.
        orvane::CCalViewTypeList list;
        kv::ComPtr<IStream> stream = common::testing::StreamOf(bytes);
        common::ByteReader in(stream.Get());
        list.Load(in);
        CheckRoundTrip(list);
    }
    return 0;
}

}  // namespace caltest

#ifdef KV_FUZZ_MAIN
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// With KV_FUZZ_SEEDS set, writes a "FormViews" stream of two types as a seed.
void WriteSeed()
{
    const char* dir = std::getenv("KV_FUZZ_SEEDS");
    if (!dir)
        return;
    orvane::CCalViewTypeList list;
    list.Create();
    list.Create()->name = u"Календарь";
    common::ByteWriter out;
    list.Save(out);
    if (FILE* f = std::fopen((std::string(dir) + "/two-types").c_str(), "wb")) {
        std::fwrite(out.Bytes().data(), 1, out.Bytes().size(), f);
        std::fclose(f);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    WriteSeed();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return caltest::FuzzCalViewTypes(data, size);
}
#endif
