// CMasterTblViewTypeInfo over its record.
#include "MasterTblViewTypeInfo.h"

#include "TypeStreams.h"

#include "common/Guarded.h"

#include <cstring>

namespace tavrin::types {

using common::Out;

// Exposes one master view type and its line view types over a shared record, on which the getters,
// setters and stream methods work directly. Both lookups and the creation of a line end in
// LineInfo, which wraps a record's line in a CLineTblViewTypeInfo holding a reference on this
// object. The line object does the same for its cells, so a cell object keeps its line object
// alive, and through it this master object.
HRESULT CMasterTblViewTypeInfo::GetTypeID(GUID* id) noexcept { return Out(id, m_master->typeID); }
HRESULT CMasterTblViewTypeInfo::SetTypeID(GUID id) noexcept
{
    m_master->Set(m_master->typeID, id);
    return S_OK;
}
HRESULT CMasterTblViewTypeInfo::GetTypeName(BSTR* name) noexcept { return CopyText(m_master->name, name); }
HRESULT CMasterTblViewTypeInfo::SetTypeName(BSTR name) noexcept
{
    if (!name)
        return E_INVALIDARG;
    return common::Guarded([&] {
        m_master->SetName(TextOf(name));
        return S_OK;
    });
}
HRESULT CMasterTblViewTypeInfo::GetDataMasterTypeID(GUID* id) noexcept { return Out(id, m_master->dataMasterTypeID); }
HRESULT CMasterTblViewTypeInfo::SetDataMasterTypeID(GUID id) noexcept
{
    m_master->Set(m_master->dataMasterTypeID, id);
    return S_OK;
}
HRESULT CMasterTblViewTypeInfo::GetLinesPropID(GUID* id) noexcept { return Out(id, m_master->linesPropID); }
HRESULT CMasterTblViewTypeInfo::SetLinesPropID(GUID id) noexcept
{
    m_master->Set(m_master->linesPropID, id);
    return S_OK;
}
HRESULT CMasterTblViewTypeInfo::GetFlags(int* flags) noexcept { return Out(flags, m_master->flags); }
HRESULT CMasterTblViewTypeInfo::SetFlags(int flags) noexcept
{
    m_master->Set(m_master->flags, flags);
    return S_OK;
}
HRESULT CMasterTblViewTypeInfo::GetLineViewTypeIDs(CAUUID* ids) noexcept
{
    if (!ids)
        return E_INVALIDARG;
    return common::Guarded([&] {
        return CopyCounted(ids, IdsOf<decltype(m_master->lines), GUID>(m_master->lines, [](const LinePtr& l) {
                               return l->typeID;
                           }));
    });
}
// Turns a null line, the result of a search without a match, into E_INVALIDARG, so the lookups
// need no test of their own. The cast names one of the two interface bases, because both lead to
// an IUnknown and a plain conversion would be ambiguous.
HRESULT CMasterTblViewTypeInfo::LineInfo(const LinePtr& line, ILineTblViewTypeInfo** info) noexcept
{
    if (!line)
        return E_INVALIDARG;
    return NewInfo<CLineTblViewTypeInfo>(line, static_cast<IMasterTblViewTypeInfo*>(this), info);
}
HRESULT CMasterTblViewTypeInfo::GetLineViewTypeInfo(GUID typeID, ILineTblViewTypeInfo** info) noexcept
{
    if (!info)
        return E_INVALIDARG;
    *info = nullptr;
    return LineInfo(m_master->FindLine(typeID), info);
}
HRESULT CMasterTblViewTypeInfo::GetLineViewTypeInfoByDLTID(GUID dataLineTypeID, ILineTblViewTypeInfo** info) noexcept
{
    if (!info)
        return E_INVALIDARG;
    *info = nullptr;
    return LineInfo(m_master->FindLineByDataLine(dataLineTypeID), info);
}
HRESULT CMasterTblViewTypeInfo::CreateLineViewType(ILineTblViewTypeInfo** info) noexcept
{
    return common::Guarded([&] {
        LinePtr line = m_master->CreateLine();
        if (!info)
            return S_OK;
        // Of LineInfo's failures only E_OUTOFMEMORY reaches the caller; the others are answered
        // with S_OK. The line made above is not removed again in either case.
        const HRESULT hr = LineInfo(line, info);
        return hr == E_OUTOFMEMORY ? hr : S_OK;
    });
}
HRESULT CMasterTblViewTypeInfo::DeleteLineViewType(GUID typeID) noexcept
{
    // Whether a line matched is not reported: S_OK comes back either way.
    m_master->DeleteLine(typeID);
    return S_OK;
}
HRESULT CMasterTblViewTypeInfo::Load(IStream* stream) noexcept { return ReadStream(stream, *m_master); }
HRESULT CMasterTblViewTypeInfo::Save(IStream* stream) noexcept { return WriteStream(stream, *m_master); }
HRESULT CMasterTblViewTypeInfo::GetPages(CAUUID* pages) noexcept
{
    return OnePage(pages, CLSID_QMTableMasterViewTypeInfoPropPage);
}

}  // namespace tavrin::types
