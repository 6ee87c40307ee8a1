// The status bar's temporary text while an export runs: shown when made,
// the earlier text back when destroyed. Without a status bar nothing shows.
#pragma once

#include "idl/QMGUILibrary.h"

#include <kvcom/module.h>
#include <kvcom/ptr.h>
#include <kvcom/variant.h>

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

}  // namespace osgard
