// The user at the keyboard, in a process that has no screen: the clock that
// drives timers, the input that tests (and the command-line host) inject, and
// the scriptable user that answers message boxes, modal dialogs, pop-up menus
// and the common dialogs.
//
// Answers are queued per kind and taken first in, first out. A modal dialog
// script is matched by template ID or by caption; its action runs inside the
// dialog's modal loop once the dialog is initialised and idle, and works
// through ordinary messages (SetField, PressButton, ...). Without a script a
// message box takes its default button and writes its caption and text to
// standard error, a modal dialog is cancelled (IDCANCEL), a pop-up menu and
// the common dialogs are dismissed.
#pragma once

#include <kvwin/windows.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::win {

// ---------------------------------------------------------------------------
// The clock. Time starts at 0 and moves only when a test advances it; timers
// that come due are delivered by the message loop as WM_TIMER.
KV_EXPORT DWORD Now() noexcept;
KV_EXPORT void AdvanceClock(DWORD milliseconds) noexcept;

// ---------------------------------------------------------------------------
// Input, in screen coordinates, turned into the messages Windows would send
// (mouse messages to the capture or to the window under the point, keys to
// the focus window, double clicks for CS_DBLCLKS classes). Messages are
// queued; PumpMessages (or the application's own loop) delivers them.
enum class Button { Left, Right, Middle };
KV_EXPORT void MouseMove(int x, int y) noexcept;
KV_EXPORT void MouseDown(Button b, int x, int y) noexcept;
KV_EXPORT void MouseUp(Button b, int x, int y) noexcept;
KV_EXPORT void Click(int x, int y, Button b = Button::Left) noexcept;
KV_EXPORT void DoubleClick(int x, int y) noexcept;
KV_EXPORT void Wheel(int x, int y, int delta) noexcept;
// A point in a window's client area, in screen coordinates.
KV_EXPORT POINT ClientPoint(HWND hWnd, int x, int y) noexcept;
KV_EXPORT void KeyDown(UINT vk) noexcept;
KV_EXPORT void KeyUp(UINT vk) noexcept;
KV_EXPORT void PressKey(UINT vk) noexcept;  // down, then up
KV_EXPORT void TypeText(std::u16string_view text) noexcept;
// Delivers every queued message, paint and due timer; answers how many
// messages were dispatched. Stops at WM_QUIT, leaving it queued.
KV_EXPORT int PumpMessages() noexcept;

// ---------------------------------------------------------------------------
// Acting inside a dialog through ordinary messages.
KV_EXPORT void SetField(HWND dlg, int id, std::u16string_view text) noexcept;
KV_EXPORT std::u16string GetField(HWND dlg, int id);
KV_EXPORT void PressButton(HWND dlg, int id) noexcept;  // BM_CLICK on the control, or WM_COMMAND for IDOK/IDCANCEL without one
KV_EXPORT void SetCheck(HWND dlg, int id, bool checked) noexcept;

// ---------------------------------------------------------------------------
// The scriptable user.
struct MessageBoxRecord {
    std::u16string caption;
    std::u16string text;
    UINT type;
    int answer;
};

struct FileDialogRecord {
    bool save;
    std::u16string title;
    std::u16string filter;
    std::u16string initialName;
};

KV_EXPORT void QueueMessageBoxAnswer(int answer);
// Runs `action` inside the next modal dialog with this template ID / caption.
KV_EXPORT void OnDialog(int templateId, std::function<void(HWND)> action);
KV_EXPORT void OnDialog(std::u16string_view caption, std::function<void(HWND)> action);
KV_EXPORT void QueuePopupMenuAnswer(UINT commandId);  // 0: dismissed
KV_EXPORT void QueueFileDialogAnswer(std::optional<std::u16string> path);  // nullopt: cancelled
// A file answer after which the user sets the controls of the dialog's own
// page (OFN_ENABLETEMPLATE) before confirming.
KV_EXPORT void QueueFileDialogAnswer(std::u16string path, std::function<void(HWND)> onPage);
KV_EXPORT void QueueFolderAnswer(std::optional<std::u16string> path);
KV_EXPORT void QueueColorAnswer(std::optional<COLORREF> color);
// A colour answer that the user also defines as custom colour `customIndex`
// (0 to 15) of the chooser's table.
KV_EXPORT void QueueColorAnswer(std::optional<COLORREF> color, int customIndex);
// The custom colours each colour chooser offered, in the order they opened.
KV_EXPORT const std::vector<std::vector<COLORREF>>& ColorChooserLog();
// A font answer is a face name and a height in points (the font dialog
// fills the caller's LOGFONTW with them).
KV_EXPORT void QueueFontAnswer(std::optional<std::pair<std::u16string, int>> font);
// A page set-up answer in 0.01 mm; what it leaves out keeps the dialog's
// value. The paper is the sheet whichever way round it is given: the
// orientation (or, without one, the dialog's) turns it.
struct PageSetupAnswer {
    std::optional<SIZE> paper;
    std::optional<bool> landscape;
    std::optional<RECT> margins;  // left, top, right, bottom
};
KV_EXPORT void QueuePageSetupAnswer(std::optional<PageSetupAnswer> answer);  // nullopt: cancelled
// A print answer: the file the PDF printer writes and the pages (both 0: all).
struct PrintAnswer {
    std::u16string output;
    WORD fromPage = 0;
    WORD toPage = 0;
};
KV_EXPORT void QueuePrintAnswer(std::optional<PrintAnswer> answer);  // nullopt: cancelled

KV_EXPORT const std::vector<MessageBoxRecord>& MessageBoxLog();
KV_EXPORT const std::vector<FileDialogRecord>& FileDialogLog();
// Forgets queued answers, scripts and logs.
KV_EXPORT void ResetUser();
// Whether a message box without an answer writes to standard error (on by default).
KV_EXPORT void SetMessageBoxEcho(bool on);

// ---------------------------------------------------------------------------
// The screen. SetScreen makes one monitor of that size at the origin with
// that work area (null: all but a 30-pixel task bar at the bottom) and sets
// SM_CXFULLSCREEN/SM_CYFULLSCREEN (the work area less a caption); AddMonitor
// places a further monitor. ResetWindowManager restores one 1024 x 768 monitor.
KV_EXPORT void SetScreen(int width, int height, const RECT* workArea = nullptr);
KV_EXPORT void AddMonitor(const RECT& monitor, const RECT& workArea);

// What the scriptable user saw of each pop-up menu it answered.
struct PopupMenuEntry {
    UINT id;  // 0 for separators and submenus
    std::u16string text;
    bool separator;
    bool enabled;
    bool checked;
    bool submenu;
};
struct PopupMenuRecord {
    int x;
    int y;
    UINT flags;
    std::vector<PopupMenuEntry> entries;  // the top level of the menu, in order
    UINT answer;                          // 0: nothing chosen
};
KV_EXPORT const std::vector<PopupMenuRecord>& PopupMenuLog();

// Destroys every window, menu, hook, timer and queued message, empties the
// clipboard and resets the clock, input state and the scriptable user: a
// clean window manager for the next test.
KV_EXPORT void ResetWindowManager();

}  // namespace kv::win
