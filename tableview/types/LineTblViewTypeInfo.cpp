// CLineTblViewTypeInfo over its record.
#include "LineTblViewTypeInfo.h"

#include "TypeStreams.h"

#include "common/Guarded.h"

#include <cstring>

namespace tavrin::types {

using common::Out;

// Exposes one line view type and its list of cell views over a shared record. Getters copy fields
// out and setters go through the record's own methods, so no state is cached here. The record
// finds, creates and deletes the cells; this object wraps a found or new cell in a
// CCellTblViewTypeInfo that holds a reference back to it. Load and Save work on the same record.
HRESULT CLineTblViewTypeInfo::GetTypeID(GUID* id) noexcept { return Out(id, m_line->typeID); }
HRESULT CLineTblViewTypeInfo::SetTypeID(GUID id) noexcept
{
    m_line->Set(m_line->typeID, id);
    return S_OK;
}
HRESULT CLineTblViewTypeInfo::GetTypeName(BSTR* name) noexcept { return CopyText(m_line->name, name); }
HRESULT CLineTblViewTypeInfo::SetTypeName(BSTR name) noexcept
{
    if (!name)
        return E_INVALIDARG;
    return common::Guarded([&] {
        m_line->SetName(TextOf(name));
        return S_OK;
    });
}
HRESULT CLineTblViewTypeInfo::GetViewMasterTypeID(GUID* id) noexcept { return Out(id, m_line->viewMasterTypeID); }
HRESULT CLineTblViewTypeInfo::SetViewMasterTypeID(GUID id) noexcept
{
    m_line->Set(m_line->viewMasterTypeID, id);
    return S_OK;
}
HRESULT CLineTblViewTypeInfo::GetDataLineTypeID(GUID* id) noexcept { return Out(id, m_line->dataLineTypeID); }
HRESULT CLineTblViewTypeInfo::SetDataLineTypeID(GUID id) noexcept
{
    m_line->SetDataLineTypeID(id);
    return S_OK;
}
HRESULT CLineTblViewTypeInfo::GetFlags(int* flags) noexcept { return Out(flags, m_line->flags); }
HRESULT CLineTblViewTypeInfo::SetFlags(int flags) noexcept
{
    m_line->Set(m_line->flags, flags);
    return S_OK;
}
HRESULT CLineTblViewTypeInfo::GetCellViewTypeIDs(CAL* ids) noexcept
{
    if (!ids)
        return E_INVALIDARG;
    // IdsOf grows a vector and may throw, hence Guarded. Two cells with IDs 4 and 7 come out as
    // cElems 2 and the array 4, 7, in list order.
    return common::Guarded([&] {
        return CopyCounted(ids, IdsOf<decltype(m_line->cells), int32_t>(m_line->cells, [](const CellPtr& c) {
                               return c->viewCellID;
                           }));
    });
}
HRESULT CLineTblViewTypeInfo::GetCellViewTypeInfo(int viewCellID, ICellTblViewTypeInfo** info) noexcept
{
    if (!info)
        return E_INVALIDARG;
    *info = nullptr;
    // An ID without a cell gives a null pointer here; the caller then gets E_INVALIDARG and the
    // null *info set above.
    CellPtr cell = m_line->FindCell(viewCellID);
    if (!cell)
        return E_INVALIDARG;
    return NewInfo<CCellTblViewTypeInfo>(std::move(cell), static_cast<ILineTblViewTypeInfo*>(this), info);
}
HRESULT CLineTblViewTypeInfo::CreateCellViewType(ICellTblViewTypeInfo** info) noexcept
{
    return common::Guarded([&] {
        CellPtr cell = m_line->CreateCell();
        // The cell is created before this test, so a null info still creates one and only skips
        // the object. A failure of NewInfo is returned as it is, and the cell is not removed
        // again.
        if (!info)
            return S_OK;
        return NewInfo<CCellTblViewTypeInfo>(std::move(cell), static_cast<ILineTblViewTypeInfo*>(this), info);
    });
}
HRESULT CLineTblViewTypeInfo::DeleteCellViewType(int viewCellID) noexcept
{
    return common::Guarded([&] { return m_line->DeleteCell(viewCellID) ? S_OK : E_INVALIDARG; });
}
HRESULT CLineTblViewTypeInfo::Load(IStream* stream) noexcept { return ReadStream(stream, *m_line); }
HRESULT CLineTblViewTypeInfo::Save(IStream* stream) noexcept { return WriteStream(stream, *m_line); }
HRESULT CLineTblViewTypeInfo::GetPages(CAUUID* pages) noexcept
{
    return OnePage(pages, CLSID_QMTableLineViewTypeInfoPropPage);
}

}  // namespace tavrin::types
