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

}  // namespace kvhost
