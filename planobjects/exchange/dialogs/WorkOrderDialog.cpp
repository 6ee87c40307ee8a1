/*
 * Shows the shell's folder chooser and turns the picked item into a file-system path. The start
 * folder and the expand flag travel as a pair on the caller's stack through bi.lParam to the
 * callback, which applies them once the browser window is initialized; SHBrowseForFolderW is
 * modal, so the pair outlives its use. Cancel, an item that has no path and an exception all end
 * as nullopt.
 */
#include "exchange/dialogs/WorkOrderDialog.h"

#include <kvwin/commdlg.h>

namespace osgard {

namespace {

int WorkOrderBrowseCallback(HWND browser, UINT msg, LPARAM, LPARAM data)
{
    const auto* start = reinterpret_cast<const std::pair<const char16_t*, bool>*>(data);
    if (msg == BFFM_INITIALIZED && start && start->first) {
        SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(start->first));
        if (start->second)
            SendMessageW(browser, BFFM_SETEXPANDED, TRUE, reinterpret_cast<LPARAM>(start->first));
    }
    return 0;
}

}  // namespace

std::optional<std::u16string> ChooseWorkOrderFolder(HWND owner, const std::u16string& start, UINT flags,
                                                    bool expand) noexcept
{
    try {
        const std::pair<const char16_t*, bool> opening{start.c_str(), expand};
        char16_t display[MAX_PATH] = {};
        BROWSEINFOW bi{};
        bi.hwndOwner = owner;
        bi.pszDisplayName = display;
        bi.ulFlags = flags;
        bi.lpfn = &WorkOrderBrowseCallback;
        bi.lParam = reinterpret_cast<LPARAM>(&opening);
        PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&bi);
        if (!chosen)
            return std::nullopt;
        char16_t folder[MAX_PATH] = {};
        const bool read = SHGetPathFromIDListW(chosen, folder);
        // Freed before the result is tested, so both outcomes release the item list.
        CoTaskMemFree(chosen);
        if (!read)
            return std::nullopt;
        return std::u16string(folder);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace osgard
