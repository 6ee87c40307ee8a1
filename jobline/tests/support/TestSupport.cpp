#include "TestSupport.h"

#include <algorithm>
#include <cstring>

namespace brask::test {

kv::ComPtr<CJobLine> NewJobLine()
{
    kv::ComPtr<CJobLine> line;
    kv::CreateObject(line.ReleaseAndGetAddressOf());
    return line;
}

kv::ComPtr<IStream> SaveToStream(CJobLine* line, IDataCache* cache)
{
    kv::ComPtr<IStream> s = StreamOf({});
    line->Save(s.Get(), cache);
    common::testing::Rewind(s.Get());
    return s;
}

}  // namespace brask::test
