// The front of the performer work orders that the module's two work-order
// methods run. The work-order dialogs are not part of this library yet: both
// operations answer E_NOTIMPL, which the module reports as a failed run.
#pragma once

#include "idl/Host.h"

#include <kvwin/windows.h>

#include <kvcom/ptr.h>

namespace osgard {

class CPerformerInfo {
public:
    CPerformerInfo(HWND owner, IForm* form) : m_owner(owner), m_form(form) {}
    virtual ~CPerformerInfo() = default;
    CPerformerInfo(const CPerformerInfo&) = delete;
    CPerformerInfo& operator=(const CPerformerInfo&) = delete;

    // The work-order creation dialog.
    virtual HRESULT Save() { return E_NOTIMPL; }
    // The work-order loading dialog.
    virtual HRESULT Load() { return E_NOTIMPL; }

protected:
    HWND m_owner;
    kv::ComPtr<IForm> m_form;
};

}  // namespace osgard
