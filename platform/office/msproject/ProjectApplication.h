// Our stand-in for MS Project's automation object model: the application
// (registered under MS Project's application CLSID), its active project and
// the collections and objects the plan's export uses, each reached by name
// through IDispatch. "FileSaveAs" writes the project as MSPDI XML.
#pragma once

#include <kvcom/unknown.h>

namespace msproject {

inline constexpr CLSID CLSID_ProjectApplication = kv::MakeGuid("36D27C48-A1E8-11D3-BA55-00C04F72F325");

HRESULT GetProjectApplicationClassObject(REFIID riid, void** ppv) noexcept;

}  // namespace msproject
