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
    kv::ComPtr<ILine> line;
    CreateLine(&line);
    auto in = StreamOf(std::vector<uint8_t>(data + 1, data + size));
    if (FAILED(line->Load(in, cache)))
        return 0;
    auto out = StreamOf({});
    if (FAILED(line->Save(out, cache)))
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
