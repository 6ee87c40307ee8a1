/*
 * Keeps one profile's elements by name, passes those that are bands on to the docking panel, and
 * drives that panel when the profile is shown, hidden or laid out. LayOut stores its rectangle
 * even while the profile is hidden, so Show can place the panel by the latest one. Thread messages
 * reach the pre-filter first and the panel only if the filter lets them through.
 */
#include "profile/Profile.h"

#include <kvwin/windows.h>

namespace dwnd {

namespace {

POINT ClientOrigin(HWND window)
{
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    return origin;
}

}  // namespace

CProfile::CProfile(HWND mainWindow, IGUIStatusBar* bar)
    : main(mainWindow), panel(std::make_unique<CPanelBar>(mainWindow, ClientOrigin(mainWindow))), statusBar(bar), preFilter(mainWindow)
{
}

CProfile::~CProfile()
{
    // References held elsewhere can keep the site alive longer than the profile; once detached it
    // answers E_UNEXPECTED instead of pointing at a dead profile.
    if (site)
        site->Detach();
    // The panel lets go of its bands before the elements (and their windows) go.
    panel.reset();
    elements.clear();
}

void CProfile::LayOut(const RECT& rc) noexcept
{
    area = dockingArea = rc;
    if (!shown)
        return;
    if (statusBar) {
        RECT bar{};
        // Only the height counts, whatever coordinates the bar reports: top 700 and bottom 722
        // take 22 pixels off the docking area.
        if (SUCCEEDED(statusBar->GetWndPos(&bar)))
            dockingArea.bottom -= bar.bottom - bar.top;
        statusBar->UpdateLayout();
    }
    panel->SetDockingArea(dockingArea);
}

void CProfile::Show() noexcept
{
    if (shown)
        return;
    // Must be set before LayOut, which stops early while the profile is hidden.
    shown = true;
    LayOut(area);
    panel->ShowAll();
}

void CProfile::Hide() noexcept
{
    if (!shown)
        return;
    panel->HideAll();
    shown = false;
}

void CProfile::SetContainer(HWND window) noexcept
{
    container = window;
    panel->SetContainer(window);
}

IGUISite* CProfile::Site() noexcept
{
    if (!site)
        kv::CreateObject(&site, this);
    return site;
}

HRESULT CProfile::Register(const std::u16string& elementName, IUnknown* element)
{
    if (elements.count(elementName))
        return S_FALSE;
    elements.emplace(elementName, element);
    kv::ComPtr<IGUIBand> band;
    if (SUCCEEDED(element->QueryInterface(IGUIBand::iid, band.PutVoid())) && band && panel)
        panel->AddBand(elementName, band);
    return S_OK;
}

HRESULT CProfile::Lookup(const std::u16string& elementName, IUnknown** element) const noexcept
{
    auto found = elements.find(elementName);
    if (found == elements.end())
        return E_INVALIDARG;
    if (!element)
        return E_POINTER;
    return found->second.CopyTo(element);
}

bool CProfile::OnThreadMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    // With alive false the message counts as swallowed, and neither the filters nor the panel see
    // it.
    if (!alive)
        return true;
    if (preFilter.Run(window, message, wParam, lParam))
        return true;
    return panel && panel->OnThreadMessage(window, message, wParam, lParam);
}

}  // namespace dwnd
