// PageIcons: the icons of the plan's property pages (the add and remove
// buttons), and putting one on a button.
#pragma once

#include <kvwin/windows.h>

namespace osgard::pages {

// Icon resources of the pages' buttons.
enum PageIcon : int {
    IDI_PAGE_ADD = 274,
    IDI_PAGE_REMOVE = 276,
};

// Shows icon `icon` on the dialog's button `buttonId` (BM_SETIMAGE).
void SetButtonIcon(HWND dialog, int buttonId, PageIcon icon) noexcept;

}  // namespace osgard::pages
