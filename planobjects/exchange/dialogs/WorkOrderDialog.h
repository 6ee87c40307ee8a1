// CWorkOrderDialog: what the two work-order dialogs ("Создание нарядов" and
// "Загрузка нарядов") share: their frame, the message routing that starts,
// closes and centres them, and the folder chooser that opens on a folder.
#pragma once

#include <kvwin/commctrl.h>
#include <kvwin/resource.h>
#include <kvwin/user.h>
#include <kvwin/winobj.h>

#include <cstddef>
#include <optional>
#include <string>

namespace osgard {

// The style of the dialogs' controls that take the focus.
inline constexpr DWORD kWorkOrderChild = WS_CHILD | WS_VISIBLE | WS_TABSTOP;

// A modal frame with caption and system menu, 8-point "MS Shell Dlg", of
// cx x cy dialog units.
template <size_t N>
constexpr KvDialogTemplate WorkOrderDialogTemplate(short cx, short cy, const char16_t* caption,
                                                   const KvDialogItem (&items)[N]) noexcept
{
    return {WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, 0, 0, cx, cy, caption, nullptr,
            8, u"MS Shell Dlg", items, int(N)};
}

// Opens the shell's folder chooser on `start` (expanded there too when
// asked); the chosen file-system folder, or nothing when the user cancels.
std::optional<std::u16string> ChooseWorkOrderFolder(HWND owner, const std::u16string& start, UINT flags,
                                                    bool expand) noexcept;

// The message routing of a work-order dialog T: WM_INITDIALOG runs
// T::OnInit and then centres the dialog over the active window, WM_CLOSE and
// "Закрыть" (IDCANCEL) run T::OnClose, other commands go to
// T::OnCommand(id, code) and notifications to T::OnNotify; each answers
// whether it handled the message. An exception leaves the message unhandled.
template <class T>
class CWorkOrderDialog : public kv::win::DialogImpl<T> {
public:
    bool ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept
    {
        T& self = static_cast<T&>(*this);
        try {
            switch (msg) {
            case WM_INITDIALOG: {
                self.OnInit();
                HWND active = GetActiveWindow();
                this->CenterWindow(active && active != this->m_hWnd ? active : nullptr);
                result = TRUE;
                return true;
            }
            case WM_CLOSE:
                self.OnClose();
                return true;
            case WM_COMMAND:
                if (LOWORD(wParam) == IDCANCEL) {
                    self.OnClose();
                    return true;
                }
                return self.OnCommand(LOWORD(wParam), HIWORD(wParam));
            case WM_NOTIFY:
                return self.OnNotify(*reinterpret_cast<const NMHDR*>(lParam), lParam, result);
            default:
                return false;
            }
        } catch (...) {
            return false;
        }
    }
};

}  // namespace osgard
