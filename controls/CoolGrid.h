// The grid control behind "QMCoolGridClass". Its model, painting and editing
// follow; until then a grid window answers every message by default.
#pragma once

#include "ControlWindow.h"

namespace hestrum {

class CCoolGrid : public CControlWindow {
protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
};

}  // namespace hestrum
