// The cell property list.
#include "designer/CellViewListCtrl.h"

#include "designer/ColorDlg.h"
#include "designer/DesignerResources.h"
#include "designer/DesignerSupport.h"
#include "kit/FontDlg.h"
#include "kit/ViewUtilities.h"

#include <kvcom/text.h>
#include <kvwin/commctrl.h>
#include <kvwin/resource.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace tavrin::designer {

namespace {

// Indexed by row number in DrawRow, so the order has to follow the ROW_ constants.
constexpr const char16_t* kRowLabels[ROW_COUNT] = {
    u"ID вида ячейки", u"Ячейка данных", u"Текст", u"Шрифт", u"Цвет", u"Выравнивание", u"Только для чтения",
};
// The index is the alignment value itself: OpenEditor offers these with their index as the item's
// number, and CommitChoice passes that number to SetTextAlign.
constexpr const char16_t* kAlignments[] = {u"Слева", u"По центру", u"Справа"};
constexpr const char16_t kNone[] = u"<Нет>";
constexpr int kCheckImageSize = 9;

HINSTANCE CellListInstance() noexcept
{
    // An address inside this library's own code identifies the module, as the window class and the
    // check images belong to it and not necessarily to the program.
    return KvModuleInstance(reinterpret_cast<const void*>(&CCellViewListCtrl::RegisterWndClass));
}

std::u16string CellListText(const char* format, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, format);
    // Output longer than the buffer is cut to 255 bytes and still terminated.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return kv::FromUtf8(buffer);
}

LOGFONTA CellFontRecord(ICellTblViewTypeInfo* cell) noexcept
{
    unsigned char bytes[60] = {};
    LOGFONTA font{};
    // The 60 bytes are exactly a LOGFONTA. When the call fails the record stays zeroed, with an
    // empty face name and height 0. The height held here is in points, not in device units;
    // OpenEditor converts it both ways.
    if (SUCCEEDED(cell->GetFont(bytes)))
        std::memcpy(&font, bytes, sizeof font);
    return font;
}

int AlignmentOf(ICellTblViewTypeInfo* cell) noexcept
{
    int align = 0;
    cell->GetTextAlign(&align);
    // Anything outside 0..2 is read as left, which keeps the result valid as an index into
    // kAlignments.
    return align >= 0 && align <= 2 ? align : 0;
}

// The name of data cell `id` of the line type; false when it has none.
bool DataCellName(ILineTypeInfo* line, int id, std::u16string& name)
{
    kv::ComPtr<ICellInfo> info;
    kv::Bstr text;
    // The order matters: each test guards the call after it, so a null line type or the unbound id
    // -1 never reaches GetCellInfo, and GetName is called on a non-null info.
    if (!line || id == -1 || FAILED(line->GetCellInfo(id, &info)) || !info || FAILED(info->GetName(&text)))
        return false;
    name = text.Str();
    return true;
}

}  // namespace

bool CCellViewListCtrl::RegisterWndClass() noexcept
{
    const HINSTANCE instance = CellListInstance();
    const WNDPROC proc = &kv::win::CreateObjectOnFirstMessage<CCellViewListCtrl>;
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    // A class already registered under this name counts as success just when it runs our window
    // procedure; another one with the same name would create windows without this object behind
    // them.
    if (GetClassInfoExW(instance, kCellViewListClassName, &existing))
        return existing.lpfnWndProc == proc;
    return kv::win::RegisterSuperclass(instance, kCellViewListClassName, BaseClassName(), proc);
}

HGDIOBJ CCellViewListCtrl::ControlFont() const noexcept
{
    // The font the dialog gave the list, else the default GUI font.
    if (HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(m_hWnd, WM_GETFONT, 0, 0)))
        return font;
    return GetStockObject(DEFAULT_GUI_FONT);
}

kv::ComPtr<ICellTblViewTypeInfo> CCellViewListCtrl::CellView(int id) const noexcept
{
    kv::ComPtr<ICellTblViewTypeInfo> info;
    // A null result stands for both no line view type and an id it does not know, so callers test
    // the pointer before use.
    if (m_lineView && FAILED(m_lineView->GetCellViewTypeInfo(id, &info)))
        info = nullptr;
    return info;
}

kv::ComPtr<ICellTblViewTypeInfo> CCellViewListCtrl::Current() const noexcept
{
    // The first selected cell supplies the values the list shows, even when several cells are
    // selected.
    return m_selection.empty() ? nullptr : CellView(m_selection.front());
}

kv::ComPtr<ILineTypeInfo> CCellViewListCtrl::DataLineType() noexcept
{
    ILineTypeInfo* line = nullptr;
    // The parent answers by writing a pointer through wParam; the pointer stays null if it does
    // not. Attach takes over that reference without adding one, so the parent has to hand over a
    // counted one.
    SendMessageW(GetParent(m_hWnd), WM_CVL_GETLINETYPE, reinterpret_cast<WPARAM>(&line), 0);
    kv::ComPtr<ILineTypeInfo> held;
    held.Attach(line);
    return held;
}

void CCellViewListCtrl::RebuildRows() noexcept
{
    SendMessageW(m_hWnd, LVM_DELETEALLITEMS, 0, 0);
    // The items carry empty text because DrawRow paints label and value itself; they exist to give
    // the list its rows to select and draw.
    for (int row = 0; row < ROW_COUNT; ++row) {
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.pszText = const_cast<LPWSTR>(u"");
        SendMessageW(m_hWnd, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
}

// The common end of an edit. Deleting the items also drops the list's selected row, and the parent
// handles the message before this returns.
void CCellViewListCtrl::Changed() noexcept
{
    RebuildRows();
    InvalidateRect(m_hWnd, nullptr, TRUE);
    SendMessageW(GetParent(m_hWnd), WM_CVL_CHANGED, 0, 0);
}

void CCellViewListCtrl::OnCreate() noexcept
{
    SendMessageW(m_hWnd, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    RECT client{};
    GetClientRect(m_hWnd, &client);
    const int width = client.right - client.left;
    const struct {
        const char16_t* title;
        int percent;
    } columns[] = {{u"Параметр", 40}, {u"Значение", 55}};
    for (int i = 0; i < 2; ++i) {
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = const_cast<LPWSTR>(columns[i].title);
        // In a client 300 wide the columns get 120 and 165 pixels; the last 5 percent stay free.
        column.cx = width * columns[i].percent / 100;
        SendMessageW(m_hWnd, LVM_INSERTCOLUMNW, WPARAM(i), reinterpret_cast<LPARAM>(&column));
    }
    m_edit.Create(m_hWnd);
    m_popup.Create(m_hWnd);
}

// The text of the value column for the current cell. The read-only row falls to the default and
// gives an empty string, since DrawRow shows a picture there.
std::u16string CCellViewListCtrl::RowValue(int row) noexcept
{
    try {
        kv::ComPtr<ICellTblViewTypeInfo> cell = Current();
        if (!cell)
            return {};
        int dataCell = -1;
        cell->GetDataCellID(&dataCell);
        switch (row) {
        case ROW_VIEW_CELL_ID: {
            int id = 0;
            cell->GetViewCellID(&id);
            return CellListText("%d", id);
        }
        case ROW_DATA_CELL: {
            std::u16string name;
            // A cell bound to a data cell whose name cannot be had is shown like an unbound one.
            if (dataCell == -1 || !DataCellName(DataLineType().Get(), dataCell, name))
                return kNone;
            return name;
        }
        case ROW_TEXT: {
            // A cell bound to a data cell shows no text of its own here, and OpenEditor refuses to
            // edit it, too.
            if (dataCell != -1)
                return {};
            kv::Bstr text;
            cell->GetText(&text);
            return text.Str();
        }
        case ROW_FONT: {
            const LOGFONTA font = CellFontRecord(cell.Get());
            // The length is bounded because a face name that fills the whole field has no
            // terminator.
            const std::string face(font.lfFaceName, strnlen(font.lfFaceName, LF_FACESIZE));
            return kv::FromAnsi(face) + CellListText(", %dpt", int(font.lfHeight));
        }
        case ROW_COLORS: {
            COLORREF back = 0, text = 0;
            cell->GetColors(&back, &text);
            return CellListText("(%d, %d, %d) - (%d, %d, %d)", GetRValue(back), GetGValue(back), GetBValue(back),
                             GetRValue(text), GetGValue(text), GetBValue(text));
        }
        case ROW_ALIGNMENT: return kAlignments[AlignmentOf(cell.Get())];
        default: return {};
        }
    } catch (...) {
        return {};
    }
}

void CCellViewListCtrl::DrawRow(const DRAWITEMSTRUCT& draw) noexcept
{
    const int row = int(draw.itemID);
    kv::ComPtr<ICellTblViewTypeInfo> cell = Current();
    if (!m_lineView || m_selection.empty() || row < 0 || row >= ROW_COUNT)
        return;
    HDC dc = draw.hDC;
    const bool selected = (draw.itemState & ODS_SELECTED) != 0;
    const bool focused = GetFocus() == m_hWnd;
    COLORREF face = GetSysColor(COLOR_WINDOW), ink = GetSysColor(COLOR_WINDOWTEXT);
    // The highlight colours need both selection and focus; a selected row in a list without focus
    // gets the button face and keeps the normal ink.
    if (selected && focused) {
        face = GetSysColor(COLOR_HIGHLIGHT);
        ink = GetSysColor(COLOR_HIGHLIGHTTEXT);
    } else if (selected) {
        face = GetSysColor(COLOR_BTNFACE);
    }
    HBRUSH faceBrush = CreateSolidBrush(face);
    FillRect(dc, &draw.rcItem, faceBrush);
    DeleteObject(faceBrush);

    RECT label{}, value{};
    // LVM_GETSUBITEMRECT reads its input from the rectangle it fills: top holds the column and
    // left the kind of rectangle. Both must be set again before each call.
    label.top = 0;
    label.left = LVIR_LABEL;
    SendMessageW(m_hWnd, LVM_GETSUBITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&label));
    value.top = 1;
    value.left = LVIR_LABEL;
    SendMessageW(m_hWnd, LVM_GETSUBITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&value));
    if (!cell)
        return;

    const COLORREF dimmed = kit::ScaleColor(GetSysColor(COLOR_WINDOW), 1, 2);
    int dataCell = -1;
    cell->GetDataCellID(&dataCell);
    const bool dimRow = row == ROW_VIEW_CELL_ID;
    // Dimmed labels mark what cannot be edited here: the id, and the text of a cell bound to a
    // data cell.
    const bool dimLabel = dimRow || (row == ROW_TEXT && dataCell != -1);
    const UINT textFlags = DT_VCENTER | DT_SINGLELINE | DT_WORD_ELLIPSIS | DT_NOPREFIX;
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ oldFont = SelectObject(dc, ControlFont());

    SetTextColor(dc, dimLabel ? dimmed : ink);
    DrawTextW(dc, kRowLabels[row], -1, &label, DT_LEFT | textFlags);

    const std::u16string text = RowValue(row);
    COLORREF valueInk = dimRow ? dimmed : ink;
    UINT align = DT_LEFT;
    // The colours row is its own sample: the value is painted in the cell's background and text
    // colours, over the highlight if the row is selected.
    if (row == ROW_COLORS) {
        COLORREF back = 0, fore = 0;
        cell->GetColors(&back, &fore);
        HBRUSH backBrush = CreateSolidBrush(back);
        FillRect(dc, &value, backBrush);
        DeleteObject(backBrush);
        valueInk = fore;
    } else if (row == ROW_ALIGNMENT) {
        const int a = AlignmentOf(cell.Get());
        align = a == 1 ? DT_CENTER : a == 2 ? DT_RIGHT : DT_LEFT;
    }
    if (row == ROW_READ_ONLY) {
        int readOnly = 0;
        cell->GetReadOnlyFlag(&readOnly);
        HBITMAP images = LoadBitmapW(CellListInstance(), MAKEINTRESOURCEW(IDB_CHECK_IMAGES));
        if (images) {
            HDC memory = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(memory, images);
            // Centred vertically: in a row 17 pixels high the 9-pixel image starts 4 pixels down.
            const int top = value.top + (value.bottom - value.top - kCheckImageSize) / 2;
            // The bitmap holds two images side by side, the one for read-only at x = 0 and the
            // other at x = 9. SRCAND lets the row's background show through the white parts; on a
            // selected row the image is copied opaque.
            BitBlt(dc, value.left, top, kCheckImageSize, kCheckImageSize, memory, readOnly ? 0 : kCheckImageSize, 0,
                   selected ? SRCCOPY : SRCAND);
            // The bitmap has to leave the device context before it can be deleted.
            SelectObject(memory, old);
            DeleteDC(memory);
            DeleteObject(images);
        }
    } else if (!text.empty()) {
        SetTextColor(dc, valueInk);
        DrawTextW(dc, text.c_str(), int(text.size()), &value, align | textFlags);
    }
    if (oldFont)
        SelectObject(dc, oldFont);
}

void CCellViewListCtrl::ShowPopup(int row) noexcept
{
    HWND popup = m_popup.m_hWnd;
    if (!popup)
        return;
    // The caller must have put its choices into m_items before, since the popup is filled from
    // there.
    m_items.Fill(popup);
    RECT value{};
    value.top = 1;
    value.left = LVIR_LABEL;
    SendMessageW(m_hWnd, LVM_GETSUBITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&value));
    RECT client{};
    GetClientRect(m_hWnd, &client);
    POINT corner{value.left, value.top}, right{client.right, 0};
    ClientToScreen(m_hWnd, &corner);
    ClientToScreen(m_hWnd, &right);
    // The popup is placed in screen coordinates, from the left edge of the value column to the
    // right edge of the client.
    SetWindowPos(popup, HWND_TOP, corner.x, corner.y, right.x - corner.x, 100, SWP_SHOWWINDOW);
    SetFocus(popup);
}

void CCellViewListCtrl::OpenEditor(int row) noexcept
{
    // Remembered because the text and popup editors report back later by message; CommitText and
    // CommitChoice look here to learn which row the result is for.
    m_editedRow = row;
    kv::ComPtr<ICellTblViewTypeInfo> cell = Current();
    if (!cell)
        return;
    try {
        switch (row) {
        case ROW_DATA_CELL: {
            // Binding to a data cell is offered for a single selected cell, matching CommitChoice,
            // which sets it on the current cell alone.
            if (m_selection.size() != 1)
                return;
            kv::ComPtr<ILineTypeInfo> line = DataLineType();
            if (!line)
                return;
            int bound = -1;
            cell->GetDataCellID(&bound);
            m_items.Clear();
            // The entry that removes the binding carries the id -1 and is offered when there is a
            // binding to remove.
            if (bound != -1)
                m_items.Add(-1, kNone, true);
            CAL ids{};
            if (SUCCEEDED(line->GetCellIDs(&ids))) {
                for (int id : TakeIds(ids)) {
                    std::u16string name;
                    // Data cells whose name cannot be had are left out of the choice.
                    if (DataCellName(line.Get(), id, name))
                        m_items.Add(id, name.c_str(), id == bound);
                }
            }
            ShowPopup(row);
            return;
        }
        case ROW_TEXT: {
            int bound = -1;
            cell->GetDataCellID(&bound);
            if (bound != -1 || !m_edit.m_hWnd)
                return;
            kv::Bstr text;
            cell->GetText(&text);
            RECT value{};
            value.top = 1;
            value.left = LVIR_LABEL;
            SendMessageW(m_hWnd, LVM_GETSUBITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&value));
            // A RECT is passed as its two corner points, hence the count 2; a null target window
            // means screen coordinates.
            MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT*>(&value), 2);
            SendMessageW(m_edit.m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(ControlFont()), FALSE);
            SendMessageW(m_edit.m_hWnd, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(2, 2));
            const std::u16string shown = text.Str();
            m_edit.Show(shown.c_str(), value, 2);
            return;
        }
        case ROW_FONT: {
            LOGFONTA font = CellFontRecord(cell.Get());
            HDC screen = GetDC(nullptr);
            const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
            if (screen)
                ReleaseDC(nullptr, screen);
            // Points become the negative character height that LOGFONT uses for a size without
            // internal leading: 8 points at 96 dpi give -11.
            font.lfHeight = -MulDiv(font.lfHeight, dpi > 0 ? dpi : 96, 72);
            kit::CFontDlg dialog(&font, m_hWnd);
            if (dialog.DoModal(m_hWnd) != IDOK)
                return;
            LOGFONTA chosen{};
            dialog.GetCurrentFont(&chosen);
            // The dialog's size is in tenths of a point, so 80 is stored as 8. This restores the
            // unit the cell keeps, in place of the device height used for the dialog.
            chosen.lfHeight = dialog.GetSize() / 10;
            unsigned char bytes[60];
            std::memcpy(bytes, &chosen, sizeof bytes);
            // The whole record goes to all selected cells, so face, size and style of the first
            // replace whatever differed in the others.
            for (int id : m_selection)
                if (kv::ComPtr<ICellTblViewTypeInfo> each = CellView(id))
                    each->SetFont(bytes);
            Changed();
            return;
        }
        case ROW_COLORS: {
            // White and black stand in the dialog if the cell does not give its colours.
            COLORREF back = 0xFFFFFF, text = 0;
            cell->GetColors(&back, &text);
            CColorDlg dialog;
            dialog.m_textColor = text;
            dialog.m_backColor = back;
            if (dialog.DoModal(m_hWnd) != IDOK)
                return;
            for (int id : m_selection)
                if (kv::ComPtr<ICellTblViewTypeInfo> each = CellView(id))
                    each->SetColors(dialog.m_backColor, dialog.m_textColor);
            Changed();
            return;
        }
        case ROW_ALIGNMENT: {
            const int current = AlignmentOf(cell.Get());
            m_items.Clear();
            for (int a = 0; a < 3; ++a)
                m_items.Add(a, kAlignments[a], a == current);
            ShowPopup(row);
            return;
        }
        case ROW_READ_ONLY: {
            for (int id : m_selection) {
                kv::ComPtr<ICellTblViewTypeInfo> each = CellView(id);
                int readOnly = 0;
                // Each cell's own flag is flipped, so a mixed selection stays mixed: 1 and 0
                // become 0 and 1. A cell whose flag cannot be read is left alone.
                if (each && SUCCEEDED(each->GetReadOnlyFlag(&readOnly)))
                    each->SetReadOnlyFlag(readOnly ? 0 : 1);
            }
            Changed();
            return;
        }
        default: return;
        }
    } catch (...) {
    }
}

void CCellViewListCtrl::CommitText() noexcept
{
    // The value -1 means that no edit is open. It is set again at the end, so a second commit for
    // the same edit does nothing.
    if (m_editedRow == -1)
        return;
    try {
        const std::u16string text = m_edit.Text();
        const kv::Bstr value(text);
        for (int id : m_selection) {
            if (kv::ComPtr<ICellTblViewTypeInfo> cell = CellView(id)) {
                cell->SetText(value);
                Changed();
            }
        }
    } catch (...) {
    }
    m_editedRow = -1;
}

void CCellViewListCtrl::CommitChoice() noexcept
{
    // These are the rows that open the popup; a choice that arrives for another row is ignored.
    if (m_editedRow != ROW_DATA_CELL && m_editedRow != ROW_ALIGNMENT)
        return;
    uint8_t key[16];
    // Without a choice the method leaves with m_editedRow unchanged, and the popup can still
    // deliver one.
    if (!kit::GetPopupListChoice(m_popup.m_hWnd, m_items.Items(), key))
        return;
    int32_t value = 0;
    // The item's number sits in the first four bytes of the key: the data cell's id, or -1 for
    // none, in one row and the alignment 0..2 in the other. Copying avoids reading the byte array
    // through an int pointer.
    std::memcpy(&value, key, sizeof value);
    if (m_editedRow == ROW_DATA_CELL) {
        if (kv::ComPtr<ICellTblViewTypeInfo> cell = Current())
            cell->SetDataCellID(value);
    } else {
        for (int id : m_selection)
            if (kv::ComPtr<ICellTblViewTypeInfo> cell = CellView(id))
                cell->SetTextAlign(value);
    }
    Changed();
    m_editedRow = -1;
}

// True means that the message is finished and result is its answer; false leaves it to the base
// list.
bool CCellViewListCtrl::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam,
                                             LRESULT& result) noexcept
{
    switch (msg) {
    case WM_CREATE:
        // The base class has to build the list before OnCreate can add columns to it; -1 means
        // that it refused the creation.
        result = DefWindowProc(msg, wParam, lParam);
        if (result != -1)
            OnCreate();
        return true;
    case WM_CVL_SETTYPE:
        // Nothing is redrawn here. The rows follow with WM_CVL_SETSELECTION, so a new type should
        // be set before the selection that refers to it.
        m_lineView = reinterpret_cast<ILineTblViewTypeInfo*>(wParam);
        result = 0;
        return true;
    case WM_CVL_SETSELECTION: {
        // The ids are copied, so the sender's array need not outlive the message. A null pointer
        // or a count of 0 leaves the selection empty, and DrawRow then paints nothing.
        m_selection.clear();
        if (const auto* ids = reinterpret_cast<const kit::SCountedInts*>(lParam)) {
            try {
                if (ids->items && ids->count > 0)
                    m_selection.assign(ids->items, ids->items + ids->count);
            } catch (...) {
            }
        }
        RebuildRows();
        InvalidateRect(m_hWnd, nullptr, TRUE);
        result = 0;
        return true;
    }
    case WM_DRAWITEM:
        if (lParam)
            DrawRow(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        result = TRUE;
        return true;
    case WM_LBUTTONDBLCLK: {
        // The base list goes first, so that the double-clicked row is already the selected one
        // when it is looked up.
        result = DefWindowProc(msg, wParam, lParam);
        const int row = int(SendMessageW(m_hWnd, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
        // The row is scrolled into view before the editor opens, because the editor is placed at
        // the row's rectangle.
        if (row >= 0 && SendMessageW(m_hWnd, LVM_ENSUREVISIBLE, WPARAM(row), FALSE))
            OpenEditor(row);
        return true;
    }
    case WM_KEYDOWN:
        if (wParam == VK_F2) {
            const int row = int(SendMessageW(m_hWnd, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
            if (row >= 0)
                OpenEditor(row);
        }
        // F2 is passed on to the base list as well, like the other keys.
        return false;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // The in-place text editor reports its end here; both the id and the code must match, and
        // other notifications go on to the base list.
        if (header && header->idFrom == UINT_PTR(common::kSmartEditId) && header->code == common::IPN_COMMIT) {
            CommitText();
            result = 0;
            return true;
        }
        return false;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == common::kPopupListId && HIWORD(wParam) == common::kPopupListChosen) {
            CommitChoice();
            result = 0;
            return true;
        }
        return false;
    default:
        return false;
    }
}

}  // namespace tavrin::designer
