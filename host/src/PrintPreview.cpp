/*
 * Shows the pages of a print job in a modal dialog, one sheet at a time. OnInitDialog sizes the
 * window and calls ShowPage, which every later change of page goes through as well: it stores
 * m_page, sets the buttons and the label, and invalidates the window. OnPaint then draws from
 * m_page, asking SheetArea for the space under the buttons on each paint. The metafiles are
 * reached through a reference to the caller's vector, which must outlive the dialog.
 */
#include "PrintPreview.h"

#include <kvcom/text.h>
#include <kvwin/commctrl.h>

#include <algorithm>
#include <string>

namespace kvhost {

namespace {

constexpr DWORD kPreviewStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_SETFONT | DS_MODALFRAME;
constexpr DWORD kButtonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

const KvDialogItem kPreviewItems[] = {
    {u"BUTTON", u"Печать...", IDC_PREVIEW_PRINT, kButtonStyle, 0, 4, 4, 50, 14},
    {u"BUTTON", u"< Назад", IDC_PREVIEW_PREVIOUS, kButtonStyle, 0, 58, 4, 50, 14},
    {u"BUTTON", u"Вперёд >", IDC_PREVIEW_NEXT, kButtonStyle, 0, 112, 4, 50, 14},
    {u"BUTTON", u"Закрыть", IDCANCEL, kButtonStyle | BS_DEFPUSHBUTTON, 0, 166, 4, 50, 14},
    {u"STATIC", u"", IDC_PREVIEW_PAGE, WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 226, 7, 100, 10},
};

const KvDialogTemplate kPreviewTemplate{
    kPreviewStyle, 0, 0, 0, 400, 300, nullptr, nullptr, 8, u"MS Shell Dlg", kPreviewItems, int(std::size(kPreviewItems))};

// Gaps around the sheet and the shadow under it, in pixels.
constexpr int kSheetGap = 12;
constexpr int kShadow = 4;
constexpr COLORREF kDeskColour = RGB(128, 128, 128);
constexpr COLORREF kShadowColour = RGB(64, 64, 64);

void Fill(HDC dc, const RECT& rc, COLORREF colour)
{
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
}

}  // namespace

const KvDialogTemplate& CPrintPreview::DialogTemplate() { return kPreviewTemplate; }

bool CPrintPreview::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT& result)
{
    switch (msg) {
    case WM_INITDIALOG:
        OnInitDialog();
        result = TRUE;
        return true;
    // The sheet is scaled and centred from the client size, so a new size makes the whole window
    // stale.
    case WM_SIZE:
        InvalidateRect(m_hWnd, nullptr, TRUE);
        return true;
    case WM_PAINT:
        OnPaint();
        return true;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_PREVIEW_PRINT:
            EndDialog(kPrintFromPreview);
            return true;
        case IDC_PREVIEW_PREVIOUS:
            ShowPage(m_page - 1);
            return true;
        case IDC_PREVIEW_NEXT:
            ShowPage(m_page + 1);
            return true;
        case IDCANCEL:
            EndDialog(IDCANCEL);
            return true;
        default:
            return false;
        }
    default:
        return false;
    }
}

void CPrintPreview::OnInitDialog()
{
    SetWindowTextW(m_hWnd, m_caption.c_str());
    // The preview takes the work area of the owner's monitor.
    MONITORINFO monitor{};
    // GetMonitorInfoW fails unless the size is filled in.
    monitor.cbSize = sizeof monitor;
    HWND owner = GetWindow(m_hWnd, GW_OWNER);
    if (GetMonitorInfoW(MonitorFromWindow(owner ? owner : m_hWnd, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
        const RECT& work = monitor.rcWork;
        SetWindowPos(m_hWnd, nullptr, work.left, work.top, work.right - work.left, work.bottom - work.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ShowPage(0);
}

// Takes any number and clamps it, so the button handlers can pass m_page - 1 or + 1 untested: with
// 3 pages, 3 becomes 2 and -1 becomes 0. With no pages m_page stays 0, both buttons are disabled
// and the label counts 0 of 0.
void CPrintPreview::ShowPage(int page)
{
    const int count = int(m_pages.size());
    m_page = std::clamp(page, 0, std::max(count - 1, 0));
    EnableWindow(GetDlgItem(IDC_PREVIEW_PREVIOUS), m_page > 0);
    EnableWindow(GetDlgItem(IDC_PREVIEW_NEXT), m_page + 1 < count);
    const std::u16string label = u"Страница " + kv::FromUtf8(std::to_string(count ? m_page + 1 : 0)) + u" из " +
                                 kv::FromUtf8(std::to_string(count));
    SetDlgItemTextW(m_hWnd, IDC_PREVIEW_PAGE, label.c_str());
    InvalidateRect(m_hWnd, nullptr, TRUE);
}

RECT CPrintPreview::SheetArea() const
{
    RECT client{};
    GetClientRect(m_hWnd, &client);
    RECT button{};
    GetWindowRect(GetDlgItem(IDCANCEL), &button);
    // GetWindowRect answers in screen coordinates, while the sheet is laid out in client ones.
    POINT below{0, button.bottom};
    ScreenToClient(m_hWnd, &below);
    // In a window too low for the buttons the area ends with no height instead of a top below its
    // bottom.
    client.top = std::min(client.bottom, below.y + 4);
    return client;
}

void CPrintPreview::OnPaint()
{
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(m_hWnd, &ps);
    if (!dc)
        return;
    const RECT area = SheetArea();
    Fill(dc, area, kDeskColour);
    // The whole sheet in the area, its sides in the paper's proportion.
    const int roomW = area.right - area.left - 2 * kSheetGap - kShadow;
    const int roomH = area.bottom - area.top - 2 * kSheetGap - kShadow;
    if (roomW > 0 && roomH > 0) {
        // The tighter side decides. For a paper of 210 by 297 in an area of 828 by 622, the room
        // is 800 by 594, the scale min(3.8, 2) = 2 and the sheet 420 by 594, placed 202 from the
        // left and 12 from the top.
        const double scale = std::min(double(roomW) / m_paper.width, double(roomH) / m_paper.height);
        const int w = std::max(1, int(m_paper.width * scale)), h = std::max(1, int(m_paper.height * scale));
        const int x = area.left + (area.right - area.left - w - kShadow) / 2;
        const int y = area.top + (area.bottom - area.top - h - kShadow) / 2;
        const RECT sheet{x, y, x + w, y + h};
        // The shadow goes first; the sheet then covers all of it but the strips at the right and
        // bottom.
        Fill(dc, RECT{x + kShadow, y + kShadow, x + w + kShadow, y + h + kShadow}, kShadowColour);
        Fill(dc, sheet, RGB(255, 255, 255));
        // With an empty list m_page is 0 and there is no picture to index; the sheet stays blank.
        if (m_page < int(m_pages.size()))
            PlayEnhMetaFile(dc, m_pages[size_t(m_page)], &sheet);
        // Drawn last, because the picture is played into the same rectangle and could cover the
        // edge.
        HBRUSH frame = CreateSolidBrush(RGB(0, 0, 0));
        FrameRect(dc, &sheet, frame);
        DeleteObject(frame);
    }
    EndPaint(m_hWnd, &ps);
}

}  // namespace kvhost
