/*
 * Hands a line's cells to callers as COM objects in two ways. The enumerator walks the line
 * itself: at each position it has the line make the cell's data object, then wraps copies of the
 * key and cell in a description. The script collection works on the cells and layout it was built
 * with, finds a cell by ID or name and returns its data object. It makes no data object itself, so
 * a cell without one is reported as not found.
 */
#include "Collections.h"

#include "common/Guarded.h"

#include <kvcom/module.h>
#include <kvcom/text.h>

namespace ostrel {

// ---------------------------------------------------------------------------
// CCellInfo

HRESULT CCellInfo::GetID(int* piID) noexcept
{
    if (!piID)
        return E_INVALIDARG;
    *piID = m_Key.Id();
    return S_OK;
}

HRESULT CCellInfo::GetName(BSTR* pbstrName) noexcept
{
    if (!pbstrName)
        return E_INVALIDARG;
    const std::u16string& name = m_Key.Name();
    *pbstrName = SysAllocStringLen(name.data(), UINT(name.size()));
    // An empty name still gives a non-null BSTR; null means there was no memory.
    return *pbstrName ? S_OK : E_OUTOFMEMORY;
}

HRESULT CCellInfo::GetData(_IData** ppData) noexcept
{
    if (!ppData)
        return E_INVALIDARG;
    return m_Cell.CopyData(ppData);
}

HRESULT CCellInfo::GetFlags(int* piFlags) noexcept
{
    if (!piFlags)
        return E_INVALIDARG;
    *piFlags = m_Key.Flags();
    return S_OK;
}

static HRESULT MakeCellInfo(_ILine* owner, const CLine* line, size_t position, ICell** ppCell) noexcept
{
    // Copying the key and cell may throw, and an exception leaving a noexcept function would end
    // the process.
    return common::Guarded([&] {
        return kv::CreateInstance<CCellInfo>(IID_ICell, reinterpret_cast<void**>(ppCell), owner,
                                             line->CellKey(position), line->Cells()[position]);
    });
}

// ---------------------------------------------------------------------------
// CCellEnum: one cell per Next whatever celt asks for, as the callers expect.

HRESULT CCellEnum::Next(ULONG, ICell** rgelt, ULONG*) noexcept
{
    if (!rgelt)
        return E_INVALIDARG;
    const auto& cells = m_pLine->Cells();
    if (m_Pos >= cells.size())
        return S_FALSE;
    // Must come before MakeCellInfo, which copies the cell: the copy then shares the object the
    // line keeps.
    HRESULT hr = m_pLine->MakeCellObject(m_Pos);
    if (SUCCEEDED(hr))
        hr = MakeCellInfo(m_pOwner, m_pLine, m_Pos, rgelt);
    // Moves on only after success, so a failed call can be repeated for the same cell.
    if (SUCCEEDED(hr))
        ++m_Pos;
    return hr;
}

HRESULT CCellEnum::Skip(ULONG) noexcept
{
    return S_FALSE;
}

HRESULT CCellEnum::Reset() noexcept
{
    m_Pos = 0;
    return S_OK;
}

HRESULT CCellEnum::Clone(IEnumCell**) noexcept
{
    return E_UNEXPECTED;
}

HRESULT CCellEnum::GetAt(int iIndex, ICell** ppCell) noexcept
{
    if (!ppCell)
        return E_INVALIDARG;
    *ppCell = nullptr;
    const auto& cells = m_pLine->Cells();
    if (iIndex < 0 || size_t(iIndex) >= cells.size())
        return E_INVALIDARG;
    HRESULT hr = m_pLine->MakeCellObject(size_t(iIndex));
    return FAILED(hr) ? hr : MakeCellInfo(m_pOwner, m_pLine, size_t(iIndex), ppCell);
}

// ---------------------------------------------------------------------------
// CCellColl

std::span<const kv::DispMember> CCellColl::DispTable()
{
    // ID 0 is DISPID_VALUE, the default member: a script can index the collection without naming
    // Item.
    static const kv::DispMember t[] = {
        kv::DispGet<CCellColl, &CCellColl::get_Item>(0, u"Item"),
        kv::DispGet<CCellColl, &CCellColl::get_Count>(1, u"Count"),
        kv::DispGet<CCellColl, &CCellColl::get__NewEnum>(DISPID_NEWENUM, u"_NewEnum"),
    };
    return t;
}

HRESULT CCellColl::get_Item(VARIANT varIndex, VARIANT* pvarItem) noexcept
{
    if (!pvarItem)
        return E_INVALIDARG;
    const VARIANT& v = kv::disp::Deref(varIndex);
    const SLineCell* found = nullptr;
    // A number is a cell's ID, not its position: 7 asks the layout where ID 7 lies, and that
    // position indexes m_Cells.
    if (v.vt == VT_I2 || v.vt == VT_I4) {
        const int id = v.vt == VT_I2 ? v.iVal : v.lVal;
        const int at = m_Layout ? m_Layout->Find(id) : -1;
        found = at < 0 ? nullptr : &m_Cells[size_t(at)];
    } else if (v.vt == VT_BSTR) {
        std::u16string_view name(v.bstrVal ? v.bstrVal : u"", v.bstrVal ? SysStringLen(v.bstrVal) : 0);
        // The first match wins. The layout is used unchecked here, so it may be null only when
        // there are no cells.
        for (size_t i = 0; i < m_Cells.size(); ++i)
            if (kv::EqualsNoCase(m_Layout->Key(i).Name(), name)) {
                found = &m_Cells[i];
                break;
            }
    } else {
        return DISP_E_BADVARTYPE;
    }
    if (!found || !found->Data())
        return DISP_E_MEMBERNOTFOUND;
    VariantInit(pvarItem);
    pvarItem->vt = VT_DISPATCH;
    pvarItem->pdispVal = found->Data();
    // This reference is the caller's, released by VariantClear.
    pvarItem->pdispVal->AddRef();
    return S_OK;
}

HRESULT CCellColl::get_Count(int* piCount) noexcept
{
    if (!piCount)
        return E_INVALIDARG;
    *piCount = int(m_Cells.size());
    return S_OK;
}

HRESULT CCellColl::get__NewEnum(IUnknown** ppEnum) noexcept
{
    return common::Guarded([&] {
        std::vector<kv::ComPtr<IDispatch>> items;
        // A cell without a data object adds a null entry, keeping the list as long as Count.
        for (const SLineCell& c : m_Cells)
            items.emplace_back(c.Data());
        return MakeVariantEnum(std::move(items), ppEnum);
    });
}

}  // namespace ostrel
