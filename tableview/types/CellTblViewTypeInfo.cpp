// CCellTblViewTypeInfo over its record.
#include "CellTblViewTypeInfo.h"

#include "TypeStreams.h"

#include "common/Guarded.h"

#include <cstring>

namespace tavrin::types {

using common::Out;

// Reads and writes the fields of one shared cell record for COM callers. Getters copy a field into
// the caller's variable, and setters pass the field and its new value to the record's Set instead
// of assigning it, so changes go through one place. Values are stored without a range check; only
// null pointers are looked at.
HRESULT CCellTblViewTypeInfo::GetViewCellID(int* id) noexcept { return Out(id, m_cell->viewCellID); }
HRESULT CCellTblViewTypeInfo::SetViewCellID(int id) noexcept
{
    m_cell->Set(m_cell->viewCellID, id);
    return S_OK;
}
HRESULT CCellTblViewTypeInfo::GetDataCellID(int* id) noexcept { return Out(id, m_cell->dataCellID); }
HRESULT CCellTblViewTypeInfo::SetDataCellID(int id) noexcept
{
    m_cell->Set(m_cell->dataCellID, id);
    return S_OK;
}
HRESULT CCellTblViewTypeInfo::GetText(BSTR* text) noexcept { return CopyText(m_cell->text, text); }
HRESULT CCellTblViewTypeInfo::SetText(BSTR text) noexcept
{
    // A null text is accepted and leaves the old text in place; it does not clear it.
    if (!text)
        return S_OK;
    // Building the string can throw, and an exception leaving a noexcept method would end the
    // process.
    return common::Guarded([&] {
        m_cell->Set(m_cell->text, std::u16string(TextOf(text)));
        return S_OK;
    });
}
HRESULT CCellTblViewTypeInfo::GetCoords(int* x, int* y, int* w, int* h) noexcept
{
    // All four pointers are checked before the first write, so a refused call changes none of
    // them.
    if (!x || !y || !w || !h)
        return E_INVALIDARG;
    *x = m_cell->x, *y = m_cell->y, *w = m_cell->w, *h = m_cell->h;
    return S_OK;
}
HRESULT CCellTblViewTypeInfo::SetCoords(int x, int y, int w, int h) noexcept
{
    m_cell->Set(m_cell->x, x);
    m_cell->Set(m_cell->y, y);
    m_cell->Set(m_cell->w, w);
    m_cell->Set(m_cell->h, h);
    return S_OK;
}
HRESULT CCellTblViewTypeInfo::GetFont(unsigned char* logFont) noexcept
{
    if (!logFont)
        return E_INVALIDARG;
    // No size is passed, so the caller's buffer must hold at least as many bytes as the record's
    // font.
    std::memcpy(logFont, m_cell->font.data(), m_cell->font.size());
    return S_OK;
}
HRESULT CCellTblViewTypeInfo::SetFont(unsigned char* logFont) noexcept
{
    if (!logFont)
        return E_INVALIDARG;
    FontBytes font;
    std::memcpy(font.data(), logFont, font.size());
    m_cell->Set(m_cell->font, font);
    return S_OK;
}
HRESULT CCellTblViewTypeInfo::GetColors(COLORREF* back, COLORREF* text) noexcept
{
    if (!back || !text)
        return E_INVALIDARG;
    *back = m_cell->backColor;
    *text = m_cell->textColor;
    return S_OK;
}
HRESULT CCellTblViewTypeInfo::SetColors(COLORREF back, COLORREF text) noexcept
{
    m_cell->Set(m_cell->backColor, back);
    m_cell->Set(m_cell->textColor, text);
    return S_OK;
}
HRESULT CCellTblViewTypeInfo::GetTextAlign(int* align) noexcept { return Out(align, m_cell->alignment); }
HRESULT CCellTblViewTypeInfo::SetTextAlign(int align) noexcept
{
    m_cell->Set(m_cell->alignment, align);
    return S_OK;
}
HRESULT CCellTblViewTypeInfo::GetReadOnlyFlag(int* readOnly) noexcept { return Out(readOnly, m_cell->readOnly); }
HRESULT CCellTblViewTypeInfo::SetReadOnlyFlag(int readOnly) noexcept
{
    m_cell->Set(m_cell->readOnly, readOnly);
    return S_OK;
}

}  // namespace tavrin::types
