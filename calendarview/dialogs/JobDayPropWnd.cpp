// The shift schedule window of a non-standard working day.
#include "JobDayPropWnd.h"

#include "JobSmenaPropWnd.h"

#include <kvcom/text.h>
#include <kvgdi/wingdi.h>
#include <kvwin/commctrl.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace orvane {

namespace {

// Shows a day's shift intervals as a list and as a 24-hour bar, and lets the user change them and
// the hour the day starts. m_schedule holds the data; the controls only display it. Adding,
// changing or deleting an interval goes to m_schedule first, then Rebuild refills the list and
// NotifyParent tells the host. m_rows mirrors the list row by row, so a list index is looked up
// there to find what it stands for, and the two must be refilled together. The day start is edited
// in an overlay field that reports back through WM_NOTIFY.
constexpr DWORD kDayButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP;

const KvDialogItem kJobDayItems[] = {
    {u"STATIC", u"", CJobDayPropWnd::IDC_LABEL, WS_CHILD | WS_VISIBLE, 0, 4, 4, 252, 10},
    {WC_LISTVIEWW, u"", CJobDayPropWnd::IDC_LIST,
     WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 0, 4, 16, 252,
     80},
    {u"BUTTON", u"&Добавить...", CJobDayPropWnd::IDC_ADD, kDayButton, 0, 94, 100, 52, 14},
    {u"BUTTON", u"&Удалить", CJobDayPropWnd::IDC_DELETE, kDayButton, 0, 149, 100, 52, 14},
    {u"BUTTON", u"&Свойства...", CJobDayPropWnd::IDC_PROPERTIES, kDayButton, 0, 204, 100, 52, 14},
    {u"BUTTON", u"График рабочих суток", CJobDayPropWnd::IDC_FRAME, WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0, 4, 118,
     252, 34},
    {u"STATIC", u"", CJobDayPropWnd::IDC_DAYSTART, WS_CHILD, 0, 10, 132, 30, 12},
    {u"STATIC", u"", CJobDayPropWnd::IDC_DAYBAR, WS_CHILD | WS_VISIBLE, 0, 46, 128, 204, 20},
};

const KvDialogTemplate kJobDayDialog{WS_CHILD | WS_VISIBLE | DS_CONTROL | DS_SETFONT,
                                     0,
                                     0,
                                     0,
                                     260,
                                     156,
                                     u"",
                                     nullptr,
                                     8,
                                     u"MS Shell Dlg",
                                     kJobDayItems,
                                     int(std::size(kJobDayItems))};

constexpr char16_t kIntervalError[] =
    u"Интервал не может быть добавлен или изменен, так как он содержит ошибку:\n"
    u"1) Содержит некорректные данные.\n"
    u"2) Пересекается с другими интервалами.\n"
    u"3) Нарушает порядок следования смен (одна смена не может быть разорвана другой).";

const char16_t* const kJobDayColumns[4] = {u"Гр.", u"Смена", u"Период", u"Рабочее ( Всего )"};

// "%d" followed by ":%d", or ":0%d" below 10.
std::u16string JobDayClockText(int hours, int minutes)
{
    char text[16];
    std::snprintf(text, sizeof text, minutes < 10 ? "%d:0%d" : "%d:%d", hours, minutes);
    return kv::FromUtf8(text);
}

void JobDayText(HDC dc, const std::u16string& text, RECT rect, UINT format) noexcept
{
    // DT_VCENTER works only together with DT_SINGLELINE, and DT_NOPREFIX keeps an ampersand from
    // turning into an underline. The rectangle is taken by value because DrawTextW wants a
    // writable one.
    DrawTextW(dc, text.c_str(), int(text.size()), &rect, format | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

}  // namespace

// ---- the two subclassed controls -------------------------------------------------------

bool CStaticEx::ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM, LPARAM, LRESULT& result) noexcept
{
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        HDC dc = BeginPaint(hWnd, &ps);
        RECT client{};
        GetClientRect(hWnd, &client);
        // The handler replaces the control's own painting, so it must fill the background too, or
        // an earlier time would show through the new one.
        FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
        char16_t text[32] = {};
        GetWindowTextW(hWnd, text, int(std::size(text)));
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        JobDayText(dc, text, client, DT_CENTER);
        // The device context must get its old font back before EndPaint releases it.
        SelectObject(dc, old);
        EndPaint(hWnd, &ps);
        result = 0;
        return true;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (IsWindowEnabled(hWnd))
            m_owner.BeginDayStartEdit();
        result = 0;
        return true;
    default:
        return false;
    }
}

bool CDayBar::ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept
{
    if (msg != WM_PAINT)
        return false;
    // The control paints itself first, which also clears the pending paint request. The bar is
    // then drawn on top through a separate device context; in the opposite order the control would
    // paint over it.
    result = DefWindowProc(msg, wParam, lParam);
    HDC dc = GetDC(hWnd);
    if (dc) {
        m_owner.PaintDayBar(hWnd, dc);
        ReleaseDC(hWnd, dc);
    }
    return true;
}

// ---- the window ------------------------------------------------------------------------

CJobDayPropWnd::~CJobDayPropWnd()
{
    // Both controls send their messages to member objects, so they are detached while those
    // members still exist.
    m_dayStart.UnsubclassWindow();
    m_dayBar.UnsubclassWindow();
}

const KvDialogTemplate& CJobDayPropWnd::DialogTemplate() noexcept { return kJobDayDialog; }

void CJobDayPropWnd::Load(const SCalShift* shifts, int count)
{
    m_schedule.Load(shifts, count);
    // Before the window exists the data is only stored; OnInitDialog calls Rebuild later and shows
    // it.
    if (m_hWnd)
        Rebuild();
}

void CJobDayPropWnd::OnInitDialog() noexcept
{
    HWND list = GetDlgItem(IDC_LIST);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    for (int i = 0; i < 4; ++i) {
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
        column.fmt = LVCFMT_LEFT;
        // A provisional width: OnSize sets the real one at the end of this method.
        column.cx = 60;
        column.pszText = const_cast<LPWSTR>(kJobDayColumns[i]);
        column.iSubItem = i;
        SendMessageW(list, LVM_INSERTCOLUMNW, WPARAM(i), reinterpret_cast<LPARAM>(&column));
    }
    // The day start's display takes the hidden placeholder's place.
    RECT place{};
    GetWindowRect(GetDlgItem(IDC_DAYSTART), &place);
    // The rectangle is passed as two points, so both corners go from screen to client coordinates,
    // which CreateWindowExW needs for a child.
    MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&place), 2);
    HWND display = CreateWindowExW(WS_EX_STATICEDGE, u"STATIC", u"", WS_CHILD | WS_VISIBLE, place.left, place.top,
                                   place.right - place.left, place.bottom - place.top, m_hWnd, nullptr, nullptr,
                                   nullptr);
    if (display)
        m_dayStart.SubclassWindow(display);
    m_dayBar.SubclassWindow(GetDlgItem(IDC_DAYBAR));
    // Created hidden and shown over the day start only while it is edited. Five characters are
    // enough for a time such as 23:59.
    if (HWND editor = m_editor.Create(WS_CHILD | ES_AUTOHSCROLL, m_hWnd, m_hWnd))
        SendMessageW(editor, EM_LIMITTEXT, 5, 0);
    RECT client{};
    GetClientRect(m_hWnd, &client);
    // Called by hand because the display created above has not yet been placed by any WM_SIZE. It
    // must follow the creation of the controls it moves.
    OnSize(client.right, client.bottom);
    Rebuild();
}

void CJobDayPropWnd::OnSize(int width, int height) noexcept
{
    HWND list = GetDlgItem(IDC_LIST);
    // The columns share the width as 1, 2, 3 and 3 ninths, less 21 pixels. A width of 270 gives
    // 25, 44, 90 and 90.
    const int v = width / 9;
    const int widths[4] = {v - 5, 2 * v - 16, 3 * v, 3 * v};
    for (int i = 0; i < 4; ++i)
        SendMessageW(list, LVM_SETCOLUMNWIDTH, WPARAM(i), LPARAM(std::max(widths[i], 0)));

    auto sizeOf = [this](int id) {
        RECT r{};
        GetWindowRect(GetDlgItem(id), &r);
        return SIZE{r.right - r.left, r.bottom - r.top};
    };
    const SIZE label = sizeOf(IDC_LABEL), frame = sizeOf(IDC_FRAME), button = sizeOf(IDC_ADD);
    MoveWindow(GetDlgItem(IDC_LABEL), 0, 0, width, label.cy, TRUE);
    // The layout is worked out from the bottom up: the frame keeps its height at the lower edge,
    // the buttons sit 4 pixels above it, and the list takes what is left.
    const int frameTop = height - frame.cy;
    MoveWindow(GetDlgItem(IDC_FRAME), 0, frameTop, width, frame.cy, TRUE);
    const int buttonTop = frameTop - 4 - button.cy;
    const int ids[3] = {IDC_PROPERTIES, IDC_DELETE, IDC_ADD};  // right to left
    // right is the free edge and moves left by a button and a gap of 4. With a width of 270 and
    // buttons of 80, they start at 190, 106 and 22.
    int right = width;
    for (int id : ids) {
        const SIZE size = sizeOf(id);
        MoveWindow(GetDlgItem(id), right - size.cx, buttonTop, size.cx, size.cy, TRUE);
        right -= size.cx + 4;
    }
    // With height 300, label 16, buttons 20 and frame 50, buttonTop is 226 and the list runs from
    // 20 to 222. A window too low for that gives the list height 0.
    MoveWindow(list, 0, label.cy + 4, width, std::max(buttonTop - 4 - (label.cy + 4), 0), TRUE);
    // WM_SIZE can arrive before OnInitDialog has created the display, so its absence is allowed
    // for.
    if (m_dayStart.m_hWnd) {
        RECT r{};
        GetWindowRect(m_dayStart.m_hWnd, &r);
        const int w = r.right - r.left, h = r.bottom - r.top;
        const int y = frameTop + (frame.cy - h) / 2;
        MoveWindow(m_dayStart.m_hWnd, 6, y, w, h, TRUE);
        RECT bar{};
        GetWindowRect(GetDlgItem(IDC_DAYBAR), &bar);
        const int bh = bar.bottom - bar.top;
        // The bar begins 6 pixels after the display and ends 6 before the right edge.
        MoveWindow(GetDlgItem(IDC_DAYBAR), 6 + w + 6, frameTop + (frame.cy - bh) / 2, std::max(width - 6 - (12 + w), 0),
                   bh, TRUE);
    }
}

void CJobDayPropWnd::Rebuild() noexcept
{
    try {
        HWND list = GetDlgItem(IDC_LIST);
        SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
        // Read once and kept, so that list row i and m_rows[i] mean the same thing until the next
        // Rebuild.
        m_rows = m_schedule.Rows();
        for (size_t i = 0; i < m_rows.size(); ++i) {
            const std::vector<std::string> texts = m_schedule.RowTexts(m_rows[i]);
            for (size_t column = 0; column < texts.size() && column < 4; ++column) {
                std::u16string text = kv::FromUtf8(texts[column]);
                LVITEMW item{};
                item.mask = LVIF_TEXT;
                item.iItem = int(i);
                item.iSubItem = int(column);
                item.pszText = text.data();
                // Column 0 creates the row and the others only set text in it, so column 0 has to
                // come first. The text buffer lives until the message returns.
                SendMessageW(list, column == 0 ? LVM_INSERTITEMW : LVM_SETITEMTEXTW, column == 0 ? 0 : WPARAM(i),
                             reinterpret_cast<LPARAM>(&item));
            }
        }
        if (m_dayStart.m_hWnd) {
            // A disabled window shows no day start at all.
            const std::u16string text =
                IsWindowEnabled(m_hWnd) ? kv::FromUtf8(m_schedule.DayStartText()) : std::u16string();
            SetWindowTextW(m_dayStart.m_hWnd, text.c_str());
            InvalidateRect(m_dayStart.m_hWnd, nullptr, TRUE);
        }
    } catch (...) {
        // With no rows kept, SelectedRow answers -1 whatever the list still displays, so no stale
        // row can be edited or deleted.
        m_rows.clear();
    }
    InvalidateRect(GetDlgItem(IDC_DAYBAR), nullptr, TRUE);
    // Refilling the list drops the selection, so the two buttons that depend on it are disabled.
    EnableWindow(GetDlgItem(IDC_DELETE), FALSE);
    EnableWindow(GetDlgItem(IDC_PROPERTIES), FALSE);
}

int CJobDayPropWnd::SelectedRow() const noexcept
{
    // Starting from -1 searches from the first row. The result is also checked against m_rows, so
    // callers may index with any value that is not negative.
    const int row = int(SendMessageW(GetDlgItem(IDC_LIST), LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
    return row >= 0 && size_t(row) < m_rows.size() ? row : -1;
}

void CJobDayPropWnd::SelectRow(int row) noexcept
{
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED;
    item.state = LVIS_SELECTED;
    SendMessageW(GetDlgItem(IDC_LIST), LVM_SETITEMSTATE, WPARAM(row), reinterpret_cast<LPARAM>(&item));
    // Needed because the buttons otherwise follow only mouse clicks, and a selection set from code
    // sends none.
    UpdateButtons();
}

void CJobDayPropWnd::UpdateButtons() noexcept
{
    const int row = SelectedRow();
    EnableWindow(GetDlgItem(IDC_DELETE), row >= 0);
    // Properties is offered for intervals only, while Delete accepts a group row as well. The test
    // of row comes first because -1 must not be used as an index.
    EnableWindow(GetDlgItem(IDC_PROPERTIES), row >= 0 && m_rows[size_t(row)].kind == CShiftSchedule::RowKind::Interval);
}

void CJobDayPropWnd::NotifyParent() noexcept
{
    // The window's dialog id serves as its control id here. A local header is enough because
    // SendMessageW returns only after the parent has handled it.
    NMHDR header{m_hWnd, UINT_PTR(IDD), kShiftsChanged};
    SendMessageW(GetParent(m_hWnd), WM_NOTIFY, WPARAM(IDD), reinterpret_cast<LPARAM>(&header));
}

void CJobDayPropWnd::EditInterval(CShiftSchedule::SProposal proposal, int replacing) noexcept
{
    // Repeats until the schedule accepts the interval or the user cancels. replacing is the index
    // of the interval being changed, or -1 for a new one.
    for (;;) {
        CJobSmenaPropWnd dialog;
        dialog.shift = proposal.shift;
        dialog.lowestShift = proposal.lowestShift;
        dialog.highestShift = proposal.highestShift;
        dialog.startHour = proposal.start.hours;
        dialog.startMinute = proposal.start.minutes;
        dialog.finishHour = proposal.finish.hours;
        dialog.finishMinute = proposal.finish.minutes;
        if (dialog.Run(m_hWnd) != IDOK)
            return;
        const STime start{dialog.startHour, dialog.startMinute}, finish{dialog.finishHour, dialog.finishMinute};
        bool placed = false;
        try {
            placed = m_schedule.Place(dialog.shift, start, finish, replacing);
        } catch (...) {
            return;
        }
        if (placed) {
            Rebuild();
            NotifyParent();
            return;
        }
        MessageBoxW(m_hWnd, kIntervalError, u"Ошибка", MB_OK | MB_ICONERROR);
        // The rejected entries become the next proposal, so the user corrects what was typed
        // instead of starting again. The shift limits stay as they were.
        proposal.shift = dialog.shift;
        proposal.start = start;
        proposal.finish = finish;
    }
}

void CJobDayPropWnd::Add() noexcept { EditInterval(m_schedule.ProposeNew(), -1); }

void CJobDayPropWnd::EditSelected() noexcept
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    // Copied, because Rebuild replaces m_rows while the row is still in use.
    const CShiftSchedule::SRow chosen = m_rows[size_t(row)];
    if (chosen.kind == CShiftSchedule::RowKind::Group) {
        m_schedule.ToggleGroup(chosen.index);
        Rebuild();
        return;
    }
    const auto& intervals = m_schedule.Intervals();
    if (chosen.index < 0 || size_t(chosen.index) >= intervals.size())
        return;
    const CShiftSchedule::SInterval& interval = intervals[size_t(chosen.index)];
    // ProposeNew is called for its shift limits; the shift and both times are then overwritten
    // with those of the chosen interval.
    CShiftSchedule::SProposal proposal = m_schedule.ProposeNew();
    proposal.shift = interval.shift;
    // Minutes are capped for the dialog: a stored 60 is offered as 59.
    proposal.start = STime{interval.startHour, std::min<int>(interval.startMinute, 59)};
    proposal.finish = STime{interval.finishHour, std::min<int>(interval.finishMinute, 59)};
    EditInterval(proposal, chosen.index);
}

void CJobDayPropWnd::DeleteSelected() noexcept
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    try {
        // The whole row is passed, not just an index, so the schedule can tell a group from an
        // interval. The refresh and the notice below follow even if this throws, so the list shows
        // what the schedule then holds.
        m_schedule.DeleteRow(m_rows[size_t(row)]);
    } catch (...) {
    }
    Rebuild();
    NotifyParent();
}

void CJobDayPropWnd::BeginDayStartEdit() noexcept
{
    // The editor or the display may have failed to be created, and a disabled window must not
    // start an edit.
    if (!m_editor.m_hWnd || !m_dayStart.m_hWnd || !IsWindowEnabled(m_hWnd))
        return;
    RECT place{};
    GetWindowRect(m_dayStart.m_hWnd, &place);
    MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&place), 2);
    const std::u16string text = kv::FromUtf8(m_schedule.DayStartText());
    m_editor.Show(text.c_str(), place);
}

void CJobDayPropWnd::EndDayStartEdit(const std::u16string& text) noexcept
{
    if (m_editor.m_hWnd)
        ShowWindow(m_editor.m_hWnd, SW_HIDE);
    bool moved = false;
    try {
        // Longer text is cut, so 12:300 is read as 12:30. If the schedule refuses the text, the
        // display keeps the old time, since the editor is hidden either way and nothing is
        // rebuilt.
        moved = m_schedule.SetDayStartText(kv::ToUtf8(text.substr(0, 5)));
    } catch (...) {
    }
    if (moved)
        Rebuild();
}

void CJobDayPropWnd::PaintDayBar(HWND bar, HDC dc) noexcept
{
    if (!IsWindowEnabled(GetDlgItem(IDC_FRAME)))
        return;
    RECT client{};
    GetClientRect(bar, &client);
    const int w = client.right, ht = client.bottom;
    // Nothing would remain between the margins of 4 pixels on each side.
    if (w <= 8)
        return;
    // The day is split into 12 steps of two hours, and the remainder is shared between both ends.
    // For w = 208 the step is 16, x0 is 8 and x1 is 200, so a minute takes 192 / 1440 of a pixel.
    const int step = (w - 8) / 12;
    const int x0 = ((w - 8) % 12) / 2 + 4, x1 = w - x0;
    const double perMinute = double(x1 - x0) / 1440.0;
    const STime start = m_schedule.DayStart();
    const int dayStart = start.hours * 60 + start.minutes;
    auto fromStart = [dayStart](int hours, int minutes) {
        // Minutes counted from the day start, kept within 0 to 1439. With a start of 8:00, 6:30 is
        // 390 - 480 = -90 and becomes 1350.
        int m = hours * 60 + std::min(minutes, 59) - dayStart;
        while (m < 0)
            m += 1440;
        return m % 1440;
    };

    HPEN white = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HGDIOBJ oldPen = SelectObject(dc, white);
    for (const CShiftSchedule::SInterval& interval : m_schedule.Intervals()) {
        const int s = fromStart(interval.startHour, interval.startMinute);
        int f = fromStart(interval.finishHour, interval.finishMinute);
        // A finish at or before the start belongs to the next round, so equal times mean 24 hours.
        // With a day start of 8:00, 20:00 to 8:00 gives s = 720 and f = 0, raised to 1440.
        // Anything past 1440 is cut at the right end of the bar.
        if (f <= s)
            f += 1440;
        const int xs = x0 + int(s * perMinute), xf = x0 + int(std::min(f, 1440) * perMinute);
        // Four one-pixel lines make a band as high as the tick marks.
        for (int y = ht - 7; y <= ht - 4; ++y) {
            MoveToEx(dc, xs, y, nullptr);
            LineTo(dc, xf, y);
        }
    }
    // The axis and ticks are drawn after the bands so that they stay visible on top of them.
    HPEN text = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNTEXT));
    SelectObject(dc, text);
    MoveToEx(dc, x0, ht - 4, nullptr);
    LineTo(dc, x1, ht - 4);
    for (int k = 0; k <= 12; ++k) {
        MoveToEx(dc, x0 + k * step, ht - 7, nullptr);
        LineTo(dc, x0 + k * step, ht - 4);
    }
    // Neither pen may be selected when it is deleted, so the original goes back first.
    SelectObject(dc, oldPen);
    DeleteObject(white);
    DeleteObject(text);

    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColor = SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    const int top = ht - 24, bottom = ht - 8;
    try {
        JobDayText(dc, JobDayClockText(start.hours, start.minutes), RECT{4, top, 36, bottom}, DT_LEFT);
        // Tick 4 lies 4 x 2 = 8 hours after the start and tick 8 lies 16 hours after it. A start
        // of 8:00 gives the labels 8:00, 16:00, 0:00 and 8:00 again at the end.
        JobDayText(dc, JobDayClockText((start.hours + 8) % 24, start.minutes),
                   RECT{x0 - 16 + 4 * step, top, x0 + 16 + 4 * step, bottom}, DT_CENTER);
        JobDayText(dc, JobDayClockText((start.hours + 16) % 24, start.minutes),
                   RECT{x0 - 16 + 8 * step, top, x0 + 16 + 8 * step, bottom}, DT_CENTER);
        JobDayText(dc, JobDayClockText(start.hours, start.minutes), RECT{w - 40, top, w - 4, bottom}, DT_RIGHT);
    } catch (...) {
    }
    SetTextColor(dc, oldColor);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
}

bool CJobDayPropWnd::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept
{
    switch (msg) {
    case WM_INITDIALOG:
        OnInitDialog();
        result = TRUE;
        return true;
    case WM_SIZE:
        OnSize(LOWORD(lParam), HIWORD(lParam));
        // Returning false lets the default handling of the size message go on; the caption message
        // below does the same, so the window still stores its own text.
        return false;
    case WM_SETTEXT:
        // The host's caption is shown by the label at the top.
        SetWindowTextW(GetDlgItem(IDC_LABEL), reinterpret_cast<LPCWSTR>(lParam));
        return false;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_ADD:
            Add();
            break;
        case IDC_DELETE:
            DeleteSelected();
            break;
        case IDC_PROPERTIES:
            EditSelected();
            break;
        default:
            return false;
        }
        result = 0;
        return true;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (!header)
            return false;
        // The editor is recognised by its window handle, the list by its control id.
        if (header->hwndFrom == m_editor.m_hWnd && header->code == common::IPN_COMMIT) {
            EndDayStartEdit(m_editor.Text());
        } else if (header->idFrom == UINT_PTR(IDC_LIST) && header->code == UINT(NM_CLICK)) {
            UpdateButtons();
        } else if (header->idFrom == UINT_PTR(IDC_LIST) && header->code == UINT(NM_DBLCLK)) {
            // A double click acts on the row under it even where Properties is disabled: on a
            // group row, EditSelected toggles the group.
            UpdateButtons();
            EditSelected();
        } else {
            return false;
        }
        result = 0;
        return true;
    }
    default:
        return false;
    }
}

}  // namespace orvane
