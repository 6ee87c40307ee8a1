// A menu band of titles, submenus and points built element by element, as
// profile loading builds it, for the menu tests.
#pragma once

#include "bands/Band.h"
#include "menus/MainMenuItem.h"
#include "menus/MenuPoint.h"
#include "menus/MenuSeparator.h"
#include "menus/SubMenu.h"
#include "support/ElementXml.h"
#include "support/GuiFakes.h"
#include "support/GuiTestHost.h"

#include <string>

namespace gui::test {

class MenuFixture : public GuiTestHost {
protected:
    void SetUp() override;
    void TearDown() override;

    kv::ComPtr<dwnd::CMainMenuItem> AddTitle(std::u16string_view name);
    kv::ComPtr<dwnd::CSubMenu> AddSubMenu(IGUIElement* parent, std::u16string_view name);
    // A point with parameters (Parameter elements) under parent, bound to command when given.
    kv::ComPtr<dwnd::CMenuPoint> AddPoint(IGUIElement* parent, std::u16string_view parameters,
                                          ICommand* command = nullptr);
    void AddSeparator(IGUIElement* parent);
    kv::ComPtr<CTestCommand> NewCommand(bool enabled = true, bool checked = false);

    HWND Band() const;
    // A message sent to a window, a point given in its client coordinates.
    static LRESULT Send(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // The middle of an element's rectangle as lParam.
    static LPARAM Middle(IGUIElement* element);

    kv::ComPtr<dwnd::CBand> band;
};

}  // namespace gui::test
