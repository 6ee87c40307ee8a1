// The variant enumerator behind the _NewEnum of automation collections: an
// IEnumVARIANT of VT_DISPATCH variants over its own copy of the objects.
#pragma once

#include <kvcom/ptr.h>
#include <kvcom/unknown.h>

#include <vector>

namespace kv {

// A new enumerator over the objects, as IUnknown (E_INVALIDARG for null);
// an empty list gives an enumerator that yields nothing.
KV_EXPORT HRESULT MakeVariantEnum(std::vector<ComPtr<IDispatch>> items, IUnknown** ppEnum) noexcept;

}  // namespace kv
