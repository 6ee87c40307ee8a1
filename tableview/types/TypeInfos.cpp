// The five type-info objects over their records.
#include "TypeInfos.h"

#include "TypeStreams.h"

#include "common/Guarded.h"

#include <kvcom/variant.h>

#include <cstring>

namespace tavrin::types {

using common::Out;

// Implements the COM objects through which cell, line, master, GUI description and form records
// are read and changed, after the helpers that copy lists and texts out to callers. Each object
// works straight on a shared record and caches nothing. A master object hands out line objects, a
// line object cell objects and a form object its GUI description object, each through NewInfo with
// the parent as owner, so a child keeps its parent object alive. Steps that may throw run inside
// Guarded, as the methods are noexcept. All but the cell methods here also load and save their
// record.
template <class Counted, class Item>
static HRESULT CopyCountedItems(Counted* out, const std::vector<Item>& items) noexcept
{
    if (!out)
        return E_INVALIDARG;
    // With a count of 0 the old pointer is not looked at, so a caller may leave it unset as long
    // as the count is cleared. With any other count it must point to task memory, or the free
    // corrupts the heap.
    if (out->cElems != 0)
        CoTaskMemFree(out->pElems);
    // Emptied before the allocation, so a failure or an empty list never leaves the caller with a
    // pointer to the freed array.
    out->cElems = 0;
    out->pElems = nullptr;
    if (items.empty())
        return S_OK;
    // Three GUIDs of 16 bytes take 48 bytes here and end with cElems 3. The raw copy needs Item to
    // have the size and layout of the output's element type, as int32_t has for the LONGs of a
    // CAL.
    auto* array = static_cast<decltype(out->pElems)>(CoTaskMemAlloc(items.size() * sizeof(Item)));
    if (!array)
        return E_OUTOFMEMORY;
    std::memcpy(array, items.data(), items.size() * sizeof(Item));
    out->cElems = ULONG(items.size());
    out->pElems = array;
    return S_OK;
}

HRESULT CopyCounted(CAUUID* out, const std::vector<GUID>& items) noexcept { return CopyCountedItems(out, items); }
HRESULT CopyCounted(CAL* out, const std::vector<int32_t>& items) noexcept { return CopyCountedItems(out, items); }

// Replaces the caller's page list by a one-element array. Unlike CopyCountedItems it frees the old
// array whatever the count says, so pElems must be null or task memory on entry even when cElems
// is 0.
HRESULT OnePage(CAUUID* pages, const GUID& page) noexcept
{
    if (!pages)
        return E_INVALIDARG;
    CoTaskMemFree(pages->pElems);
    // The count stays 0 until the new element is written, so after E_OUTOFMEMORY the caller holds
    // a null pointer and an empty list.
    pages->cElems = 0;
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (!pages->pElems)
        return E_OUTOFMEMORY;
    pages->pElems[0] = page;
    pages->cElems = 1;
    return S_OK;
}

// The caller owns the new BSTR and frees it with SysFreeString. An earlier string in *out is
// overwritten, not freed.
HRESULT CopyText(std::u16string_view text, BSTR* out) noexcept
{
    if (!out)
        return E_INVALIDARG;
    *out = SysAllocStringLen(text.data(), UINT(text.size()));
    // An empty text still allocates a BSTR, so a null result can only mean that memory ran out.
    return *out ? S_OK : E_OUTOFMEMORY;
}

// The view points into the BSTR, so callers turn it into a string of their own or hand it on while
// the argument is alive. A null BSTR reads as an empty text.
std::u16string_view TextOf(BSTR text) noexcept { return text ? std::u16string_view(text, SysStringLen(text)) : u""; }

// Callers name both List and Id, because a lambda converts to the function pointer only when no
// template argument has to be deduced from it. The push_back may throw, so the calls stand inside
// Guarded.
template <class List, class Id>
static std::vector<Id> IdsOf(const List& list, Id(get)(const typename List::value_type&))
{
    std::vector<Id> ids;
    for (const auto& item : list)
        ids.push_back(get(item));
    return ids;
}

// ---------------------------------------------------------------------------
// Cell view

HRESULT CCellTblViewTypeInfo::GetViewCellID(int* id) noexcept { return Out(id, m_cell->viewCellID); }
// The new ID is what the line's GetCellViewTypeIDs lists from now on. No check is made here that
// another cell of the line already uses it.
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
    // A null text is accepted and leaves the stored one as it is, whereas the type names and the
    // GUI profile reject null with E_INVALIDARG. To clear the text, pass an empty BSTR.
    if (!text)
        return S_OK;
    return common::Guarded([&] {
        m_cell->Set(m_cell->text, std::u16string(TextOf(text)));
        return S_OK;
    });
}
HRESULT CCellTblViewTypeInfo::GetCoords(int* x, int* y, int* w, int* h) noexcept
{
    // All four pointers are tested before the first write, so a rejected call leaves the caller's
    // variables untouched.
    if (!x || !y || !w || !h)
        return E_INVALIDARG;
    *x = m_cell->x, *y = m_cell->y, *w = m_cell->w, *h = m_cell->h;
    return S_OK;
}
// Stores the four values one by one and checks none of them; negative or zero sizes reach the
// record unchanged.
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
    // The pointer carries no length, so the caller's buffer must hold at least font.size() bytes;
    // a shorter one would be overrun.
    std::memcpy(logFont, m_cell->font.data(), m_cell->font.size());
    return S_OK;
}
HRESULT CCellTblViewTypeInfo::SetFont(unsigned char* logFont) noexcept
{
    if (!logFont)
        return E_INVALIDARG;
    // The bytes go into a local FontBytes first, so that Set gets the font as one value of the
    // field's own type. A full font.size() bytes are read from logFont, whatever they contain.
    FontBytes font;
    std::memcpy(font.data(), logFont, font.size());
    m_cell->Set(m_cell->font, font);
    return S_OK;
}
HRESULT CCellTblViewTypeInfo::GetColors(COLORREF* back, COLORREF* text) noexcept
{
    // Both outputs are required; a caller who wants one colour still has to pass a variable for
    // the other.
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

// ---------------------------------------------------------------------------
// Line view type

HRESULT CLineTblViewTypeInfo::GetTypeID(GUID* id) noexcept { return Out(id, m_line->typeID); }
// Changes the ID that the master's GetLineViewTypeIDs lists for this line, since both read the
// same record. Uniqueness among the lines is not checked here.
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
    // Goes through the record's own method, not the generic Set used for the neighbouring IDs, so
    // keep this call when changing the setter.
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
    // Cells with view IDs 10, 20 and 30 give cElems 3 and the array 10, 20, 30. The vector is
    // temporary; only the copy in task memory reaches the caller.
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
    // The local pointer shares ownership of the cell and is then moved into the new object, so the
    // record lives on even if the line drops the cell later.
    CellPtr cell = m_line->FindCell(viewCellID);
    if (!cell)
        return E_INVALIDARG;
    return NewInfo<CCellTblViewTypeInfo>(std::move(cell), static_cast<ILineTblViewTypeInfo*>(this), info);
}
HRESULT CLineTblViewTypeInfo::CreateCellViewType(ICellTblViewTypeInfo** info) noexcept
{
    return common::Guarded([&] {
        CellPtr cell = m_line->CreateCell();
        // Null is allowed here, unlike in GetCellViewTypeInfo: the cell has already been created,
        // and the caller merely does without an object for it.
        if (!info)
            return S_OK;
        return NewInfo<CCellTblViewTypeInfo>(std::move(cell), static_cast<ILineTblViewTypeInfo*>(this), info);
    });
}
HRESULT CLineTblViewTypeInfo::DeleteCellViewType(int viewCellID) noexcept
{
    // A view cell ID that the line does not know is an error here, while the master's
    // DeleteLineViewType answers S_OK in the same case.
    return common::Guarded([&] { return m_line->DeleteCell(viewCellID) ? S_OK : E_INVALIDARG; });
}
HRESULT CLineTblViewTypeInfo::Load(IStream* stream) noexcept { return ReadStream(stream, *m_line); }
HRESULT CLineTblViewTypeInfo::Save(IStream* stream) noexcept { return WriteStream(stream, *m_line); }
HRESULT CLineTblViewTypeInfo::GetPages(CAUUID* pages) noexcept
{
    return OnePage(pages, CLSID_QMTableLineViewTypeInfoPropPage);
}

// ---------------------------------------------------------------------------
// Master view type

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
// The common end of both lookups and of CreateLineViewType. A null line becomes E_INVALIDARG;
// otherwise the new line object shares the record and gets this object as owner. The cast settles
// which of the two interface bases supplies the IUnknown.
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
    // A search without a match passes a null line on, so the caller gets E_INVALIDARG with *info
    // already null.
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
        // LineInfo's E_OUTOFMEMORY is passed on, and its other failures become S_OK. The line has
        // been created by then and is not taken back, so a repeated call creates another one.
        const HRESULT hr = LineInfo(line, info);
        return hr == E_OUTOFMEMORY ? hr : S_OK;
    });
}
HRESULT CMasterTblViewTypeInfo::DeleteLineViewType(GUID typeID) noexcept
{
    // Called outside Guarded in a noexcept method, so the record's delete has to stay free of
    // exceptions. The result does not tell whether a line was found.
    m_master->DeleteLine(typeID);
    return S_OK;
}
HRESULT CMasterTblViewTypeInfo::Load(IStream* stream) noexcept { return ReadStream(stream, *m_master); }
HRESULT CMasterTblViewTypeInfo::Save(IStream* stream) noexcept { return WriteStream(stream, *m_master); }
HRESULT CMasterTblViewTypeInfo::GetPages(CAUUID* pages) noexcept
{
    return OnePage(pages, CLSID_QMTableMasterViewTypeInfoPropPage);
}

// ---------------------------------------------------------------------------
// GUI description

HRESULT CGuiDescriptionTypeInfo::GetLocation(int* location) noexcept { return Out(location, m_gui->location); }
HRESULT CGuiDescriptionTypeInfo::SetLocation(int location) noexcept
{
    m_gui->Set(m_gui->location, location);
    return S_OK;
}
HRESULT CGuiDescriptionTypeInfo::GetCommonGuiDescID(GUID* id) noexcept { return Out(id, m_gui->commonGuiDescID); }
HRESULT CGuiDescriptionTypeInfo::SetCommonGuiDescID(GUID id) noexcept
{
    m_gui->Set(m_gui->commonGuiDescID, id);
    return S_OK;
}
HRESULT CGuiDescriptionTypeInfo::GetGuiProfile(BSTR* profile) noexcept { return CopyText(m_gui->profile, profile); }
HRESULT CGuiDescriptionTypeInfo::SetGuiProfile(BSTR profile) noexcept
{
    if (!profile)
        return E_INVALIDARG;
    return common::Guarded([&] {
        // TextOf only borrows the caller's BSTR, so the profile is copied into a string that the
        // record can keep after the call.
        m_gui->Set(m_gui->profile, std::u16string(TextOf(profile)));
        return S_OK;
    });
}
HRESULT CGuiDescriptionTypeInfo::Load(IStream* stream) noexcept { return ReadStream(stream, *m_gui); }
HRESULT CGuiDescriptionTypeInfo::Save(IStream* stream) noexcept { return WriteStream(stream, *m_gui); }
HRESULT CGuiDescriptionTypeInfo::GetPages(CAUUID* pages) noexcept { return OnePage(pages, GUID{}); }

// ---------------------------------------------------------------------------
// Form view type

HRESULT CFormTblViewTypeInfo::GetTypeID(GUID* id) noexcept { return Out(id, m_form->typeID); }
HRESULT CFormTblViewTypeInfo::SetTypeID(GUID id) noexcept
{
    m_form->Set(m_form->typeID, id);
    return S_OK;
}
HRESULT CFormTblViewTypeInfo::GetTypeName(BSTR* name) noexcept { return CopyText(m_form->name, name); }
HRESULT CFormTblViewTypeInfo::SetTypeName(BSTR name) noexcept
{
    if (!name)
        return E_INVALIDARG;
    return common::Guarded([&] {
        m_form->SetName(TextOf(name));
        return S_OK;
    });
}
HRESULT CFormTblViewTypeInfo::GetGuiProfileTypeInfo(IFormViewGuiProfileTypeInfo** info) noexcept
{
    if (!info)
        return E_INVALIDARG;
    *info = nullptr;
    // The object gets the form's own GUI record, not a copy, so changes made through it are
    // changes to this form. It also holds a reference on this form object.
    return NewInfo<CGuiDescriptionTypeInfo>(m_form->gui, static_cast<IFormTblViewTypeInfo*>(this), info);
}
HRESULT CFormTblViewTypeInfo::GetDataFormTypeIDs(CAUUID* ids) noexcept
{
    // Needs no null test of its own, as CopyCounted rejects a null list before touching it. The
    // IDs are stored as a plain GUID vector, so they are copied without IdsOf.
    return common::Guarded([&] { return CopyCounted(ids, m_form->dataFormTypeIDs); });
}
HRESULT CFormTblViewTypeInfo::AddDataFormTypeID(GUID id) noexcept
{
    // Adding may have to allocate, hence Guarded; the delete below runs without it and so must not
    // throw. Neither method reports whether the ID was already in the list.
    return common::Guarded([&] {
        m_form->AddDataFormTypeID(id);
        return S_OK;
    });
}
HRESULT CFormTblViewTypeInfo::DeleteDataFormTypeID(GUID id) noexcept
{
    m_form->DeleteDataFormTypeID(id);
    return S_OK;
}
// Reads into the record that this object shares, so other objects on the same record see the
// loaded values too.
HRESULT CFormTblViewTypeInfo::Load(IStream* stream) noexcept { return ReadStream(stream, *m_form); }
HRESULT CFormTblViewTypeInfo::Save(IStream* stream) noexcept { return WriteStream(stream, *m_form); }
HRESULT CFormTblViewTypeInfo::GetPages(CAUUID* pages) noexcept
{
    return OnePage(pages, CLSID_QMTableFormViewTypeInfoPropPage);
}

}  // namespace tavrin::types
