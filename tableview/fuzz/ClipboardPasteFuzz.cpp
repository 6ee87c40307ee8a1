// libFuzzer entry over the table view's paste readers: the input is a
// CF_QM_DATA_LINES block (or, with an odd first byte, a CF_QM_DATA_CELLS
// block after that byte). The receiving line set stands in for the host's:
// each inserted line reads itself as a 32-bit length and that many bytes.
// Whatever the counts say, every line inserted must have come out of the
// block, and the block is read no further than its end.
#include "TableClipboardBlocks.h"

#include "common/ByteIO.h"
#include "common/StreamLength.h"
#include "common/testing/LineStub.h"

#include <kvcom/ptr.h>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr GUID kFuzzLineClass = kv::MakeGuid("5E1D0F00-1C2B-4A3D-8E4F-506172839401");

class CFuzzLineSet : public common::testing::LineStub<CFuzzLineSet> {
public:
    size_t inserted = 0;
    HRESULT InsertSubLine(INSERT_SUBLINE_STRUCT* insert) noexcept override
    {
        if (!insert || !insert->pStream || insert->clsid != kFuzzLineClass)
            std::abort();
        common::ByteReader in(insert->pStream);
        uint32_t length = 0;
        if (!in.U32(length))
            return E_FAIL;
        const auto left = common::BytesLeft(insert->pStream);
        if (!left || *left < length)
            return E_FAIL;
        LARGE_INTEGER skip{};
        skip.QuadPart = int64_t(length);
        if (FAILED(insert->pStream->Seek(skip, STREAM_SEEK_CUR, nullptr)))
            return E_FAIL;
        ++inserted;
        return S_OK;
    }

protected:
    ~CFuzzLineSet() override = default;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool cells = (data[0] & 1) != 0;
    kv::ComPtr<IStream> block;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, block.GetAddressOf())))
        return 0;
    ULONG written = 0;
    if (size > 1 && FAILED(block->Write(data + 1, ULONG(size - 1), &written)))
        return 0;
    LARGE_INTEGER zero{};
    block->Seek(zero, STREAM_SEEK_SET, nullptr);
    if (cells) {
        CLSID first{};
        tavrin::ReadPastedCellsHead(block.Get(), &first);
        return 0;
    }
    kv::ComPtr<CFuzzLineSet> lines;
    if (FAILED(kv::CreateObject(lines.GetAddressOf())))
        return 0;
    tavrin::PasteLineBlock(block.Get(), lines.Get(), {kFuzzLineClass}, GUID_NULL);
    // Each inserted line took its class and its length from the block.
    if (lines->inserted * 20 > size)
        std::abort();
    return 0;
}
