#include "bands/PanelBar.h"

#include <kvwin/windows.h>

namespace dwnd {

void CPanelBar::AddBand(const std::u16string& name, IGUIBand* band)
{
    if (!band)
        return;
    m_names.push_back(name);
    m_bands.emplace_back(band);
    if (name == u"Menu")
        m_menuBand = band;
}

void CPanelBar::ShowAll() noexcept
{
    for (auto& band : m_bands)
        band->ShowWnd(1);
}

void CPanelBar::HideAll() noexcept
{
    for (auto& band : m_bands)
        band->ShowWnd(0);
}

void CPanelBar::SetDockingArea(const RECT& area) noexcept
{
    m_area = area;
    if (IsWindow(m_container))
        MoveWindow(m_container, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
}

}  // namespace dwnd
