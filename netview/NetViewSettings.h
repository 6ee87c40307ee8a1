// CNetViewSettings: what the network view remembers of its look: the zoom,
// the colours, the box font, the grid switch and the successor list's size.
// Its notice, stream, undo, dialogs and page come with the view's settings
// commands; here only the defaults the view reads.
#pragma once

#include <kvgdi/wingdi.h>
#include <kvwin/windows.h>

#include <cstring>

namespace nodrel {

struct CNetViewSettings {
    CNetViewSettings() noexcept
    {
        std::memset(&font, 0, sizeof font);
        font.lfHeight = 12;  // points
        font.lfWeight = FW_NORMAL;
        font.lfCharSet = 204;
        std::memcpy(font.lfFaceName, "Tahoma", 7);
        backgroundColor = GetSysColor(COLOR_WINDOW);
        textColor = GetSysColor(COLOR_WINDOWTEXT);
    }

    int zoom = 75;
    COLORREF backgroundColor = RGB(255, 255, 255);
    COLORREF boxColor = RGB(255, 255, 255);
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF linkColor = RGB(0, 0, 0);
    COLORREF criticalLinkColor = RGB(224, 64, 0);
    COLORREF redundantLinkColor = RGB(0, 0, 255);
    COLORREF cyclicLinkColor = RGB(255, 0, 0);
    COLORREF isolatedLinkColor = RGB(0, 255, 0);
    LOGFONTA font;
    bool grid = true;
    int listWidth = 100;
    int listHeight = 150;
    bool modified = false;
};

}  // namespace nodrel
