#include "LineStreamFuzz.h"

#include "Line.h"
#include "support/TestObjects.h"

#include <cstdlib>

namespace ostrel::test {

int FuzzLineStreamLoad(const uint8_t* data, size_t size)
{
    RegisterTestClasses();
    if (size == 0)
        return 0;
    // The first byte chooses the encoding: odd bytes read through a data cache.
    bool useCache = data[0] & 1;
    kv::ComPtr<CDataCache> cache;
    if (useCache) {
        cache = Make<CDataCache>();
        cache->guids = {CLSID_TestIntData, CLSID_QMLine, kJobType, kResourceType};
        cache->texts = {u"", u"Работа", u"Volume", u"OnCreate"};
    }
    const std::vector<uint8_t> bytes(data + 1, data + size);
    kv::ComPtr<ILine> line;
    CreateLine(&line);
    const HRESULT loaded = line->Load(StreamOf(bytes), cache);
    // The same bytes through a stream that lends them (as a plan file's
    // streams do) read alike, whatever the cells read before taught the
    // reader: the same answer, and the same line.
    kv::ComPtr<ILine> lent;
    CreateLine(&lent);
    if (lent->Load(LendingStreamOf(bytes), cache) != loaded)
        std::abort();
    if (FAILED(loaded))
        return 0;
    auto out = StreamOf({});
    auto lentOut = StreamOf({});
    if (FAILED(line->Save(out, cache)) || FAILED(lent->Save(lentOut, cache)) ||
        Contents(out) != Contents(lentOut))
        std::abort();
    Rewind(out);
    kv::ComPtr<ILine> again;
    CreateLine(&again);
    if (FAILED(again->Load(out, cache)))
        std::abort();
    return 0;
}

}  // namespace ostrel::test

#ifdef KV_FUZZ_MAIN
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return ostrel::test::FuzzLineStreamLoad(data, size);
}
#endif
