// CNetFormViewPropertyInfoPage (QMNetFormViewPropertyInfoPage, dialog 242):
// the network view's settings page in the host's property frame. It reads
// and writes the view's colours, box font and grid through the view's
// INetFormView and shows them on the colour sample (control 219). In the
// library's class table, but not registered.
#pragma once

#include "NetColorDlg.h"

#include "idl/QMNetFormViewLibrary.h"

#include <kvcom/ptr.h>
#include <kvwin/winobj.h>

namespace nodrel {

class CNetFormViewPropertyInfoPage : public kv::win::PropertyPageImpl<CNetFormViewPropertyInfoPage> {
public:
    enum : int {
        IDD = 242,
        IDC_PREVIEW = IDC_NET_PREVIEW,
        IDC_TEXT_COLOR = IDC_NET_TEXT_COLOR,
        IDC_BACK_COLOR = IDC_NET_BACK_COLOR,
        IDC_CRITICAL_LINK = IDC_NET_CRITICAL_LINK,
        IDC_REDUNDANT_LINK = 223,
        IDC_NORMAL_LINK = IDC_NET_NORMAL_LINK,
        IDC_CYCLIC_LINK = 225,
        IDC_ISOLATED_LINK = 226,
        IDC_FONT = 228,
        IDC_GRID = 229,
        IDC_BOX_COLOR = IDC_NET_BOX_COLOR,
    };

    static const KvDialogTemplate& DialogTemplate() noexcept;
    static const char16_t* Title() noexcept { return nullptr; }

    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;
    // Apply: every value through the interface (the three link colours the
    // page does not edit as it read them).
    HRESULT ApplyChanges() noexcept;

    const CColorPreview& Preview() const noexcept { return m_preview; }
    bool Grid() const noexcept { return m_grid; }

protected:
    ~CNetFormViewPropertyInfoPage() override = default;

private:
    void OnInitDialog() noexcept;
    void Changed() noexcept;

    kv::ComPtr<INetFormView> m_settings;
    CColorPreview m_preview;
    int m_cyclic = 0, m_redundant = 0, m_isolated = 0;
    bool m_grid = true;
};

}  // namespace nodrel
