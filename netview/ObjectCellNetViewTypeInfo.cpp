// The type info of one cell view.
#include "ObjectCellNetViewTypeInfo.h"

#include "types/NetViewTypeStreams.h"

#include "common/Guarded.h"

#include <cstring>

namespace nodrel {

// Reads and writes one cell view straight in the record shared with its object view type, so a
// setter's change shows at once through another info object on the same cell. Getters refuse null
// pointers before they write anything, while the setters of colours and coordinates store what
// they are given. Load and Save pass the same record through a stream, and GetPages names the
// property page that edits it.
HRESULT CObjectCellNetViewTypeInfo::GetColors(ULONG* back, ULONG* text) noexcept
{
    if (!back || !text)
        return E_INVALIDARG;
    *back = m_record->backColor;
    *text = m_record->textColor;
    return S_OK;
}

HRESULT CObjectCellNetViewTypeInfo::SetColors(ULONG back, ULONG text) noexcept
{
    m_record->backColor = uint32_t(back);
    m_record->textColor = uint32_t(text);
    return S_OK;
}

HRESULT CObjectCellNetViewTypeInfo::GetCoords(int* x, int* y, int* w, int* h) noexcept
{
    if (!x || !y || !w || !h)
        return E_INVALIDARG;
    *x = m_record->x;
    *y = m_record->y;
    *w = m_record->w;
    *h = m_record->h;
    return S_OK;
}

HRESULT CObjectCellNetViewTypeInfo::SetCoords(int x, int y, int w, int h) noexcept
{
    m_record->x = x;
    m_record->y = y;
    m_record->w = w;
    m_record->h = h;
    return S_OK;
}

HRESULT CObjectCellNetViewTypeInfo::GetFont(BYTE* logFont) noexcept
{
    if (!logFont)
        return E_INVALIDARG;
    // No length is passed, so the caller's buffer must hold at least kLogFontBytes.
    std::memcpy(logFont, m_record->font.data(), kLogFontBytes);
    return S_OK;
}

HRESULT CObjectCellNetViewTypeInfo::SetFont(BYTE* logFont) noexcept
{
    if (!logFont)
        return E_INVALIDARG;
    std::memcpy(m_record->font.data(), logFont, kLogFontBytes);
    return S_OK;
}

HRESULT CObjectCellNetViewTypeInfo::Load(IStream* stream) noexcept
{
    if (!stream)
        return E_INVALIDARG;
    CNetStreamReader in(stream);
    return ReadCellView(in, *m_record);
}

HRESULT CObjectCellNetViewTypeInfo::Save(IStream* stream) noexcept
{
    if (!stream)
        return E_INVALIDARG;
    common::ByteWriter out(stream);
    WriteCellView(out, *m_record);
    // WriteCellView's result is not used here; a failed write is reported through the writer's
    // status.
    return out.Status();
}

HRESULT CObjectCellNetViewTypeInfo::GetPages(CAUUID* pages) noexcept
{
    return OnePage(pages, CLSID_QMNetFormViewTypeInfoPropPage);
}

}  // namespace nodrel
