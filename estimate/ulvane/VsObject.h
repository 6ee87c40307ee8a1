// What the value objects of Ulvane share: the type information answers of
// their IDispatch (there is no binary type library) and the copying of their
// texts in and out.
#pragma once

#include "common/Guarded.h"
#include "idl/QMVessaObjectsLibrary.h"

#include <kvcom/dispatch.h>
#include <kvcom/object.h>
#include <kvcom/ptr.h>

#include <vector>

namespace ulvane {

template <class Derived, class... Interfaces>
class VsObject : public kv::ComImpl<Derived, Interfaces...> {
public:
    // Index 0 is the only type information there would be; none is built.
    HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** info) noexcept override
    {
        if (index != 0)
            return DISP_E_BADINDEX;
        if (!info)
            return E_POINTER;
        *info = nullptr;
        return E_NOTIMPL;
    }

protected:
    ~VsObject() override = default;
};

// A new copy of a stored text (null stays null); E_POINTER for a null out-pointer.
HRESULT CopyText(const kv::Bstr& stored, BSTR* out) noexcept;
// Stores a copy of `value`: E_POINTER for null, nothing for the very string stored.
HRESULT StoreText(kv::Bstr& stored, BSTR value) noexcept;

// The item of a collection as a VT_DISPATCH variant with a new reference.
HRESULT ItemVariant(IUnknown* object, VARIANT* out) noexcept;
// An enumerator over VT_DISPATCH copies of the items, in list order.
HRESULT NewEnumOf(const std::vector<kv::ComPtr<IUnknown>>& items, IUnknown** out) noexcept;
template <class I>
HRESULT NewEnumOf(const std::vector<kv::ComPtr<I>>& items, IUnknown** out) noexcept
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    return common::Guarded([&] {
        std::vector<kv::ComPtr<IUnknown>> all(items.begin(), items.end());
        return NewEnumOf(all, out);
    }, E_OUTOFMEMORY);
}

template <class T>
HRESULT CopyValue(const T& stored, T* out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = stored;
    return S_OK;
}

}  // namespace ulvane
