// In-place editing of one cell: opening the editor over the cell in the
// cell's font, colours, alignment and wrapped lines, wrapping the row again
// while the user types, committing the value into the line's cell, and the
// two value operations that copy and paste use too.
#include "TableViewObject.h"

#include "Himetric.h"
#include "common/CellData.h"

#include <kvcom/ptr.h>
#include <kvcom/text.h>

#include <algorithm>

namespace tavrin {

namespace viewediting {

// The class context of the string object made for a text-only cell
// (in-process, handler, local and remote servers).
constexpr DWORD kStringDataContext = 0x17;

// The cell's element of the model, all three found or none.
struct EditTarget {
    // Borrowed pointers into the model, good for the current operation and not to be kept across a
    // change of masters or lines.
    model::CMasterView* masterView = nullptr;
    model::CLineView* lineView = nullptr;
    model::SCellView* cellView = nullptr;
};

// Looks up master, line and cell in turn and fills the result only when the last one is found.
// Callers can therefore test cellView alone and then use the other two without a check.
EditTarget FindEditTarget(const CTableModel& view, const SSelItem& item) noexcept
{
    EditTarget target;
    model::CMasterView* masterView = view.FindMasterViewByID(item.master);
    model::CLineView* lineView = masterView ? masterView->FindLineViewByID(item.line) : nullptr;
    model::SCellView* cellView = lineView ? lineView->FindCellView(item.cell) : nullptr;
    if (cellView)
        target = EditTarget{masterView, lineView, cellView};
    return target;
}

}  // namespace viewediting

// Describes the cell's wrapped lines to the text editor, so that it breaks the text where the
// painted cell does. Each entry has the line's first character, its width and its top in pixels,
// measured from the top of the text.
STextLines CTableFormViewObject::MakeTextLines(const model::SCellView& cell) const
{
    const std::vector<uint16_t> starts = cell.GetLineStarts();
    const std::vector<uint16_t> widths = cell.GetLineWidths();
    std::vector<STextLineEntry> entries(starts.size());
    for (size_t i = 0; i < starts.size(); ++i) {
        entries[i].firstChar = starts[i];
        // The last line gets width 0, as does a line for which the cell has no width. With starts
        // 0, 12 and 25, the first two entries carry widths and the third does not.
        entries[i].width = i + 1 < starts.size() && i < widths.size() ? widths[i] : 0;
        long long top = (long long)cell.GetLineHeight() * Model().GetZoom() * (long long)i / 100;
        int y = int(std::clamp<long long>(top, 0, 0x3FFFFFFF));
        HimetricToDevice(nullptr, &y);
        entries[i].top = y;
    }
    return MakeTextLinesBlock(entries);
}

// One editor control is created along with the view's window; BeginEdit fills and places it anew
// for each edit.
void CTableFormViewObject::CreateEditor(HWND parent) noexcept { m_editor.Create(parent); }

void CTableFormViewObject::FocusEditor() noexcept
{
    if (m_editing)
        m_editor.FocusEditor();
}

// Expects client coordinates: the caller has already taken the scroll offset off the rectangle.
void CTableFormViewObject::MoveEditor(const RECT& rect) noexcept
{
    m_editor.Move(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

// ---- opening ---------------------------------------------------------------------

void CTableFormViewObject::BeginEdit(SSelItem item, bool selectAll, char typed) noexcept
{
    const viewediting::EditTarget target = viewediting::FindEditTarget(Model(), item);
    if (!target.cellView)
        return;
    // The way out whenever no edit can open: the editor is hidden and shrunk to nothing, and the
    // keyboard stays with the view.
    auto keepFocusOnView = [this] {
        m_editor.Show(SW_HIDE);
        m_editor.Move(0, 0, 0, 0);
        if (m_window.m_hWnd)
            SetFocus(m_window.m_hWnd);
    };
    if (target.cellView->GetReadOnly() || Model().GetReadOnly()) {
        keepFocusOnView();
        return;
    }
    kv::ComPtr<_IData> value;
    // The value is a copy, so the editor can be loaded from it without touching the line's data.
    // Without a value the type stays 0.
    GetCellData(item, &value);
    int type = 0;
    if (value)
        value->get_type(&type);
    // The value's type chooses the kind of editor. GetKind is asked further down, because only
    // EK_TEXT takes wrapped lines and a typed character.
    m_editor.SetKind(type);

    LOGFONTA font{};
    paint::GetCachedFont(Model().FontCache(), target.cellView->GetFontIndex(), &font);
    // A font is created just to read back its record at the current zoom, and is deleted again at
    // once. GetObjectA returns the number of bytes it wrote, so a failed creation leaves the
    // editor with the font it had.
    HFONT screenFont = paint::CreateCellFont(&font, nullptr, Model().GetZoom());
    LOGFONTA zoomed{};
    if (GetObjectA(screenFont, sizeof zoomed, &zoomed) == sizeof zoomed)
        m_editor.SetFont(&zoomed);
    paint::DeleteCellFont(screenFont);
    m_editor.SetAlign(target.cellView->GetAlignment());
    m_editor.SetColors(target.cellView->GetBackColor(), target.cellView->GetTextColor());
    // A text longer than the editor can address stays as it is.
    if (FAILED(m_editor.LoadValue(value.Get()))) {
        keepFocusOnView();
        return;
    }
    try {
        if (m_editor.GetKind() == EK_TEXT) {
            const STextLines lines = MakeTextLines(*target.cellView);
            m_editor.SetTextLines(&lines);
            CTextInputCtrl& text = m_editor.TextEditor();
            const int length = int(text.Text().size());
            // A typed character replaces the whole text, as if all of it had been selected: 7
            // typed on a cell with 120 leaves 7 with the caret at 1. Should the editor refuse the
            // character, the text may be empty, and min puts the caret at 0.
            if (typed != 0) {
                m_editor.SetSel(0, length);
                m_editor.Invalidate();
                const std::u16string character = kv::FromAnsi(std::string_view(&typed, 1));
                m_editor.ReplaceSel(character.c_str());
                const int at = std::min(1, int(text.Text().size()));
                m_editor.SetSel(at, at);
                m_editor.Invalidate();
            } else if (selectAll) {
                m_editor.SetSel(0, length);
                m_editor.Invalidate();
            }
        }
    } catch (...) {
    }
    RECT rect{};
    if (!Model().GetCellEditRect(item.cell, item.line, item.master, &rect)) {
        keepFocusOnView();
        return;
    }
    const POINT offset = ScrollOffset();
    // The model gives the rectangle in content coordinates. A cell at 500 in content scrolled by
    // 420 lies at 80 in the window.
    OffsetRect(&rect, -offset.x, -offset.y);
    m_editor.Move(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    m_editor.Show(SW_SHOW);
    m_editor.FocusEditor();
    // Set last, when the editor is filled, placed and shown. While the flag is false,
    // OnEditorChanged does nothing and EndEdit commits nothing.
    m_editing = true;
}

// ---- live re-wrapping -------------------------------------------------------------

void CTableFormViewObject::OnEditorChanged() noexcept
{
    if (!m_editing || m_source.Selection().Kind() != SK_CELL)
        return;
    const SSelItem item = m_source.Selection().Current();
    const viewediting::EditTarget target = viewediting::FindEditTarget(Model(), item);
    if (!target.cellView)
        return;
    try {
        std::u16string text;
        kv::Bstr editorText;
        // When the editor has no plain text to give, its content is stored into a copy of the
        // cell's value, and the text of that copy is measured. The line's own data stays as it is
        // until EndEdit.
        if (m_editor.GetText(&editorText) == S_OK) {
            text = editorText.Str();
        } else {
            kv::ComPtr<_IData> value;
            if (!GetCellData(item, &value))
                return;
            m_editor.StoreValue(value.Get());
            kv::Bstr shown;
            value->get_String(&shown);
            text = shown.Str();
        }
        // An empty text keeps the height of one text line.
        if (text.empty())
            text = u"Iy";
        // The typed text stands in the cell only while the row is laid out and its line breaks are
        // read; then the former text returns, since committing is left to EndEdit. MakeTextLines
        // has to run before that return, or the editor would get breaks that do not belong to its
        // text.
        const std::u16string saved = target.cellView->GetText();
        target.cellView->SetText(std::move(text), false);
        const int grown = Model().LayoutLine(target.lineView, true);
        if (m_editor.GetKind() == EK_TEXT) {
            const STextLines lines = MakeTextLines(*target.cellView);
            m_editor.SetTextLines(&lines);
        }
        target.cellView->SetText(saved, false);
        // A result of 0 means the row kept its height, so the editor's rectangle still fits and
        // nothing has to move.
        if (grown == 0)
            return;
    } catch (...) {
        return;
    }
    // The order matters: the extents must know the taller row before the cell can be scrolled into
    // view, and the scrolling may change the offset taken off the rectangle below.
    UpdateExtents();
    ScrollCellIntoView(item.cell, item.line, item.master);
    RECT rect{};
    if (!Model().GetCellEditRect(item.cell, item.line, item.master, &rect))
        return;
    const POINT offset = ScrollOffset();
    OffsetRect(&rect, -offset.x, -offset.y);
    m_editor.Move(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

// ---- commit -----------------------------------------------------------------------

void CTableFormViewObject::EndEdit(SSelItem item) noexcept
{
    if (!viewediting::FindEditTarget(Model(), item).cellView)
        return;
    // Only an open edit commits: a closed editor may still hold the last
    // edit's modified text.
    if (m_editing && !m_editor.IsUnchanged()) {
        kv::ComPtr<_IData> value;
        // The editor writes into a copy. If it cannot, or the line refuses the value, the typed
        // text is dropped and the editor closes all the same.
        if (GetCellData(item, &value) && SUCCEEDED(m_editor.StoreValue(value.Get()))) {
            // The value once more as the line stored it (rounded, say).
            if (PutCellData(item, value.Get())) {
                kv::ComPtr<_IData> stored;
                // If the line keeps two decimals, a typed 1.237 is read back as 1.24, and this
                // second call makes the cell show that.
                if (GetCellData(item, &stored))
                    PutCellData(item, stored.Get());
            }
        }
    }
    m_editor.Show(SW_HIDE);
    m_editor.Move(0, 0, 0, 0);
    // Has to precede SetFocus: the view's WM_SETFOCUS passes the focus on to an open editor, which
    // would send it straight back to the hidden control.
    m_editing = false;
    if (m_window.m_hWnd && IsWindowVisible(m_window.m_hWnd))
        SetFocus(m_window.m_hWnd);
}

// ---- values ---------------------------------------------------------------------------

bool CTableFormViewObject::GetCellData(SSelItem item, _IData** out) noexcept
{
    if (!out)
        return false;
    *out = nullptr;
    const viewediting::EditTarget target = viewediting::FindEditTarget(Model(), item);
    if (!target.cellView)
        return false;
    // A data cell ID of -1 marks a cell with nothing but text. Its value is a new string object
    // made from that text, so callers can treat both sorts of cell alike.
    if (target.cellView->GetDataCellID() == -1) {
        kv::ComPtr<_IData> text;
        if (FAILED(CoCreateInstance(CLSID_StringData, nullptr, viewediting::kStringDataContext, _IData::iid,
                                    text.PutVoid())) ||
            !text)
            return false;
        try {
            kv::Bstr shown(target.cellView->GetText());
            if (FAILED(text->put_String(shown.Get())))
                return false;
        } catch (...) {
            return false;
        }
        *out = text.Detach();
        return true;
    }
    kv::ComPtr<ILine> line;
    m_source.GetLineObject(target.masterView, &line, target.lineView->lineId);
    kv::ComPtr<_IData> data;
    if (FAILED(common::LineCellData(line.Get(), target.cellView->GetDataCellID(), data.GetAddressOf())))
        return false;
    // The caller owns the copy and may change it freely; the line changes only through
    // PutCellData. A success code that comes with a null pointer counts as failure.
    return SUCCEEDED(data->Clone(out)) && *out;
}

bool CTableFormViewObject::PutCellData(SSelItem item, _IData* value) noexcept
{
    const viewediting::EditTarget target = viewediting::FindEditTarget(Model(), item);
    if (!value || !target.cellView)
        return false;
    model::SCellView& cellView = *target.cellView;
    try {
        kv::Bstr text;
        value->get_String(&text);
        const std::u16string before = cellView.GetText();
        // The second argument is true for a text that is to stay; the temporary text in
        // OnEditorChanged and the way back after a refusal pass false.
        cellView.SetText(text.Str(), true);
        if (cellView.GetDataCellID() != -1) {
            kv::ComPtr<ILine> line;
            m_source.GetLineObject(target.masterView, &line, target.lineView->lineId);
            kv::ComPtr<_IData> data;
            if (FAILED(common::LineCellData(line.Get(), cellView.GetDataCellID(), data.GetAddressOf())))
                return false;
            // A value the line refuses is not shown as if it were stored.
            if (FAILED(value->CopyTo(data.Get()))) {
                cellView.SetText(before, false);
                return false;
            }
            if (Model().LayoutLine(target.lineView, true) != 0)
                UpdateExtents();
            return true;
        }
    } catch (...) {
        return false;
    }
    // Only text-only cells get this far, since a cell with data has returned above. They repaint
    // themselves: the whole line if its height changed, else just the one cell.
    RECT area{};
    bool found = false;
    if (Model().LayoutLine(target.lineView, true) != 0) {
        UpdateExtents();
        found = Model().GetLineRect(item.master, item.line, &area);
    } else {
        found = Model().GetCellRect(item.master, item.line, item.cell, &area);
    }
    if (found) {
        // Windows leaves the right and bottom edges out of an update rectangle, so a right edge of
        // 60 becomes 61 to have pixel column 60 repainted.
        area.right += 1;
        area.bottom += 1;
        const POINT offset = ScrollOffset();
        OffsetRect(&area, -offset.x, -offset.y);
        InvalidateWindowRect(&area, false);
    }
    return true;
}

}  // namespace tavrin
