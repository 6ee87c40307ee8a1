// The host interfaces a line talks to: type information of line types and
// cells, the script host, and the property-page interfaces of the OLE frame.
#pragma once

#include <kvcom/ole.h>
#include <kvcom/unknown.h>
#include <kvstorage/storage.h>

#include "idl/Host.h"

namespace ostrel {

// The host's script host ("Quillet.ScriptHost"), as far as lines call it.
struct IScriptHost : IUnknown {
    KV_INTERFACE_ID(IUnknown, "AAB91889-A278-41BF-9735-7F52284BAD31");
    virtual HRESULT SetLanguage(BSTR bstrLanguage) noexcept = 0;
    virtual HRESULT AddNamedItem(BSTR bstrName, IDispatch* pItem) noexcept = 0;
    virtual HRESULT Initialize() noexcept = 0;
    virtual HRESULT AddScriptText(BSTR bstrText) noexcept = 0;
    virtual HRESULT Run() noexcept = 0;
};

}  // namespace ostrel
