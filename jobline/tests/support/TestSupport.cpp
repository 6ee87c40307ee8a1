/*
 * Makes job lines, puts sub-lines into them and turns a line into a memory stream for the tests.
 */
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

HRESULT AppendSubLine(CJobLine* line, ILine* sub)
{
    INSERT_SUBLINE_STRUCT iss{};
    iss.iFlags = ISS_INSERT;
    iss.pLine = sub;
    return line->InsertSubLine(&iss);
}

kv::ComPtr<IStream> SaveToStream(CJobLine* line, IDataCache* cache)
{
    kv::ComPtr<IStream> s = StreamOf({});
    line->Save(s.Get(), cache);
    // Save leaves the position after its data, where a read would find nothing.
    common::testing::Rewind(s.Get());
    return s;
}

}  // namespace brask::test
