// The tab pane control: tabs, layout, messages, clicks and label editing.
#include "CoolTabPane.h"

#include "ControlPainting.h"

#include "common/ui/AnsiText.h"

#include <kvwin/commctrl.h>

#include <algorithm>
#include <cstring>

namespace hestrum {

namespace {

// Runs the tab strip as a window: WindowProc takes the messages, and the handlers change the list
// of tabs, the current index or the scroll offset. Relayout measures the tabs and places the
// buttons; hit testing, scrolling, tool tips and painting then use the stored rectangles, so a
// change to the tabs' text or number has to be followed by it. Tab positions are computed
// unscrolled, and m_offset is subtracted where client coordinates are needed. Clicks and label
// edits reach the parent as WM_NOTIFY, sent synchronously, so the parent can change the tabs
// before a handler goes on.
constexpr UINT kEditorCommit = 0x2011;

// Copies `text` cut to a buffer of `size` units with the terminator in the
// last place; nothing for a size of 0 or less.
template <class Char>
void CopyCut(std::basic_string_view<Char> text, void* buffer, int size)
{
    auto* out = static_cast<Char*>(buffer);
    if (!out || size <= 0)
        return;
    // With room for 4 units, "Hello" gives a count of 3 and index 3 takes the terminator; a size
    // of 1 leaves just the terminator.
    const size_t count = std::min(text.size(), size_t(size - 1));
    std::copy_n(text.data(), count, out);
    out[count] = 0;
}

// Null gives an empty string. Other text must end with a terminator, since no length is passed.
std::u16string TextOf(const void* text, bool wide)
{
    if (!text)
        return {};
    return wide ? std::u16string(static_cast<const char16_t*>(text))
                : common::FromAnsi(static_cast<const char*>(text));
}

}  // namespace

CCoolTabPane::~CCoolTabPane()
{
    if (m_editFont)
        DeleteObject(m_editFont);
    if (m_editBrush)
        DeleteObject(m_editBrush);
}

// The caller owns the new font and must select it out of its device context before deleting it.
HFONT CCoolTabPane::NewFont() const { return CreateFontIndirectA(&m_font); }

LRESULT CCoolTabPane::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case CTPM_GETIDEALHEIGHT: {
        HDC dc = GetDC(m_hWnd);
        HFONT font = NewFont();
        HGDIOBJ old = SelectObject(dc, font);
        SIZE size{};
        GetTextExtentPoint32A(dc, "Iy", 2, &size);
        SelectObject(dc, old);
        DeleteObject(font);
        ReleaseDC(m_hWnd, dc);
        // The 9 pixels are room around the text: a text height of 13 gives 22.
        return size.cy + 9;
    }
    case CTPM_GETITEMCOUNT:
        return LRESULT(m_tabs.size());
    case CTPM_GETCURSEL:
        return m_current;
    case CTPM_SETCURSEL:
        return OnSetCurSel(int(wParam));
    case CTPM_EDITLABEL:
        return OnEditLabel(int(lParam));
    case CTPM_INSERTITEMW:
    case CTPM_INSERTITEMA:
        return OnInsert(int(wParam), reinterpret_cast<const CTPITEM*>(lParam), msg == CTPM_INSERTITEMW);
    case CTPM_GETITEMW:
    case CTPM_GETITEMA:
        return OnGetItem(int(wParam), reinterpret_cast<CTPITEM*>(lParam), msg == CTPM_GETITEMW);
    case CTPM_DELETEITEM:
        if (int(wParam) < 0 || int(wParam) >= int(m_tabs.size()))
            return 0;
        m_tabs.erase(m_tabs.begin() + int(wParam));
        // m_current is an index, so after the erase it could denote a neighbour. Deleting any tab
        // therefore leaves no tab current, and the parent gets no notification of it.
        m_current = -1;
        Relayout();
        return 1;
    case CTPM_DELETEALLITEMS:
        m_tabs.clear();
        m_current = -1;
        Relayout();
        return 1;
    case CTPM_GETITEMRECT:
        return OnGetItemRect(int(wParam), reinterpret_cast<RECT*>(lParam));
    case CTPM_GETUSERDATA:
        return m_userData;
    case CTPM_SETUSERDATA:
        return std::exchange(m_userData, lParam);
    case CTPM_FINDITEMPARAM:
        // When several tabs carry the same value, the leftmost one is found.
        for (size_t i = 0; i < m_tabs.size(); ++i)
            if (m_tabs[i].param == lParam)
                return LRESULT(i);
        return -1;
    case CTPM_SETITEMA:
    case CTPM_SETITEMW:
        return OnSetItem(int(wParam), reinterpret_cast<const CTPITEM*>(lParam), msg == CTPM_SETITEMW);
    case WM_CREATE: {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        OnCreate(create ? DWORD(create->style) : 0);
        return 0;
    }
    case WM_SIZE:
        // A side of zero, as when the window is minimised, keeps the last layout and scroll
        // offset.
        if (LOWORD(lParam) && HIWORD(lParam))
            Relayout();
        return 0;
    case WM_SETFONT:
        // Only a description is kept; NewFont builds a font from it when measuring, painting or
        // editing, so the sender's handle is not held here.
        m_font = FontDescription(reinterpret_cast<HGDIOBJ>(wParam));
        Relayout();
        return 0;
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_ERASEBKGND:
        // Reports the background as erased, because OnPaint covers the client area itself and a
        // separate erase would flicker.
        return 1;
    case WM_MOUSEMOVE:
        return 0;
    case WM_LBUTTONDOWN:
        OnLButtonDown(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    case WM_LBUTTONDBLCLK: {
        int tab = -1;
        // Posted rather than sent, so the editor opens after this mouse message has been handled.
        // Note that this message carries the index in lParam, while the other item messages use
        // wParam.
        if (HitTest(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), tab) == Hit::Tab)
            PostMessageW(m_hWnd, CTPM_EDITLABEL, 0, tab);
        return 0;
    }
    case WM_CTLCOLOREDIT: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, RGB(0, 0, 0));
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        if (m_editBrush)
            DeleteObject(m_editBrush);
        // The edit control paints with the returned brush after this handler ends, so the brush
        // has to stay alive in a member. Making it anew each time follows changes of the system
        // colours.
        m_editBrush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(m_editBrush);
    }
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header && header->idFrom == UINT_PTR(kTabEditorId) && header->code == kEditorCommit)
            OnEndLabelEdit();
        return 0;
    }
    }
    return DefWindowProcA(m_hWnd, msg, wParam, lParam);
}

void CCoolTabPane::OnCreate(DWORD style)
{
    // The style is read once here; layout, hit testing and painting all use this copy, so changing
    // the window's style later does not reach them.
    m_style = style;
    if (m_style & CTPS_TOOLTIPS) {
        m_tooltip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, 0, 0, 0, 0,
                                    m_hWnd, nullptr, nullptr, nullptr);
        if (m_tooltip) {
            SetWindowPos(m_tooltip, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            SendMessageW(m_tooltip, TTM_ACTIVATE, TRUE, 0);
            auto add = [&](UINT id, const char16_t* text) {
                TOOLINFOW ti{};
                ti.cbSize = sizeof ti;
                // With TTF_SUBCLASS the tool tip watches this window's mouse messages itself, so
                // WindowProc need not relay them. The rectangles are still empty here; Relayout
                // fills them in, finding each tool by window and id.
                ti.uFlags = TTF_SUBCLASS;
                ti.hwnd = m_hWnd;
                ti.uId = id;
                ti.lpszText = const_cast<char16_t*>(text);
                SendMessageW(m_tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
            };
            if (m_style & CTPS_COLLAPSEBUTTON)
                add(CTPT_COLLAPSE, u"Свернуть");
            if (m_style & CTPS_RESTOREBUTTON)
                add(CTPT_RESTORE, u"Восстановить");
            // The scroll buttons' tools are added whatever the style, since these buttons come and
            // go with the total width of the tabs.
            add(CTPT_LEFT, u"Влево");
            add(CTPT_RIGHT, u"Вправо");
        }
    }
    if (m_style & CTPS_EDITLABELS)
        m_editor.Create(WS_CHILD | ES_AUTOHSCROLL, m_hWnd, m_hWnd);
}

LRESULT CCoolTabPane::OnInsert(int position, const CTPITEM* item, bool wide)
{
    if (!item)
        return -1;
    Tab tab;
    if (item->mask & CTPIF_TEXT)
        tab.text = TextOf(item->pszText, wide);
    if (item->mask & CTPIF_IMAGE)
        tab.image = item->iImage;
    if (item->mask & CTPIF_PARAM)
        tab.param = item->lParam;
    // Positions out of range are moved to the nearest end: with three tabs, 99 inserts at 3 and -1
    // at 0. The caller gets the index really used.
    const int at = std::clamp(position, 0, int(m_tabs.size()));
    m_tabs.insert(m_tabs.begin() + at, std::move(tab));
    Relayout();
    return at;
}

LRESULT CCoolTabPane::OnGetItem(int index, CTPITEM* item, bool wide) const
{
    // The mask is input here: it chooses which fields are filled, and for text the caller supplies
    // both the buffer and its size.
    if (index < 0 || index >= int(m_tabs.size()) || !item)
        return 0;
    const Tab& tab = m_tabs[size_t(index)];
    if (item->mask & CTPIF_TEXT) {
        if (wide)
            CopyCut(std::u16string_view(tab.text), item->pszText, item->cchTextMax);
        else
            CopyCut(std::string_view(common::ToAnsi(tab.text)), item->pszText, item->cchTextMax);
    }
    if (item->mask & CTPIF_PARAM)
        item->lParam = tab.param;
    return 1;
}

LRESULT CCoolTabPane::OnSetItem(int index, const CTPITEM* item, bool wide)
{
    if (index < 0 || index >= int(m_tabs.size()) || !item)
        return 0;
    Tab& tab = m_tabs[size_t(index)];
    if (item->mask & CTPIF_TEXT) {
        // A null pointer or a cchTextMax of 0 clears the text. Any other size only says that there
        // is text; the length comes from the terminator.
        tab.text = item->pszText && item->cchTextMax ? TextOf(item->pszText, wide) : std::u16string();
        Relayout();
    }
    if (item->mask & CTPIF_PARAM)
        tab.param = item->lParam;
    return 1;
}

// Returns the previous index, which is -1 when no tab was current, the same value as for a bad
// index. An index of -1 is refused, so this cannot clear the selection. It sends no
// CTPN_SELCHANGE; OnLButtonDown does that for clicks.
LRESULT CCoolTabPane::OnSetCurSel(int index)
{
    if (index < 0 || index >= int(m_tabs.size()))
        return -1;
    const int previous = std::exchange(m_current, index);
    BringIntoView(index);
    InvalidateRect(m_hWnd, nullptr, FALSE);
    return previous;
}

// The left edge before scrolling: with widths 70, 70 and 70, tab 2 starts at 5 + 140 = 145. The
// index must not exceed the number of tabs.
int CCoolTabPane::TabLeft(int index) const
{
    int x = kTabMargin;
    for (int i = 0; i < index; ++i)
        x += m_tabs[size_t(i)].width;
    return x;
}

LRESULT CCoolTabPane::OnGetItemRect(int index, RECT* rc) const
{
    if (index < 0 || index >= int(m_tabs.size()) || !rc)
        return 0;
    RECT client{};
    GetClientRect(m_hWnd, &client);
    // The result may lie partly or wholly outside the visible part of the strip; callers limit it
    // with m_scroll.left. The 2 pixels left above and below match the tab area in OnPaint.
    rc->left = TabLeft(index) - m_offset;
    rc->top = 2;
    rc->right = rc->left + m_tabs[size_t(index)].width;
    rc->bottom = client.bottom - 2;
    return 1;
}

void CCoolTabPane::Relayout()
{
    RECT client{};
    // Without a client area nothing is measured, so new tabs keep a width of 0 until WM_SIZE
    // brings a usable size.
    if (!GetClientRect(m_hWnd, &client) || client.right <= 0 || client.bottom <= 0)
        return;
    const int W = client.right, H = client.bottom;
    HDC dc = GetDC(m_hWnd);
    HFONT font = NewFont();
    HGDIOBJ old = SelectObject(dc, font);
    int total = kTabMargin;
    for (Tab& tab : m_tabs) {
        const std::string ansi = common::ToAnsi(tab.text);
        SIZE size{};
        GetTextExtentPoint32A(dc, ansi.c_str(), int(ansi.size()), &size);
        // The extra 10 pixels are the 5 on each side of the text in OnPaint. A text 60 wide gives
        // a tab of 70, one of 145 is held at 150 and drawn with an ellipsis, and one under 10
        // gives 20.
        tab.width = size.cx < 10 ? 20 : std::min(size.cx + 10, kMaxTabWidth);
        total += tab.width;
    }
    SelectObject(dc, old);
    DeleteObject(font);
    ReleaseDC(m_hWnd, dc);

    // Buttons are squares of side c. With W = 300, H = 24 and both buttons, c is 14, the strip
    // spans 268 to 298, collapse 269 to 283 and restore 284 to 298.
    const int c = H - 10, top = 5, bottom = H - 5;
    const bool collapse = m_style & CTPS_COLLAPSEBUTTON, restore = m_style & CTPS_RESTOREBUTTON;
    m_collapse = m_restore = RECT{};
    if (collapse && restore) {
        m_strip = RECT{W - 2 * c - 4, top, W - 2, bottom};
        m_collapse = RECT{W - 2 * c - 3, top, W - c - 3, bottom};
        m_restore = RECT{W - c - 2, top, W - 2, bottom};
    } else if (collapse || restore) {
        m_strip = RECT{W - c - 3, top, W - 2, bottom};
        (collapse ? m_collapse : m_restore) = RECT{W - c - 2, top, W - 2, bottom};
    } else {
        m_strip = RECT{W, top, W, bottom};
    }
    const int S = m_strip.left;
    // The tabs must fit before the button strip, not just in the window. Continuing with S = 268,
    // the scroll area spans 238 to 268, the left button 239 to 253 and the right one 254 to 268.
    // If everything fits, all three are empty at S, so m_scroll.left is the right limit of the
    // tabs in both cases.
    if (total > S) {
        m_scroll = RECT{S - 2 * c - 2, top, S, bottom};
        m_left = RECT{S - 2 * c - 1, top, S - c - 1, bottom};
        m_right = RECT{S - c, top, S, bottom};
    } else {
        m_scroll = m_left = m_right = RECT{S, top, S, bottom};
    }
    const int A = m_scroll.left;
    // Takes back scrolling that would leave a gap after the last tab. With total 400, A 300 and an
    // offset of 150, the tabs would end at 250, so the offset drops to 100; when all tabs fit it
    // becomes 0.
    if (A >= total - m_offset)
        m_offset = std::max(total - A, 0);
    if (m_tooltip) {
        auto place = [&](UINT id, const RECT& rc) {
            TOOLINFOW ti{};
            ti.cbSize = sizeof ti;
            ti.hwnd = m_hWnd;
            ti.uId = id;
            ti.rect = rc;
            SendMessageW(m_tooltip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&ti));
        };
        if (restore)
            place(CTPT_RESTORE, m_restore);
        if (collapse)
            place(CTPT_COLLAPSE, m_collapse);
        if (m_left.right > m_left.left)
            place(CTPT_LEFT, m_left);
        if (m_right.right > m_right.left)
            place(CTPT_RIGHT, m_right);
    }
    InvalidateRect(m_hWnd, nullptr, FALSE);
}

// Scrolls by the least amount that shows the whole tab. With A = 238, a tab at 205 of width 70
// ends at 275, so the offset becomes 37. A tab wider than the area is aligned by its left edge
// instead. Needs widths and m_scroll from Relayout.
void CCoolTabPane::BringIntoView(int index)
{
    if (index < 0 || index >= int(m_tabs.size()))
        return;
    const int x = TabLeft(index), width = m_tabs[size_t(index)].width, A = m_scroll.left;
    int offset = m_offset;
    if (x < offset)
        offset = x;
    else if (x + width - offset > A)
        offset = A >= width ? x + width - A : x;
    if (offset != m_offset) {
        m_offset = offset;
        InvalidateRect(m_hWnd, nullptr, FALSE);
    }
}

CCoolTabPane::Hit CCoolTabPane::HitTest(int x, int y, int& tab) const
{
    tab = -1;
    const POINT p{x, y};
    // Tabs count only left of the scroll area, so a tab running on beneath the buttons does not
    // catch their clicks.
    if (x >= 0 && x < m_scroll.left)
        for (int i = 0; i < int(m_tabs.size()); ++i) {
            RECT rc{};
            OnGetItemRect(i, &rc);
            if (PtInRect(&rc, p)) {
                tab = i;
                return Hit::Tab;
            }
        }
    if ((m_style & CTPS_COLLAPSEBUTTON) && PtInRect(&m_collapse, p))
        return Hit::Collapse;
    if ((m_style & CTPS_RESTOREBUTTON) && PtInRect(&m_restore, p))
        return Hit::Restore;
    if (PtInRect(&m_left, p))
        return Hit::Left;
    if (PtInRect(&m_right, p))
        return Hit::Right;
    return Hit::Nothing;
}

LRESULT CCoolTabPane::Notify(int code) const
{
    NMHDR header{};
    header.hwndFrom = m_hWnd;
    header.idFrom = UINT_PTR(GetDlgCtrlID(m_hWnd));
    header.code = UINT(code);
    return SendMessageW(GetParent(m_hWnd), WM_NOTIFY, WPARAM(header.idFrom), reinterpret_cast<LPARAM>(&header));
}

LRESULT CCoolTabPane::NotifyItem(int code, int index, const std::u16string& text, bool wide, int size) const
{
    NMCTPITEM n{};
    n.hdr.hwndFrom = m_hWnd;
    n.hdr.idFrom = UINT_PTR(GetDlgCtrlID(m_hWnd));
    n.hdr.code = UINT(code);
    n.item.mask = CTPIF_TEXT | CTPIF_PARAM;
    // The index may be stale if the parent has removed tabs, so param is then sent as 0.
    n.item.lParam = index >= 0 && index < int(m_tabs.size()) ? m_tabs[size_t(index)].param : 0;
    n.item.cchTextMax = size;
    n.item.iImage = -1;
    // The parent gets pointers to these local copies, valid only until SendMessageW returns. It
    // must copy the text to keep it, and writing into it does not change the tab.
    std::u16string wideText = text;
    std::string ansiText = common::ToAnsi(text);
    n.item.pszText = wide ? static_cast<void*>(wideText.data()) : static_cast<void*>(ansiText.data());
    return SendMessageW(GetParent(m_hWnd), WM_NOTIFY, WPARAM(n.hdr.idFrom), reinterpret_cast<LPARAM>(&n));
}

void CCoolTabPane::OnLButtonDown(int x, int y)
{
    int tab = -1;
    switch (HitTest(x, y, tab)) {
    case Hit::Tab:
        // Clicking the current tab sends nothing. Otherwise the selection is changed first, so the
        // parent already reads the new index from CTPM_GETCURSEL when notified.
        if (tab != m_current) {
            SendMessageW(m_hWnd, CTPM_SETCURSEL, WPARAM(tab), 0);
            Notify(CTPN_SELCHANGE);
        }
        break;
    case Hit::Collapse:
        Notify(CTPN_COLLAPSE);
        break;
    case Hit::Restore:
        Notify(CTPN_RESTORE);
        break;
    case Hit::Left: {
        int first = 0;
        // Finds the first tab whose left edge is not scrolled away, then shows the one before it.
        // With left edges 5, 75 and 145 and an offset of 80, that is tab 2, so tab 1 is shown and
        // the offset becomes 75.
        while (first < int(m_tabs.size()) && TabLeft(first) < m_offset)
            ++first;
        if (first == int(m_tabs.size()))
            break;
        if (first > 0) {
            BringIntoView(first - 1);
        } else if (m_offset > 0) {
            // Tab 0 is already in full view here, and only the margin before it is still hidden.
            m_offset = 0;
            InvalidateRect(m_hWnd, nullptr, FALSE);
        }
        break;
    }
    case Hit::Right:
        // The first tab cut off on the right is brought in. With A = 238 and tabs ending at 75,
        // 145, 215 and 285, the last one moves the offset from 0 to 47.
        for (int i = 0; i < int(m_tabs.size()); ++i)
            if (TabLeft(i) + m_tabs[size_t(i)].width - m_offset > m_scroll.left) {
                BringIntoView(i);
                break;
            }
        break;
    case Hit::Nothing:
        break;
    }
}

LRESULT CCoolTabPane::OnEditLabel(int index)
{
    if (!(m_style & CTPS_EDITLABELS) || index < 0 || index >= int(m_tabs.size()) || !m_editor.m_hWnd)
        return 0;
    // A copy, because the parent may change or delete tabs while it handles the notifications. The
    // index is checked again afterwards, and the editor gets the tab's text as it is then.
    const std::u16string text = m_tabs[size_t(index)].text;
    NotifyItem(CTPN_BEGINLABELEDITW, index, text, true, int(text.size()));
    NotifyItem(CTPN_BEGINLABELEDITA, index, text, false, int(text.size()));
    if (index >= int(m_tabs.size()))
        return 0;  // the parent removed it meanwhile
    RECT rc{};
    if (!OnGetItemRect(index, &rc))
        return 0;
    // The insets match the text rectangle in OnPaint, and the right side stops at the scroll
    // buttons: a tab from 205 to 275 with m_scroll.left at 238 gives an editor from 210 to 238.
    rc.left = std::max<LONG>(rc.left + 5, 0);
    rc.right = std::min<LONG>(rc.right - 5, m_scroll.left);
    rc.top += 3;
    rc.bottom -= 3;
    if (m_editFont)
        DeleteObject(m_editFont);
    // WM_SETFONT does not pass ownership to the editor, so the font is kept in a member while the
    // editor uses it.
    m_editFont = NewFont();
    SendMessageW(m_editor.m_hWnd, WM_SETFONT, WPARAM(m_editFont), TRUE);
    m_editor.Show(m_tabs[size_t(index)].text.c_str(), rc, 0);
    m_editing = index;
    return reinterpret_cast<LRESULT>(m_editor.m_hWnd);
}

void CCoolTabPane::OnEndLabelEdit()
{
    if (m_editing < 0)
        return;
    // Cleared before the parent is notified, so a second commit arriving during the notifications
    // returns at the check above.
    const int index = std::exchange(m_editing, -1);
    const std::u16string text = m_editor.Text();
    NotifyItem(CTPN_ENDLABELEDITW, index, text, true, int(text.size()));
    // Only this reply decides whether the text is taken; zero leaves the tab as it was. The size
    // is that of the converted text, which can differ from the UTF-16 length.
    const LRESULT accepted = NotifyItem(CTPN_ENDLABELEDITA, index, text, false, int(common::ToAnsi(text).size()));
    if (accepted && index < int(m_tabs.size())) {
        m_tabs[size_t(index)].text = text;
        Relayout();
    }
}

}  // namespace hestrum
