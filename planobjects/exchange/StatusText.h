// The status bar's temporary text while an export or import runs: shown
// when made, the earlier text back when destroyed. Without a status bar
// nothing shows. And the wait cursor meanwhile.
#pragma once

#include "idl/QMGUILibrary.h"

#include <kvcom/module.h>
#include <kvcom/ptr.h>
#include <kvcom/variant.h>
#include <kvwin/user.h>

namespace osgard {

class TemporaryStatus {
public:
    explicit TemporaryStatus(const char16_t* text)
    {
        kv::ComPtr<IGUIStatusBar> bar;
        if (FAILED(CoCreateInstance(CLSID_QMStatusBar, nullptr, CLSCTX_INPROC_SERVER, IGUIStatusBar::iid,
                                    bar.PutVoid())) ||
            !bar)
            return;
        BSTR shown = SysAllocString(text);
        bar->SetTemporaryStatus(shown, m_restorer.GetAddressOf());
        SysFreeString(shown);
    }

private:
    kv::ComPtr<IUnknown> m_restorer;
};

// The wait cursor while it lives, the earlier one after.
class WaitCursor {
public:
    WaitCursor() : m_previous(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { SetCursor(m_previous); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    HCURSOR m_previous;
};

}  // namespace osgard
