// The grid control.
#include "CoolGrid.h"

namespace hestrum {

LRESULT CCoolGrid::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(m_hWnd, msg, wParam, lParam);
}

}  // namespace hestrum
