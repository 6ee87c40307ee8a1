// PlanPropPage: what every property page of the plan shares over the window
// layer's property page: the page information with the record's own size,
// Apply handed to the page whatever its state, the keyboard messages offered
// to the dialog, the control-parent style kept, the dirty pulse that
// ignores the changes arising while the controls are filled, and the site
// told of a written Apply.
#pragma once

#include <kvwin/olectl.h>
#include <kvwin/winobj.h>

#include <string>

namespace osgard::pages {

template <class T, class... Extra>
class PlanPropPage : public kv::win::PropertyPageImpl<T, Extra...> {
    using Base = kv::win::PropertyPageImpl<T, Extra...>;

public:
    HRESULT GetPageInfo(PROPPAGEINFO* pPageInfo) noexcept override
    {
        HRESULT hr = Base::GetPageInfo(pPageInfo);
        if (SUCCEEDED(hr))
            pPageInfo->cb = sizeof(PROPPAGEINFO);
        return hr;
    }

    // Every page decides on its own what Apply writes and how it leaves the
    // dirty flag.
    HRESULT Apply() noexcept override { return static_cast<T*>(this)->ApplyChanges(); }

#pragma push_macro("TranslateAccelerator")
#undef TranslateAccelerator
    HRESULT TranslateAccelerator(MSG* pMsg) noexcept { return OfferToDialog(pMsg); }
    HRESULT TranslateAcceleratorW(MSG* pMsg) noexcept { return OfferToDialog(pMsg); }
#pragma pop_macro("TranslateAccelerator")

    // A change typed by the user: the site hears DIRTY each time, after CLEAN
    // when the page was dirty already. Nothing while the controls are filled.
    void Pulse() noexcept
    {
        if (!m_initialised || m_filling)
            return;
        if (this->m_dirty) {
            this->m_dirty = false;
            if (this->m_pageSite)
                this->m_pageSite->OnStatusChange(PROPPAGESTATUS_CLEAN);
        }
        this->m_dirty = true;
        if (this->m_pageSite)
            this->m_pageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
    }

protected:
    ~PlanPropPage() override = default;

    // The end of an Apply that wrote the page: the site hears DIRTY when the
    // page was clean, then CLEAN.
    void ReportApplied() noexcept
    {
        if (!this->m_dirty) {
            this->m_dirty = true;
            if (this->m_pageSite)
                this->m_pageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
        }
        this->m_dirty = false;
        if (this->m_pageSite)
            this->m_pageSite->OnStatusChange(PROPPAGESTATUS_CLEAN);
    }

    // Runs a dialog initialisation: its changes are the page's own, an
    // exception ends it, and the page counts as initialised afterwards.
    template <class Fill>
    void Initialise(Fill&& fill) noexcept
    {
        m_filling = true;
        try {
            fill();
        } catch (...) {
        }
        m_initialised = true;
        m_filling = false;
    }

    // The whole text of a control of the page.
    std::u16string ControlText(int id) const
    {
        HWND control = this->GetDlgItem(id);
        std::u16string text(size_t(GetWindowTextLengthW(control)) + 1, u'\0');
        text.resize(size_t(GetWindowTextW(control, text.data(), int(text.size()))));
        return text;
    }

    // Set once the first dialog initialisation filled every control; never
    // cleared, so a later activation fills its controls with it set.
    bool m_initialised = false;
    // Set while a dialog initialisation fills the controls: the changes that
    // raises are the page's own, also on a later activation.
    bool m_filling = false;

private:
    HRESULT OfferToDialog(MSG* msg) noexcept
    {
        if (!msg || !this->m_hWnd)
            return S_FALSE;
        const bool keyboard = msg->message >= 256 && msg->message <= 265;
        const bool mouse = msg->message >= 512 && msg->message <= 525;
        if (!keyboard && !mouse)
            return S_FALSE;
        return IsDialogMessageW(this->m_hWnd, msg) ? S_OK : S_FALSE;
    }
};

}  // namespace osgard::pages
