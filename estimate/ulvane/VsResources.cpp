// The resource collection.
#include "VsResources.h"

#include <kvcom/text.h>
#include <kvcom/variant.h>

namespace ulvane {

// Serves a list of resources to automation clients, by position or by resource code, with a count
// and an enumerator. The lookup unwraps the key, then branches on its type; a code is searched for
// from the front of the list. Items go out as references to the stored objects.
std::span<const kv::DispMember> CResources::DispTable()
{
    using C = CResources;
    static const kv::DispMember t[] = {
        kv::DispGet<C, &C::get_Item>(DISPID_VALUE, u"Item"),
        kv::DispGet<C, &C::get_Count>(1, u"Count"),
        kv::DispGet<C, &C::get__NewEnum>(DISPID_NEWENUM, u"_NewEnum"),
    };
    return t;
}

HRESULT CResources::get_Item(VARIANT index, VARIANT* item) noexcept
{
    if (!item)
        return E_INVALIDARG;
    VariantInit(item);
    // Script engines may pass a variable as a reference to another variant. One level is followed;
    // a reference with a null target stays as it is and ends in the default branch.
    const VARIANT& key = (index.vt == (VT_BYREF | VT_VARIANT) && index.pvarVal) ? *index.pvarVal : index;
    switch (key.vt) {
    case VT_I2:
    case VT_I4: {
        // Both integer widths are widened to 64 bits, so the comparison with the size is signed
        // and a negative index is caught.
        const int64_t at = key.vt == VT_I2 ? key.iVal : key.lVal;
        if (at < 0 || at >= int64_t(m_items.size()))
            return E_INVALIDARG;
        return ItemVariant(m_items[size_t(at)].Get(), item);
    }
    case VT_BSTR:
        for (const kv::ComPtr<_IVsResource>& resource : m_items) {
            // Declared inside the loop, so each pass starts with an empty string and frees the
            // copy that get_Code made.
            kv::Bstr code;
            resource->get_Code(&code);
            // A null BSTR is a valid empty string: SysStringLen gives 0 for it, and it is compared
            // as such. The scan is linear, so with duplicate codes the later ones can be reached
            // only by index.
            if (kv::EqualsNoCase(code.View(), std::u16string_view(key.bstrVal ? key.bstrVal : u"",
                                                                  SysStringLen(key.bstrVal))))
                return ItemVariant(resource.Get(), item);
        }
        return DISP_E_MEMBERNOTFOUND;
    default:
        return DISP_E_BADVARTYPE;
    }
}

HRESULT CResources::get_Count(int32_t* count) noexcept
{
    if (!count)
        return E_INVALIDARG;
    *count = int32_t(m_items.size());
    return S_OK;
}

HRESULT CResources::get__NewEnum(IUnknown** items) noexcept
{
    return NewEnumOf(m_items, items);
}

}  // namespace ulvane
