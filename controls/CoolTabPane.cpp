// The tab pane control.
#include "CoolTabPane.h"

namespace hestrum {

LRESULT CCoolTabPane::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(m_hWnd, msg, wParam, lParam);
}

}  // namespace hestrum
