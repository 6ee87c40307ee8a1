// The host interfaces a line talks to: type information of line types and
// cells, the script host, and the property-page interfaces of the OLE frame.
#pragma once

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

#if __has_include(<kvcom/ole.h>)
#include <kvcom/ole.h>
#else
struct ISpecifyPropertyPages : IUnknown {
    KV_INTERFACE_ID(IUnknown, "B196B28B-BAB4-101A-B69C-00AA00341D07");
    virtual HRESULT GetPages(CAUUID* pPages) noexcept = 0;
};
inline constexpr IID IID_ISpecifyPropertyPages = ISpecifyPropertyPages::iid;
inline constexpr IID IID_IPropertyPage = kv::MakeGuid("B196B28D-BAB4-101A-B69C-00AA00341D07");
#endif
