// The rate collection.
#include "VsExpenses.h"

#include <kvcom/variant.h>

namespace ulvane {

// Serves a list of rates to automation clients by zero-based index, by count and by enumeration.
// Items leave as VT_DISPATCH variants that refer to the stored rates, not to copies of them.
std::span<const kv::DispMember> CExpenses::DispTable()
{
    using C = CExpenses;
    static const kv::DispMember t[] = {
        kv::DispGet<C, &C::get_Item>(DISPID_VALUE, u"Item"),
        kv::DispGet<C, &C::get_Count>(1, u"Count"),
        kv::DispGet<C, &C::get__NewEnum>(DISPID_NEWENUM, u"_NewEnum"),
    };
    return t;
}

HRESULT CExpenses::get_Item(int32_t index, VARIANT* item) noexcept
{
    if (!item)
        return E_INVALIDARG;
    // Sets VT_EMPTY without freeing anything, so the caller must not pass a variant that still
    // owns a value.
    VariantInit(item);
    if (index < 0 || size_t(index) >= m_items.size())
        return DISP_E_BADINDEX;
    return ItemVariant(m_items[size_t(index)].Get(), item);
}

HRESULT CExpenses::get_Count(int32_t* count) noexcept
{
    if (!count)
        return E_INVALIDARG;
    *count = int32_t(m_items.size());
    return S_OK;
}

HRESULT CExpenses::get__NewEnum(IUnknown** items) noexcept
{
    return NewEnumOf(m_items, items);
}

}  // namespace ulvane
