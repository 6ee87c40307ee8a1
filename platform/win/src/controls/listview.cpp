// The list view in report mode.
#include "common.h"

#include <kvwin/headerctrl.h>

#include <algorithm>
#include <utility>
#include <cstring>

namespace kvw {

// The position of a column in the vector is also its sub-item number: LVM_GETCOLUMNW reports the
// index as iSubItem, and SubRect lays the columns out in this order.
struct LvColumn {
    int fmt = LVCFMT_LEFT;
    int cx = 0;
    std::u16string text;

    // Takes the fields the record's mask names (alignment, width, text).
    void Take(const LVCOLUMNW& c)
    {
        // A field outside the mask keeps its value, so a call that only changes the title leaves
        // width and alignment alone.
        if (c.mask & LVCF_FMT)
            fmt = c.fmt;
        if (c.mask & LVCF_WIDTH)
            cx = c.cx;
        // The title is copied, so the caller's buffer may go away afterwards; a null pointer
        // leaves the old title in place.
        if ((c.mask & LVCF_TEXT) && c.pszText)
            text = c.pszText;
    }
};

// texts and callback run in parallel, one entry per sub-item, and must be resized, inserted into
// and erased from together. They may be shorter than the column list; ItemText reads an absent
// entry as empty text.
struct LvItem {
    std::vector<std::u16string> texts;
    std::vector<bool> callback;
    UINT state = 0;
    LPARAM param = 0;
    int image = 0;
};

// The rows come in two forms. Normally items holds them; with LVS_OWNERDATA only ownerCount and
// ownerStates are used, and the parent supplies the texts. Count, StateOf and ItemText hide the
// difference, so other code should go through them.
struct ListViewState : Control {
    std::vector<LvColumn> columns;
    std::vector<LvItem> items;
    int ownerCount = 0;  // LVS_OWNERDATA
    DWORD exStyle = 0;
    // Index of the selection mark, -1 for none. Inserting and deleting rows shifts it so that it
    // stays on the same item.
    int mark = -1;
    // Index of the first row shown, counted in rows, while scrollX counts pixels.
    int top = 0;
    int scrollX = 0;
    std::vector<UINT> ownerStates;
    // The button's release after a double click ends that double click: no
    // second NM_CLICK.
    bool releasingDoubleClick = false;
    HWND header = nullptr;    // made by LVM_GETHEADER
    int pressedColumn = -1;   // the column title the left button went down on
};

int HeaderSortBits(HWND header, int column);  // header.cpp

static bool OwnerData(HWND h) { return (h->style & LVS_OWNERDATA) != 0; }
static int Count(HWND h, ListViewState& lv) { return OwnerData(h) ? lv.ownerCount : (int)lv.items.size(); }
// RowRect, HitTest, TitleColumn and the page size all start from this height, so they have to
// agree on it.
static int HeaderHeight(HWND h) { return (h->style & LVS_NOCOLUMNHEADER) ? 0 : 20; }

// The caller must have checked that i is within Count. The returned reference points into a
// vector, so it does not survive a resize, insertion or removal of rows.
static UINT& StateOf(HWND h, ListViewState& lv, int i)
{
    if (OwnerData(h)) {
        // The state table grows to the row count on demand; new rows start with no state bits.
        if ((int)lv.ownerStates.size() < lv.ownerCount)
            lv.ownerStates.resize((size_t)lv.ownerCount, 0);
        return lv.ownerStates[(size_t)i];
    }
    return lv.items[(size_t)i].state;
}

// The rectangle is in client coordinates and is not clipped. With a 20 pixel header and top at 3,
// row 5 starts at 20 + 2 * RowHeight(); a row above top gets a smaller y than the header's bottom
// edge.
static RECT RowRect(HWND h, ListViewState& lv, int i)
{
    int width = 0;
    for (auto& c : lv.columns)
        width += c.cx;
    int y = HeaderHeight(h) + (i - lv.top) * RowHeight();
    return RECT{-lv.scrollX, y, width - lv.scrollX, y + RowHeight()};
}

// The left edge is the sum of the widths before the column. With widths 100 and 50 and scrollX 30,
// sub-item 1 spans 70 to 120. A sub-item past the last column gets an empty rectangle at the right
// end of the row.
static RECT SubRect(HWND h, ListViewState& lv, int i, int sub)
{
    RECT r = RowRect(h, lv, i);
    int x = -lv.scrollX;
    for (int k = 0; k < sub && k < (int)lv.columns.size(); ++k)
        x += lv.columns[(size_t)k].cx;
    int w = sub < (int)lv.columns.size() ? lv.columns[(size_t)sub].cx : 0;
    return RECT{x, r.top, x + w, r.bottom};
}

// Text comes from the item itself or, for owner data and callback entries, from the parent through
// LVN_GETDISPINFOW. Callers must pass a valid row, because the stored item is indexed directly.
static std::u16string ItemText(HWND h, ListViewState& lv, int i, int sub)
{
    bool cb = OwnerData(h);
    if (!cb) {
        auto& it = lv.items[(size_t)i];
        if ((size_t)sub < it.callback.size() && it.callback[(size_t)sub])
            cb = true;
        else
            return (size_t)sub < it.texts.size() ? it.texts[(size_t)sub] : std::u16string();
    }
    char16_t buf[1024] = {};
    NMLVDISPINFOW di{};
    di.item.mask = LVIF_TEXT;
    di.item.iItem = i;
    di.item.iSubItem = sub;
    di.item.pszText = buf;
    di.item.cchTextMax = 1024;
    di.item.lParam = OwnerData(h) ? 0 : lv.items[(size_t)i].param;
    Notify(h, LVN_GETDISPINFOW, &di.hdr);
    // The parent may fill buf or point pszText at a string of its own, so the result is read
    // through pszText. The forced terminator bounds the read when buf was filled to the end.
    buf[1023] = 0;
    return di.item.pszText ? std::u16string(di.item.pszText) : std::u16string();
}

// Every change of selection or focus goes through here. Only bits in mask change: state 0 with
// mask LVIS_SELECTED deselects and leaves the focus alone. The result is false if the parent
// refuses or the window dies, and true without any notification if nothing would change.
static bool ChangeState(HWND h, ListViewState& lv, int i, UINT state, UINT mask)
{
    UINT& s = StateOf(h, lv, i);
    UINT ns = (s & ~mask) | (state & mask);
    if (ns == s)
        return true;
    NMLISTVIEW nm{};
    nm.iItem = i;
    nm.uNewState = ns;
    nm.uOldState = s;
    nm.uChanged = LVIF_STATE;
    nm.lParam = OwnerData(h) ? 0 : lv.items[(size_t)i].param;
    // A non-zero answer to LVN_ITEMCHANGING vetoes the change. Owner-data lists skip this question
    // and only report the change afterwards.
    if (!OwnerData(h) && Notify(h, LVN_ITEMCHANGING, &nm.hdr))
        return false;
    if (!Alive(h))
        return false;
    // The state is looked up again instead of written through s, because the parent's handler may
    // have moved the vector that s refers to.
    StateOf(h, lv, i) = ns;
    // Only one row holds the focus. The recursion ends after one level, since the inner call
    // clears the bit and so does not enter this branch.
    if ((ns & LVIS_FOCUSED) && !(nm.uOldState & LVIS_FOCUSED))
        for (int k = 0; k < Count(h, lv); ++k)
            if (k != i && (StateOf(h, lv, k) & LVIS_FOCUSED))
                ChangeState(h, lv, k, 0, LVIS_FOCUSED);
    // The same rule for the selection, but only in a single-selection list. The other rows are
    // cleared before this row's LVN_ITEMCHANGED goes out.
    if ((ns & LVIS_SELECTED) && (h->style & LVS_SINGLESEL))
        for (int k = 0; k < Count(h, lv); ++k)
            if (k != i && (StateOf(h, lv, k) & LVIS_SELECTED))
                ChangeState(h, lv, k, 0, LVIS_SELECTED);
    Notify(h, LVN_ITEMCHANGED, &nm.hdr);
    RECT r = RowRect(h, lv, i);
    InvalidateRect(h, &r, TRUE);
    return true;
}

// Old selections are cleared first, then row i gets selection and focus. With i at -1 the
// selection is emptied and the mark reset, while the focus stays where it was.
static void SelectOnly(HWND h, ListViewState& lv, int i)
{
    for (int k = 0; k < Count(h, lv); ++k)
        if (k != i && (StateOf(h, lv, k) & LVIS_SELECTED))
            ChangeState(h, lv, k, 0, LVIS_SELECTED);
    if (i >= 0)
        ChangeState(h, lv, i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    lv.mark = i;
}

// Scrolls by the smallest number of rows that brings row i into view. With 10 rows per page and
// top at 0, row 12 gives top = 12 - 10 + 1 = 3, so rows 3 to 12 show. At least one row per page is
// assumed, even in a tiny window.
static void EnsureVisible(HWND h, ListViewState& lv, int i)
{
    RECT cr = ClientRectOf(h);
    int per = std::max(1, (cr.bottom - HeaderHeight(h)) / RowHeight());
    if (i < lv.top)
        lv.top = i;
    else if (i >= lv.top + per)
        lv.top = i - per + 1;
    SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, lv.top, 0};
    SetScrollInfo(h, SB_VERT, &si, TRUE);
}

// Reads only ht->pt and fills in the rest. The result is set to a miss first, so every early
// return leaves iItem at -1 and iSubItem at 0.
static void HitTest(HWND h, ListViewState& lv, LVHITTESTINFO* ht)
{
    ht->iItem = -1;
    ht->iSubItem = 0;
    ht->flags = LVHT_NOWHERE;
    RECT cr = ClientRectOf(h);
    POINT p = ht->pt;
    if (p.y < HeaderHeight(h) || p.y < 0) {
        ht->flags = p.y < 0 ? LVHT_ABOVE : LVHT_NOWHERE;
        return;
    }
    if (p.y >= cr.bottom) {
        ht->flags = LVHT_BELOW;
        return;
    }
    // The header band was ruled out above, so the difference is not negative and the division
    // rounds down to the row under the point.
    int i = lv.top + (p.y - HeaderHeight(h)) / RowHeight();
    if (i < 0 || i >= Count(h, lv))
        return;
    // Left edges belong to a column and right edges do not, so neighbouring columns never both
    // claim a pixel. A point beside the columns counts as a miss, even at the height of a row.
    for (int s = 0; s < (int)lv.columns.size(); ++s) {
        RECT r = SubRect(h, lv, i, s);
        if (p.x >= r.left && p.x < r.right) {
            ht->iItem = i;
            ht->iSubItem = s;
            ht->flags = LVHT_ONITEMLABEL;
            return;
        }
    }
    ht->flags = p.x < 0 ? LVHT_TOLEFT : LVHT_TORIGHT;
}

// Shared by inserting and setting. State is left out on purpose: the callers pass it to
// ChangeState, which notifies the parent.
static void SetItemFields(LvItem& it, const LVITEMW& src, size_t columns)
{
    size_t sub = (size_t)std::max(0, src.iSubItem);
    // Grows to the column count, or further if the sub-item lies beyond it, and never shrinks. At
    // least one entry always results, which the sorted insert needs for texts[0].
    if (it.texts.size() < std::max(columns, sub + 1)) {
        it.texts.resize(std::max(columns, sub + 1));
        it.callback.resize(it.texts.size());
    }
    if (src.mask & LVIF_TEXT) {
        // LPSTR_TEXTCALLBACKW is a marker value and not a string, so it must be recognised before
        // the pointer is read. A later real text clears the callback flag again.
        bool cb = src.pszText == LPSTR_TEXTCALLBACKW;
        it.callback[sub] = cb;
        it.texts[sub] = cb || !src.pszText ? std::u16string() : std::u16string(src.pszText);
    }
    // Parameter and image belong to the whole row, so they are taken only from sub-item 0.
    if (sub == 0) {
        if (src.mask & LVIF_PARAM)
            it.param = src.lParam;
        if (src.mask & LVIF_IMAGE)
            it.image = src.iImage;
    }
}

// The notification is sent even when the point hits no row; iItem is then -1 and the parent can
// tell a click on empty space.
static void ActivateNotify(HWND h, ListViewState& lv, UINT code, LPARAM lParam)
{
    NMITEMACTIVATE nm{};
    nm.ptAction = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    LVHITTESTINFO ht{nm.ptAction, 0, -1, 0, 0};
    HitTest(h, lv, &ht);
    nm.iItem = ht.iItem;
    nm.iSubItem = ht.iSubItem;
    if (GetKeyState(VK_SHIFT) & 0x8000)
        nm.uKeyFlags |= 4;  // LVKF_SHIFT
    if (GetKeyState(VK_CONTROL) & 0x8000)
        nm.uKeyFlags |= 2;  // LVKF_CONTROL
    Notify(h, code, &nm.hdr);
}

int ListViewColumnCount(HWND h)
{
    auto* lv = Ctl<ListViewState>(h);
    return lv ? int(lv->columns.size()) : 0;
}

int ListViewSortBits(HWND h, int column)
{
    auto* lv = Ctl<ListViewState>(h);
    // The header exists only after LVM_GETHEADER was asked for; until then no column has an arrow.
    return lv && lv->header && Alive(lv->header) ? HeaderSortBits(lv->header, column) : 0;
}

// The column whose title holds the point, or -1.
static int TitleColumn(HWND h, ListViewState& lv, POINT p)
{
    if ((h->style & LVS_TYPEMASK) != LVS_REPORT || p.y < 0 || p.y >= HeaderHeight(h))
        return -1;
    // Walks the titles with the same widths and scroll offset as SubRect. With widths 100 and 50
    // and scrollX 30, x = 69 is column 0 and x = 70 is column 1.
    int x = -lv.scrollX;
    for (size_t c = 0; c < lv.columns.size(); ++c) {
        if (p.x >= x && p.x < x + lv.columns[c].cx)
            return int(c);
        x += lv.columns[c].cx;
    }
    return -1;
}

int ListViewHeaderHeight(HWND h) { return Alive(h) && (h->style & LVS_TYPEMASK) == LVS_REPORT ? HeaderHeight(h) : 0; }

int ListViewScrollX(HWND h)
{
    auto* lv = Ctl<ListViewState>(h);
    return lv ? lv->scrollX : 0;
}

LRESULT ListViewProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* lv = EnsureCtl<ListViewState>(h);
    if (!lv)
        return 0;
    // Both values are worked out once for all messages. n is the count on arrival, before any
    // notification goes out; i is wParam as a signed number, so (WPARAM)-1 arrives as -1.
    int n = Count(h, *lv);
    int i = (int)(INT_PTR)wParam;
    switch (msg) {
    case WM_PAINT:
        PaintListView(h);
        return 0;
    case LVM_GETITEMCOUNT: return n;
    case LVM_SETITEMCOUNT:
        if (OwnerData(h)) {
            lv->ownerCount = std::max(0, i);
            // Shrinking drops the states of the rows cut off; rows added later start with no
            // state.
            lv->ownerStates.resize((size_t)lv->ownerCount, 0);
        }
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    case LVM_INSERTCOLUMNW: {
        auto* c = reinterpret_cast<const LVCOLUMNW*>(lParam);
        if (!c)
            return -1;
        LvColumn col;
        col.Take(*c);
        // A position past the end appends and a negative one inserts at the front; the position
        // really used is returned.
        int at = std::clamp(i, 0, (int)lv->columns.size());
        lv->columns.insert(lv->columns.begin() + at, col);
        // Each row's texts shift along with the columns, or they would show under the wrong title.
        // Rows with no entry at this position need nothing.
        for (auto& it : lv->items)
            if (it.texts.size() > (size_t)at) {
                it.texts.insert(it.texts.begin() + at, std::u16string());
                it.callback.insert(it.callback.begin() + at, false);
            }
        return at;
    }
    case LVM_SETCOLUMNW:
    case LVM_GETCOLUMNW: {
        auto* c = reinterpret_cast<LVCOLUMNW*>(lParam);
        if (!c || i < 0 || i >= (int)lv->columns.size())
            return FALSE;
        LvColumn& col = lv->columns[(size_t)i];
        if (msg == LVM_SETCOLUMNW) {
            col.Take(*c);
        } else {
            if (c->mask & LVCF_FMT)
                c->fmt = col.fmt;
            if (c->mask & LVCF_WIDTH)
                c->cx = col.cx;
            if (c->mask & LVCF_TEXT)
                CopyOut(col.text, c->pszText, c->cchTextMax);
            if (c->mask & LVCF_SUBITEM)
                c->iSubItem = i;
        }
        return TRUE;
    }
    case LVM_DELETECOLUMN:
        if (i < 0 || i >= (int)lv->columns.size())
            return FALSE;
        lv->columns.erase(lv->columns.begin() + i);
        // The counterpart of the insertion: the column's text and callback flag leave every row,
        // so later sub-items move down by one.
        for (auto& it : lv->items)
            if (it.texts.size() > (size_t)i) {
                it.texts.erase(it.texts.begin() + i);
                it.callback.erase(it.callback.begin() + i);
            }
        return TRUE;
    case LVM_GETCOLUMNWIDTH: return i >= 0 && i < (int)lv->columns.size() ? lv->columns[(size_t)i].cx : 0;
    case LVM_SETCOLUMNWIDTH: {
        if (i < 0 || i >= (int)lv->columns.size())
            return FALSE;
        int cx = (int)lParam;
        if (cx == LVSCW_AUTOSIZE || cx == LVSCW_AUTOSIZE_USEHEADER) {
            // Autosizing takes the longest text in characters, starting from the title's length
            // for LVSCW_AUTOSIZE_USEHEADER and from 0 otherwise. Callback and owner-data rows ask
            // the parent for each text. A longest text of 10 gives 10 * KV_NULL_CHAR_WIDTH + 12.
            size_t longest = cx == LVSCW_AUTOSIZE_USEHEADER ? lv->columns[(size_t)i].text.size() : 0;
            for (int k = 0; k < n; ++k)
                longest = std::max(longest, ItemText(h, *lv, k, i).size());
            cx = (int)longest * KV_NULL_CHAR_WIDTH + 12;
        }
        lv->columns[(size_t)i].cx = cx;
        return TRUE;
    }
    case LVM_INSERTITEMA:
    case LVM_SETITEMTEXTA: {
        // An ANSI caller's item: its text converted from code page 1251.
        auto* src = reinterpret_cast<const LVITEMA*>(lParam);
        if (!src)
            return msg == LVM_INSERTITEMA ? -1 : FALSE;
        LVITEMW wide{};
        static_assert(sizeof(LVITEMA) == sizeof(LVITEMW), "the two items share one layout");
        // The whole record is copied because only the text pointer differs between the two forms.
        std::memcpy(&wide, src, sizeof wide);
        std::u16string text;
        // A null pointer or the callback marker is passed on unchanged, since neither can be
        // converted. The converted string lives until the wide handler returns, and SetItemFields
        // makes its own copy.
        if (src->pszText && src->pszText != LPSTR_TEXTCALLBACKA) {
            text = FromAnsi(src->pszText);
            wide.pszText = text.data();
        } else {
            wide.pszText = reinterpret_cast<LPWSTR>(src->pszText);
        }
        return ListViewProc(h, msg == LVM_INSERTITEMA ? LVM_INSERTITEMW : LVM_SETITEMTEXTW, wParam,
                            reinterpret_cast<LPARAM>(&wide));
    }
    case LVM_INSERTITEMW: {
        auto* src = reinterpret_cast<const LVITEMW*>(lParam);
        if (!src || OwnerData(h) || src->iSubItem != 0)
            return -1;
        LvItem it;
        SetItemFields(it, *src, lv->columns.size());
        int at = std::clamp(src->iItem, 0, n);
        // A sorting style overrides the requested position. The new row goes after rows with equal
        // text: inserting "b" into "a", "b", "c" in ascending order gives position 2. The
        // comparison is by character code.
        if (h->style & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) {
            at = 0;
            while (at < n && ((h->style & LVS_SORTASCENDING) ? lv->items[(size_t)at].texts[0] <= it.texts[0]
                                                               : lv->items[(size_t)at].texts[0] >= it.texts[0]))
                ++at;
        }
        lv->items.insert(lv->items.begin() + at, it);
        // Keeps the mark on its item: with the mark at 2, an insertion at 1 moves it to 3.
        if (lv->mark >= at)
            ++lv->mark;
        // The state is applied only once the row is in the list, because ChangeState works by
        // index and may clear other rows. Its notifications therefore come before LVN_INSERTITEM.
        if (src->mask & LVIF_STATE) {
            UINT st = src->state & src->stateMask;
            lv->items[(size_t)at].state = 0;
            if (st)
                ChangeState(h, *lv, at, st, src->stateMask);
        }
        NMLISTVIEW nm{};
        nm.iItem = at;
        nm.lParam = it.param;
        Notify(h, LVN_INSERTITEM, &nm.hdr);
        InvalidateRect(h, nullptr, TRUE);
        return at;
    }
    case LVM_SETITEMW:
    case LVM_SETITEMTEXTW: {
        auto* src = reinterpret_cast<const LVITEMW*>(lParam);
        // LVM_SETITEMW names the row in the record, LVM_SETITEMTEXTW in wParam.
        int idx = msg == LVM_SETITEMW ? (src ? src->iItem : -1) : i;
        if (!src || idx < 0 || idx >= n || OwnerData(h))
            return FALSE;
        LVITEMW x = *src;
        // The text message implies its field, so whatever the caller left in mask is replaced.
        if (msg == LVM_SETITEMTEXTW)
            x.mask = LVIF_TEXT;
        SetItemFields(lv->items[(size_t)idx], x, lv->columns.size());
        if ((x.mask & LVIF_STATE) && x.iSubItem == 0)
            ChangeState(h, *lv, idx, x.state, x.stateMask);
        RECT r = RowRect(h, *lv, idx);
        InvalidateRect(h, &r, TRUE);
        return TRUE;
    }
    case LVM_GETITEMW: {
        auto* dst = reinterpret_cast<LVITEMW*>(lParam);
        if (!dst || dst->iItem < 0 || dst->iItem >= n)
            return FALSE;
        if (dst->mask & LVIF_TEXT) {
            std::u16string t = ItemText(h, *lv, dst->iItem, dst->iSubItem);
            CopyOut(t, dst->pszText, dst->cchTextMax);
        }
        if (dst->mask & LVIF_STATE)
            dst->state = StateOf(h, *lv, dst->iItem) & dst->stateMask;
        // An owner-data list stores no parameter or image, so those fields are left as the caller
        // set them.
        if (!OwnerData(h)) {
            if (dst->mask & LVIF_PARAM)
                dst->lParam = lv->items[(size_t)dst->iItem].param;
            if (dst->mask & LVIF_IMAGE)
                dst->iImage = lv->items[(size_t)dst->iItem].image;
        }
        return TRUE;
    }
    case LVM_GETITEMTEXTW: {
        auto* dst = reinterpret_cast<LVITEMW*>(lParam);
        if (!dst || i < 0 || i >= n)
            return 0;
        return CopyOut(ItemText(h, *lv, i, dst->iSubItem), dst->pszText, dst->cchTextMax);
    }
    case LVM_DELETEITEM: {
        if (i < 0 || i >= n || OwnerData(h))
            return FALSE;
        NMLISTVIEW nm{};
        nm.iItem = i;
        nm.lParam = lv->items[(size_t)i].param;
        // Sent while the item is still in the list, so the parent can still query it and release
        // what its parameter refers to.
        Notify(h, LVN_DELETEITEM, &nm.hdr);
        if (!Alive(h))
            return TRUE;
        lv->items.erase(lv->items.begin() + i);
        // Deleting the marked row clears the mark; deleting an earlier one moves it down, from 5
        // to 4 when row 3 goes.
        if (lv->mark == i)
            lv->mark = -1;
        else if (lv->mark > i)
            --lv->mark;
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    }
    case LVM_DELETEALLITEMS: {
        NMLISTVIEW nm{};
        nm.iItem = -1;
        // A non-zero answer means the owner needs no LVN_DELETEITEM per item.
        bool quiet = Notify(h, LVN_DELETEALLITEMS, &nm.hdr) != 0;
        if (!quiet && !OwnerData(h))
            for (int k = 0; k < (int)lv->items.size(); ++k) {
                NMLISTVIEW d{};
                d.iItem = k;
                d.lParam = lv->items[(size_t)k].param;
                Notify(h, LVN_DELETEITEM, &d.hdr);
            }
        // Rows, owner-data states, mark and scroll position are reset together, as the last two
        // are indices into the rows.
        lv->items.clear();
        lv->ownerCount = 0;
        lv->ownerStates.clear();
        lv->mark = -1;
        lv->top = 0;
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    }
    // The search starts beside the given row, not on it, so -1 finds the first match and passing
    // each result back walks through them all. With rows 2 and 5 selected, 2 leads to 5 and 5
    // leads to -1. A row must carry all requested bits; with none requested the neighbour matches.
    case LVM_GETNEXTITEM: {
        UINT flags = LOWORD(lParam);
        int start = i;
        int step = (flags & LVNI_ABOVE) ? -1 : 1;
        UINT need = flags & (LVNI_SELECTED | LVNI_FOCUSED | LVIS_CUT | LVIS_DROPHILITED);
        for (int k = start + step; k >= 0 && k < n; k += step)
            if ((StateOf(h, *lv, k) & need) == need)
                return k;
        if (start < -1 && n > 0)
            return (StateOf(h, *lv, 0) & need) == need ? 0 : -1;
        return -1;
    }
    case LVM_SETITEMSTATE: {
        auto* src = reinterpret_cast<const LVITEMW*>(lParam);
        if (!src)
            return FALSE;
        // Index -1 addresses every row and answers TRUE even if the parent refused some of the
        // changes.
        if (i == -1) {
            for (int k = 0; k < n; ++k)
                ChangeState(h, *lv, k, src->state, src->stateMask);
            return TRUE;
        }
        if (i < 0 || i >= n)
            return FALSE;
        return ChangeState(h, *lv, i, src->state, src->stateMask);
    }
    case LVM_GETITEMSTATE: return i >= 0 && i < n ? (LRESULT)(StateOf(h, *lv, i) & (UINT)lParam) : 0;
    case LVM_GETSELECTEDCOUNT: {
        int c = 0;
        for (int k = 0; k < n; ++k)
            if (StateOf(h, *lv, k) & LVIS_SELECTED)
                ++c;
        return c;
    }
    case LVM_GETSELECTIONMARK: return lv->mark;
    case LVM_SETSELECTIONMARK: {
        int old = lv->mark;
        lv->mark = (int)lParam;
        return old;
    }
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: {
        auto* ht = reinterpret_cast<LVHITTESTINFO*>(lParam);
        if (!ht)
            return -1;
        HitTest(h, *lv, ht);
        // Without full-row select, LVM_HITTEST accepts only the first column, while
        // LVM_SUBITEMHITTEST reports any column.
        if (msg == LVM_HITTEST && ht->iItem >= 0 && !(lv->exStyle & LVS_EX_FULLROWSELECT) && ht->iSubItem != 0) {
            ht->flags = LVHT_NOWHERE;
            return -1;
        }
        return ht->iItem;
    }
    // On entry r->left carries the code for the wanted part; the rectangle then replaces it.
    case LVM_GETITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r || i < 0 || i >= n)
            return FALSE;
        *r = r->left == LVIR_LABEL || r->left == LVIR_ICON ? SubRect(h, *lv, i, 0) : RowRect(h, *lv, i);
        return TRUE;
    }
    case LVM_GETSUBITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        // The caller passes the sub-item in top and the code in left, so both are saved before the
        // rectangle is overwritten. Sub-item 0 is accepted even in a list without columns.
        if (!r || i < 0 || i >= n || r->top < 0 || r->top >= std::max(1, (int)lv->columns.size()))
            return FALSE;
        int sub = r->top;
        int code = r->left;
        // Sub-item 0 with LVIR_BOUNDS is the whole row, as the control answers.
        *r = sub == 0 && code == LVIR_BOUNDS ? RowRect(h, *lv, i) : SubRect(h, *lv, i, sub);
        return TRUE;
    }
    case LVM_ENSUREVISIBLE:
        if (i < 0 || i >= n)
            return FALSE;
        EnsureVisible(h, *lv, i);
        return TRUE;
    // wParam is a distance in pixels, and so is lParam, but the vertical one is turned into whole
    // rows: a distance smaller than one row does not scroll.
    case LVM_SCROLL: {
        lv->scrollX = std::max(0, lv->scrollX + (int)wParam);
        int rows = (int)lParam / RowHeight();
        lv->top = std::clamp(lv->top + rows, 0, std::max(0, n - 1));
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    }
    case LVM_GETTOPINDEX: return lv->top;
    case LVM_GETCOUNTPERPAGE: {
        RECT cr = ClientRectOf(h);
        return std::max(0, (int)(cr.bottom - HeaderHeight(h)) / RowHeight());
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        DWORD old = lv->exStyle;
        // A zero mask replaces all styles; otherwise only the masked bits change. Old style 0x21
        // with mask 0x20 and value 0 becomes 0x01.
        DWORD mask = wParam ? (DWORD)wParam : 0xFFFFFFFF;
        lv->exStyle = (lv->exStyle & ~mask) | ((DWORD)lParam & mask);
        return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return lv->exStyle;
    case LVM_SORTITEMS: {
        auto cmp = reinterpret_cast<PFNLVCOMPARE>(lParam);
        if (!cmp || OwnerData(h))
            return FALSE;
        LPARAM sortParam = (LPARAM)wParam;
        // The caller's function sees the item parameters, not the indices. Equal items keep their
        // order, and selection and focus move with their items because they are stored in them.
        std::stable_sort(lv->items.begin(), lv->items.end(),
                         [&](const LvItem& a, const LvItem& b) { return cmp(a.param, b.param, sortParam) < 0; });
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    }
    case LVM_REDRAWITEMS:
    case LVM_SETBKCOLOR:
    case LVM_SETTEXTCOLOR:
    case LVM_SETTEXTBKCOLOR:
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case LVM_GETHEADER:
        // Created on first request and again if the earlier one was destroyed. It lacks WS_VISIBLE
        // and has no size, so it only answers messages.
        if (!lv->header || !Alive(lv->header))
            lv->header = CreateWindowExW(0, u"SysHeader32", u"", WS_CHILD, 0, 0, 0, 0, h, nullptr, nullptr, nullptr);
        return reinterpret_cast<LRESULT>(lv->header);
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
        if (msg == WM_LBUTTONDOWN) {
            lv->releasingDoubleClick = false;
            // The title is remembered here and compared on release; -1 records that the press was
            // not on a title.
            lv->pressedColumn = TitleColumn(h, *lv, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        }
        SetFocus(h);
        LVHITTESTINFO ht{POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, 0, -1, 0, 0};
        HitTest(h, *lv, &ht);
        // As in LVM_HITTEST, a press right of the first column counts as a hit on the row only
        // with full-row select.
        bool full = (lv->exStyle & LVS_EX_FULLROWSELECT) || ht.iSubItem == 0;
        if (ht.iItem >= 0 && full) {
            // With Ctrl held in a multi-selection list, the press flips this row's selection and
            // leaves the others, the focus and the mark alone.
            if ((GetKeyState(VK_CONTROL) & 0x8000) && !(h->style & LVS_SINGLESEL))
                ChangeState(h, *lv, ht.iItem, StateOf(h, *lv, ht.iItem) ^ LVIS_SELECTED,
                            LVIS_SELECTED);
            else
                SelectOnly(h, *lv, ht.iItem);
        } else if (msg == WM_LBUTTONDOWN && !(h->style & LVS_SHOWSELALWAYS && false)) {
            SelectOnly(h, *lv, -1);
        }
        return 0;
    }
    case WM_LBUTTONUP:
        // A click on a column title: LVN_COLUMNCLICK with that column.
        if (const int pressed = std::exchange(lv->pressedColumn, -1); pressed >= 0) {
            // Press and release must be on the same title. Releasing elsewhere cancels the click,
            // and NM_CLICK is not sent either.
            if (TitleColumn(h, *lv, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}) == pressed) {
                NMLISTVIEW nm{};
                nm.iItem = -1;
                nm.iSubItem = pressed;
                Notify(h, LVN_COLUMNCLICK, &nm.hdr);
            }
            return 0;
        }
        // A double click arrives as down, up, double click, up. The first release sends NM_CLICK
        // and the second only clears the flag.
        if (lv->releasingDoubleClick)
            lv->releasingDoubleClick = false;
        else
            ActivateNotify(h, *lv, NM_CLICK, lParam);
        return 0;
    case WM_RBUTTONUP: {
        ActivateNotify(h, *lv, NM_RCLICK, lParam);
        return DefWindowProcW(h, msg, wParam, lParam);
    }
    case WM_MOUSEMOVE: {
        // Track select: the item under the mouse becomes the selection
        // unless the parent answers the hot-track notification non-zero.
        if (!(lv->exStyle & LVS_EX_TRACKSELECT))
            break;
        NMLISTVIEW nm{};
        nm.ptAction = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        LVHITTESTINFO ht{nm.ptAction, 0, -1, 0, 0};
        HitTest(h, *lv, &ht);
        nm.iItem = ht.iItem;
        nm.iSubItem = ht.iSubItem;
        // The notification can destroy the window or change the item fields, so both are checked
        // before the row is used. An already selected row is left alone, which avoids repeated
        // changes while the mouse moves over it.
        if (Notify(h, LVN_HOTTRACK, &nm.hdr) == 0 && Alive(h) && nm.iItem >= 0 && nm.iItem < n &&
            !(StateOf(h, *lv, nm.iItem) & LVIS_SELECTED))
            SelectOnly(h, *lv, nm.iItem);
        return 0;
    }
    case WM_LBUTTONDBLCLK:
        SetFocus(h);
        lv->releasingDoubleClick = true;
        ActivateNotify(h, *lv, NM_DBLCLK, lParam);
        return 0;
    case WM_KEYDOWN: {
        NMLVKEYDOWN kd{};
        kd.wVKey = (WORD)wParam;
        Notify(h, LVN_KEYDOWN, &kd.hdr);
        // The parent hears of the key first, even in an empty list; the navigation below needs at
        // least one row.
        if (!Alive(h) || n == 0)
            return 0;
        int cur = (int)SendMessageW(h, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_FOCUSED);
        int per = std::max(1, (int)SendMessageW(h, LVM_GETCOUNTPERPAGE, 0, 0));
        int next = cur;
        switch (wParam) {
        // cur is -1 when no row has the focus; the arrow keys then go to row 0. With 50 rows and
        // 10 per page, Page Down from row 45 stops at 49.
        case VK_UP: next = cur < 0 ? 0 : std::max(0, cur - 1); break;
        case VK_DOWN: next = cur < 0 ? 0 : std::min(n - 1, cur + 1); break;
        case VK_HOME: next = 0; break;
        case VK_END: next = n - 1; break;
        case VK_PRIOR: next = std::max(0, cur - per); break;
        case VK_NEXT: next = std::min(n - 1, std::max(cur, 0) + per); break;
        case VK_RETURN: {
            NMHDR nm{};
            Notify(h, NM_RETURN, &nm);
            return 0;
        }
        default: return 0;
        }
        // At the first or last row the target equals the current row, so nothing happens unless
        // that row had lost its selection.
        if (next != cur || !(StateOf(h, *lv, next) & LVIS_SELECTED)) {
            SelectOnly(h, *lv, next);
            EnsureVisible(h, *lv, next);
        }
        return 0;
    }
    case WM_SETFOCUS: {
        NMHDR nm{};
        Notify(h, NM_SETFOCUS, &nm);
        return 0;
    }
    case WM_KILLFOCUS: {
        NMHDR nm{};
        Notify(h, NM_KILLFOCUS, &nm);
        return 0;
    }
    case WM_VSCROLL: {
        int top = lv->top;
        switch (LOWORD(wParam)) {
        case SB_LINEUP: --top; break;
        case SB_LINEDOWN: ++top; break;
        case SB_PAGEUP: top -= (int)SendMessageW(h, LVM_GETCOUNTPERPAGE, 0, 0); break;
        case SB_PAGEDOWN: top += (int)SendMessageW(h, LVM_GETCOUNTPERPAGE, 0, 0); break;
        case SB_THUMBPOSITION:
        // The thumb position comes in the high word as a signed 16-bit number.
        case SB_THUMBTRACK: top = (short)HIWORD(wParam); break;
        case SB_TOP: top = 0; break;
        case SB_BOTTOM: top = n - 1; break;
        }
        // One clamp covers all cases above, and gives 0 for an empty list.
        lv->top = std::clamp(top, 0, std::max(0, n - 1));
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    }
    }
    return DefWindowProcW(h, msg, wParam, lParam);
}

}  // namespace kvw
