// The host window of the control tests.
#include "ControlHost.h"

#include "common/ui/AnsiText.h"
#include "idl/QMCommonControlsLibrary.h"

#include <string_view>

namespace hestrum::test {
namespace {

// Registers a window class once and creates a top-level window whose procedure turns each
// WM_NOTIFY into a Notice. The window reaches its ControlHost through GWLP_USERDATA, so
// notifications that come before the constructor has stored the pointer are answered with 0 and
// not recorded. The value returned to the sender is looked up by notification code in `answers`,
// so a test has to fill that in before it triggers the notification.
constexpr const char16_t* kHostClass = u"HestrumTestHost";

LRESULT HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NOTIFY) {
        if (auto* host = reinterpret_cast<ControlHost*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            Notice notice{wParam, header->hwndFrom, header->idFrom, int(header->code)};
            // The sender's class decides which larger structure lParam points to. Casting without
            // this check would read past the end of a plain NMHDR.
            char16_t sender[64] = {};
            GetClassNameW(header->hwndFrom, sender, 64);
            if (std::u16string_view(sender) == u"QMCoolGridClass") {
                const auto* cell = reinterpret_cast<const NMCGCELL*>(lParam);
                notice.row = cell->row;
                notice.column = cell->column;
            }
            // The code is unsigned in NMHDR; as an int it can be tested against the range from
            // CTPN_ENDLABELEDITA up to CTPN_BEGINLABELEDITW.
            if (std::u16string_view(sender) == u"QMCoolTabPaneClass" && int(header->code) <= CTPN_BEGINLABELEDITW &&
                int(header->code) >= CTPN_ENDLABELEDITA) {
                const auto* item = reinterpret_cast<const NMCTPITEM*>(lParam);
                const bool wide = header->code == UINT(CTPN_BEGINLABELEDITW) || header->code == UINT(CTPN_ENDLABELEDITW);
                // The text is copied because the sender's buffer need not outlive the message.
                notice.text = wide ? std::u16string(static_cast<const char16_t*>(item->item.pszText))
                                   : common::FromAnsi(static_cast<const char*>(item->item.pszText));
                notice.size = item->item.cchTextMax;
            }
            host->notices.push_back(notice);
            // find() instead of operator[], so that a code without an answer adds no entry to the
            // test's map.
            auto answer = host->answers.find(int(header->code));
            return answer == host->answers.end() ? 0 : answer->second;
        }
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

ControlHost::ControlHost()
{
    // A static local is initialised once per process, so a second host does not try to register
    // the same class name again.
    static const ATOM registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &HostProc;
        wc.lpszClassName = kHostClass;
        return RegisterClassW(&wc);
    }();
    (void)registered;
    m_hWnd = CreateWindowExW(0, kHostClass, u"host", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                             nullptr, nullptr);
    // The window keeps this address, so the object must stay where it is; the header deletes
    // copying for that reason too.
    SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

ControlHost::~ControlHost()
{
    // Destroying the window destroys its children as well. The members still exist while this body
    // runs, so notices sent on the way out can still be stored.
    if (m_hWnd)
        DestroyWindow(m_hWnd);
}

HWND ControlHost::CreateChild(const char16_t* className, int id, int width, int height, DWORD style)
{
    // Any nonzero style replaces the default completely, so the caller has to include WS_CHILD.
    // For a child window the menu argument carries the control ID.
    return CreateWindowExW(0, className, u"", style ? style : WS_CHILD | WS_VISIBLE, 0, 0, width, height, m_hWnd,
                           reinterpret_cast<HMENU>(INT_PTR(id)), nullptr, nullptr);
}

}  // namespace hestrum::test
