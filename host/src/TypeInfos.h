// The type infos that the type manager hands out: thin COM views over one
// definition of a shared, immutable catalogue.
#pragma once

#include "Catalogue.h"

#include "idl/Host.h"

#include <kvcom/object.h>

#include <memory>

namespace kvhost {

using CataloguePtr = std::shared_ptr<const Catalogue>;

HRESULT NewLineTypeInfo(CataloguePtr c, const TypeDef* t, ILineTypeInfo** out) noexcept;
HRESULT NewMasterTypeInfo(CataloguePtr c, const TypeDef* t, IMasterTypeInfo** out) noexcept;
HRESULT NewFormTypeInfo(CataloguePtr c, const TypeDef* t, IFormTypeInfo** out) noexcept;
HRESULT NewDocTypeInfo(CataloguePtr c, const TypeDef* t, IDocTypeInfo** out) noexcept;
HRESULT NewCategoryInfo(CataloguePtr c, const CategoryDef* d, ICategoryInfo** out) noexcept;

// A counted array of GUIDs / ints in task memory (null array for none).
HRESULT OutGuids(const std::vector<GUID>& ids, CAUUID* out) noexcept;
HRESULT OutInts(const std::vector<int>& ids, CAL* out) noexcept;
HRESULT OutBstr(std::u16string_view text, BSTR* out) noexcept;

// *out = v, refusing a null out-pointer.
template <class T>
HRESULT OutValue(T* out, const T& v) noexcept
{
    if (!out)
        return E_INVALIDARG;
    *out = v;
    return S_OK;
}

// *out = p with a reference of its own; E_FAIL when there is no p.
template <class T>
HRESULT OutHeld(T** out, T* p) noexcept
{
    if (!out)
        return E_INVALIDARG;
    *out = p;
    if (!p)
        return E_FAIL;
    p->AddRef();
    return S_OK;
}

// What a site answers for the object it points back at: a null out-pointer
// is refused, the answer cleared first, and a site whose owner has gone
// fails; `ask(owner)` gives the rest.
template <class Owner, class T, class Ask>
HRESULT AskOwner(Owner* owner, T** out, Ask ask) noexcept
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    return owner ? ask(owner) : E_FAIL;
}

}  // namespace kvhost
