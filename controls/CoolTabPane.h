// The tab pane control behind "QMCoolTabPaneClass". Its tabs, buttons and painting
// follow; until then a tab pane window answers every message by default.
#pragma once

#include "ControlWindow.h"

namespace hestrum {

class CCoolTabPane : public CControlWindow {
protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
};

}  // namespace hestrum
