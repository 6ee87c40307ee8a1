// A resource as an automation object.
#include "VsResource.h"

#include "common/Guarded.h"

#include <kvcom/enumvariant.h>
#include <kvcom/variant.h>

namespace ulvane {

// Holds the text and variant helpers that the value objects share, followed by the resource object
// itself. Texts are copied on the way in and on the way out, so no caller ever shares a string
// with an object. The collections use ItemVariant for one item and NewEnumOf for a whole list.
HRESULT CopyText(const kv::Bstr& stored, BSTR* out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!stored.Get())
        return S_OK;
    *out = SysAllocStringByteLen(reinterpret_cast<const char*>(stored.Get()), SysStringByteLen(stored.Get()));
    // The source is not null at this point, so a null result can only mean that memory ran out.
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT StoreText(kv::Bstr& stored, BSTR value) noexcept
{
    if (!value)
        return E_POINTER;
    // Compares the pointers, not the characters: an equal text in another string is still copied.
    if (value == stored.Get())
        return S_OK;
    // Copied by byte length, so embedded null characters survive. The copy is made before the old
    // text is given up, so a failed allocation leaves the stored text as it was.
    BSTR copy = SysAllocStringByteLen(reinterpret_cast<const char*>(value), SysStringByteLen(value));
    if (!copy)
        return E_OUTOFMEMORY;
    stored.Attach(copy);
    return S_OK;
}

HRESULT ItemVariant(IUnknown* object, VARIANT* out) noexcept
{
    IDispatch* dispatch = nullptr;
    // The object must not be null. The reference gained here passes to the variant, and clearing
    // the variant releases it.
    HRESULT hr = object->QueryInterface(IDispatch::iid, reinterpret_cast<void**>(&dispatch));
    // The variant is left untouched on failure, which is why the collections initialize it before
    // they call.
    if (FAILED(hr))
        return hr;
    out->vt = VT_DISPATCH;
    out->pdispVal = dispatch;
    return S_OK;
}

// The header's template ends here: for a vector of IUnknown pointers this plain overload is
// preferred, so the template doesn't call itself. The null check of out is done there, not here.
HRESULT NewEnumOf(const std::vector<kv::ComPtr<IUnknown>>& items, IUnknown** out) noexcept
{
    return common::Guarded([&] {
        std::vector<kv::ComPtr<IDispatch>> copies;
        for (const kv::ComPtr<IUnknown>& item : items)
            copies.push_back(item.As<IDispatch>());
        // The enumerator gets a list of its own, so replacing the collection's content later
        // doesn't disturb a running enumeration.
        return kv::MakeVariantEnum(std::move(copies), out);
    }, E_OUTOFMEMORY);
}

std::span<const kv::DispMember> CVsResource::DispTable()
{
    using C = CVsResource;
    static const kv::DispMember t[] = {
        kv::DispGet<C, &C::get_Type>(1, u"Type"),       kv::DispGet<C, &C::get_Code>(2, u"Code"),
        kv::DispGet<C, &C::get_Name>(3, u"Name"),       kv::DispGet<C, &C::get_Unit>(4, u"Unit"),
        kv::DispGet<C, &C::get_Rate>(5, u"Rate"),       kv::DispGet<C, &C::get_Price>(6, u"Price"),
        kv::DispGet<C, &C::get_AvgGrade>(7, u"AvgGrade"),
    };
    return t;
}

HRESULT CVsResource::SetType(int32_t value) noexcept
{
    m_type = value;
    return S_OK;
}
// StoreText's rules apply to the three texts: null gives E_POINTER and keeps the old text.
HRESULT CVsResource::SetCode(BSTR value) noexcept { return StoreText(m_code, value); }
HRESULT CVsResource::SetName(BSTR value) noexcept { return StoreText(m_name, value); }
HRESULT CVsResource::SetUnit(BSTR value) noexcept { return StoreText(m_unit, value); }
HRESULT CVsResource::SetRate(double value) noexcept
{
    m_rate = value;
    return S_OK;
}
HRESULT CVsResource::SetPrice(double value) noexcept
{
    m_price = value;
    return S_OK;
}
HRESULT CVsResource::SetAvgGrade(double value) noexcept
{
    m_avgGrade = value;
    return S_OK;
}

}  // namespace ulvane
