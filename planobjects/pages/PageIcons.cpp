// The pages' icons: a resource table of their own, apart from the library's
// other tables (the library's module handle holds those), registered once
// per process on first use.
#include "PageIcons.h"

#include <kvwin/commctrl.h>
#include <kvwin/resource.h>

#include <mutex>

// Compiled in from res/ (kv_embed_bitmaps).
extern const KvResource PageIconTable[];
extern const size_t PageIconTableCount;

namespace osgard::pages {

namespace {

HINSTANCE IconModule() noexcept
{
    static const char anchor = 0;
    static std::once_flag registered;
    HINSTANCE module = reinterpret_cast<HINSTANCE>(const_cast<char*>(&anchor));
    try {
        std::call_once(registered, [module] { KvRegisterResources(module, PageIconTable, PageIconTableCount); });
    } catch (...) {
    }
    return module;
}

}  // namespace

void SetButtonIcon(HWND dialog, int buttonId, PageIcon icon) noexcept
{
    if (HICON picture = LoadIconW(IconModule(), MAKEINTRESOURCEW(icon)))
        SendDlgItemMessageW(dialog, buttonId, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(picture));
}

}  // namespace osgard::pages
