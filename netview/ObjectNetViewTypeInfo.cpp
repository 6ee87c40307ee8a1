// The type info of one object view type and its cell views.
#include "ObjectNetViewTypeInfo.h"

#include "ObjectCellNetViewTypeInfo.h"
#include "types/NetViewTypeStreams.h"

#include "common/Guarded.h"

namespace nodrel {

// Manages the cell views of one object view type and streams the whole type. Cells are looked up,
// made and removed in the shared record, and each info object handed out gets this object as its
// owner, which keeps it alive while the cell's info is in use. Work that may allocate runs inside
// Guarded, because these methods are noexcept.
HRESULT CObjectNetViewTypeInfo::GetCellViewCellIDs(CAL* ids) noexcept
{
    return common::Guarded([&] {
        std::vector<int32_t> cellIDs;
        for (const CellViewPtr& cell : m_record->cells)
            cellIDs.push_back(cell->viewCellID);
        return CopyCounted(ids, cellIDs);
    });
}

HRESULT CObjectNetViewTypeInfo::GetCellViewCellInfo(int id, IObjectCellNetViewTypeInfo** info) noexcept
{
    // An id without a cell gives a null record, which NewInfo answers with E_INVALIDARG.
    return NewInfo<CObjectCellNetViewTypeInfo>(m_record->FindCell(id), Self(), info);
}

HRESULT CObjectNetViewTypeInfo::CreateCellViewCell(IObjectCellNetViewTypeInfo** info) noexcept
{
    if (info)
        *info = nullptr;
    CellViewPtr made;
    KV_TRY(common::Guarded([&] {
        made = m_record->CreateCell();
        return S_OK;
    }));
    // With a null info the cell is still created; only the info object is left out.
    return info ? NewInfo<CObjectCellNetViewTypeInfo>(std::move(made), Self(), info) : S_OK;
}

HRESULT CObjectNetViewTypeInfo::DeleteCellViewCell(int id) noexcept
{
    return m_record->DeleteCell(id) ? S_OK : E_INVALIDARG;
}

HRESULT CObjectNetViewTypeInfo::Load(IStream* stream) noexcept
{
    if (!stream)
        return E_INVALIDARG;
    return common::Guarded([&] {
        CNetStreamReader in(stream);
        return ReadObjectViewType(in, *m_record);
    });
}

HRESULT CObjectNetViewTypeInfo::Save(IStream* stream) noexcept
{
    if (!stream)
        return E_INVALIDARG;
    common::ByteWriter out(stream);
    WriteObjectViewType(out, *m_record);
    return out.Status();
}

HRESULT CObjectNetViewTypeInfo::GetPages(CAUUID* pages) noexcept
{
    return OnePage(pages, CLSID_QMNetObjectViewTypeInfoPropPage);
}

}  // namespace nodrel
