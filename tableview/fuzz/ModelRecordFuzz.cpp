// libFuzzer entry over the table view model's record readers. The first byte
// chooses the reader: 0 a cell-view record, 1 a grid record, 2 a line-view
// record without a data cache, 3 and up one with a data cache that holds
// three type IDs. Whatever reads must write and read back the same.
#include "common/DataCachePools.h"
#include "idl/QMDataSetLibrary.h"
#include "DataCacheTypeIndex.h"
#include "model/LineView.h"

#include <kvcom/object.h>
#include <kvcom/ptr.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

using namespace tavrin::model;

// Adds only the COM object around common::DataCacheOperations, so the type IDs set in the entry
// point go through that template's own code.
class CFuzzCache : public kv::ComImpl<CFuzzCache, common::DataCacheOperations<IDataCache>> {
protected:
    ~CFuzzCache() override = default;
};

// Also called with (nullptr, 0) to get an empty stream to save into.
kv::ComPtr<IStream> StreamOf(const uint8_t* data, size_t size)
{
    kv::ComPtr<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)))
        return nullptr;
    ULONG written = 0;
    if (size && FAILED(stream->Write(data, ULONG(size), &written)))
        return nullptr;
    LARGE_INTEGER zero{};
    // Write leaves the position behind the last byte, so without this seek a reader would start at
    // the end and find nothing.
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    return stream;
}

// Hands back the same stream, not a copy; the returned pointer keeps it alive until the Load or
// Read call it is passed to has ended.
kv::ComPtr<IStream> Rewound(IStream* stream)
{
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    return stream;
}

// Aborts instead of using assert, so the check also holds in builds with NDEBUG and libFuzzer
// records the input as a crash.
void Check(bool ok)
{
    if (!ok)
        std::abort();
}

void Cell(IStream* in)
{
    SCellView cell;
    if (FAILED(ReadCellViewRecord(in, cell)))
        return;
    auto out = StreamOf(nullptr, 0);
    // A failed write only ends this run, as in Line; Grid is stricter and aborts when a grid that
    // loaded does not save.
    if (!out || FAILED(WriteCellViewRecord(cell, out.Get())))
        return;
    SCellView back;
    Check(SUCCEEDED(ReadCellViewRecord(Rewound(out.Get()).Get(), back)));
    Check(back.SameRecord(cell));
}

void Grid(IStream* in)
{
    CLineGrid grid;
    if (FAILED(grid.Load(in)))
        return;
    auto out = StreamOf(nullptr, 0);
    Check(out && SUCCEEDED(grid.Save(out.Get())));
    CLineGrid back;
    Check(SUCCEEDED(back.Load(Rewound(out.Get()).Get())));
    Check(back.SameRecord(grid));
}

void Line(IStream* in, IDataCache* dataCache)
{
    tavrin::CDataCacheTypeIndex index(dataCache);
    // A null cache, not an index over a null data cache, selects the form without a cache. Load,
    // Save and the second Load must get the same pointer, as the record is read back under the
    // conditions it was written in.
    CTypeIndex* cache = dataCache ? &index : nullptr;
    CLineView line;
    if (FAILED(line.Load(in, cache)))
        return;
    auto out = StreamOf(nullptr, 0);
    if (!out || FAILED(line.Save(out.Get(), cache)))
        return;
    CLineView back;
    Check(SUCCEEDED(back.Load(Rewound(out.Get()).Get(), cache)));
    // The sizes must be compared before the loop below, which indexes back.cellViews by the count
    // of line.cellViews.
    Check(back.typeId == line.typeId && back.lineViewId == line.lineViewId && back.lineId == line.lineId &&
          back.flags == line.flags && back.level == line.level && back.grid.SameRecord(line.grid) &&
          back.cellViews.size() == line.cellViews.size());
    for (size_t i = 0; i < line.cellViews.size(); ++i)
        Check(back.cellViews[i].SameRecord(line.cellViews[i]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // An input of one byte gives size 0 here, so data + 1 is passed but not read.
    auto in = StreamOf(data + 1, size - 1);
    if (!in)
        return 0;
    switch (data[0]) {
    case 0: Cell(in.Get()); break;
    case 1: Grid(in.Get()); break;
    case 2: Line(in.Get(), nullptr); break;
    default: {
        kv::ComPtr<CFuzzCache> cache;
        if (FAILED(kv::CreateObject(cache.GetAddressOf())))
            return 0;
        for (int i = 0; i < 3; ++i) {
            // The three IDs differ only in Data1 (1, 2, 3), so none equals the zero GUID.
            GUID type{};
            type.Data1 = uint32_t(i + 1);
            int index = 0;
            cache->SetGUID(type, &index);
        }
        Line(in.Get(), cache.Get());
        break;
    }
    }
    return 0;
}
