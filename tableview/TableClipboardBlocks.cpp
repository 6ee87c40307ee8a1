// The readers of the table view's pasted clipboard blocks.
#include "TableClipboardBlocks.h"

#include "common/ByteIO.h"

#include <kvcom/ptr.h>
#include <kvcom/registry.h>

#include <algorithm>

namespace tavrin {

namespace {

// The flags of a pasted line: create by class, load from the block, new
// IDs for it and its sub-lines, insert at the position, report the
// insertion, return the new ID.
constexpr int kInsertPastedFlags = 0x13D;

}  // namespace

bool ReadPastedCellsHead(IStream* block, CLSID* firstClass) noexcept
{
    if (!block || !firstClass)
        return false;
    common::ByteReader in(block);
    int32_t count = 0;
    CLSID clsid{};
    if (!in.I32(count) || count <= 0 || !in.Guid(clsid))
        return false;
    if (!kv::ClassImplements(clsid, CATID_QMDataObjects))
        return false;
    *firstClass = clsid;
    return true;
}

std::vector<CLSID> DocumentLineClasses(ITypeManager2* types)
{
    std::vector<CLSID> classes;
    CAUUID ids{};
    if (!types || FAILED(types->GetLineTypeIDs(&ids)))
        return classes;
    for (ULONG i = 0; i < ids.cElems; ++i) {
        kv::ComPtr<ILineTypeInfo> info;
        CLSID clsid{};
        if (SUCCEEDED(types->GetLineTypeInfo(ids.pElems[i], info.GetAddressOf())) && info &&
            SUCCEEDED(info->GetCLSID(&clsid)) && clsid != GUID_NULL &&
            std::find(classes.begin(), classes.end(), clsid) == classes.end())
            classes.push_back(clsid);
    }
    CoTaskMemFree(ids.pElems);
    return classes;
}

bool PasteLineBlock(IStream* block, ILine* lines, const std::vector<CLSID>& allowed, const GUID& position) noexcept
{
    if (!block || !lines)
        return false;
    common::ByteReader in(block);
    int32_t count = 0;
    if (!in.I32(count) || count <= 0)
        return false;
    // Every line takes at least its class's 16 bytes of the block, so a
    // count larger than the block ends at the first read past its end.
    for (int32_t i = 0; i < count; ++i) {
        CLSID clsid{};
        if (!in.Guid(clsid) || std::find(allowed.begin(), allowed.end(), clsid) == allowed.end())
            return false;
        INSERT_SUBLINE_STRUCT insert{};
        insert.iFlags = kInsertPastedFlags;
        insert.clsid = clsid;
        insert.pStream = block;
        insert.guidPosLineID = position;
        insert.iPos = position == GUID_NULL ? ISP_LAST : ISP_BEFORE;
        if (FAILED(lines->InsertSubLine(&insert)))
            return false;
    }
    return true;
}

}  // namespace tavrin
