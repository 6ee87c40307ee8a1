// The tab pane control.
#include "CoolTabPane.h"

namespace hestrum {

LRESULT CCoolTabPane::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(m_hWnd, msg, wParam, lParam);
}

}  // namespace hestrum
