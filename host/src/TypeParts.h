// What forms and masters take from their types besides properties: the
// external modules, the property pages and the scripts; and the private
// contract through which a master finds its own type at its form.
#pragma once

#include "TypeInfos.h"

#include "idl/Host.h"

#include <kvcom/object.h>
#include <kvcom/ptr.h>

#include <string>
#include <vector>

namespace kvhost {

// Answered by the site a form gives its masters: a master that was loaded
// rather than initialised finds its type (and so its recalc modules) here.
struct IMasterTypeSource : IUnknown {
    KV_INTERFACE_ID(IUnknown, "0F3B8E52-6C1D-4A97-B2E4-5D8C1A7F9E30");
    virtual HRESULT GetMasterTypeInfo(GUID typeID, IMasterTypeInfo** info) noexcept = 0;  // 3
};
inline constexpr IID IID_IMasterTypeSource = IMasterTypeSource::iid;

struct ExtModule {
    std::u16string name;
    std::u16string progId;
    int flags = 0;
    kv::ComPtr<IDispatch> object;
};

struct TypeParts {
    std::vector<ExtModule> modules;      // only those whose class could be created
    std::vector<std::u16string> pages;   // ProgIDs, no repeats (case ignored)
    std::vector<std::u16string> scripts; // names
};

HRESULT ReadTypeParts(IFormTypeInfo* info, TypeParts& out) noexcept;
HRESULT ReadTypeParts(IMasterTypeInfo* info, TypeParts& out) noexcept;

// The class IDs of the pages whose ProgIDs resolve, without repeats.
HRESULT PageClsids(const std::vector<std::u16string>& pages, CAUUID* out) noexcept;

// _IExtModules over a snapshot of a module list.
HRESULT NewExtModules(const std::vector<ExtModule>& modules, _IExtModules** out) noexcept;

std::u16string ToU16(BSTR b);

// The plan catalogue compiled into the library, parsed once: what a form or
// master without a site builds from.
CataloguePtr PlanTypes() noexcept;

}  // namespace kvhost
