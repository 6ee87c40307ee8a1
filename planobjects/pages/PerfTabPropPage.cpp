// The job performance page.
#include "PerfTabPropPage.h"

#include "ListColumns.h"
#include "PageIcons.h"
#include "PageStrings.h"
#include "PlanContext.h"

#include "common/ui/InPlaceEditors.h"
#include "idl/Host.h"

#include <kvcom/text.h>
#include <kvcom/variant.h>
#include <kvwin/commctrl.h>

#include <cstdio>

namespace osgard::pages {

namespace {

using P = CJobLinePerfTabPropPage;

// Shows the performance entries of one job in a list and edits them in place. Initialisation
// copies the job's sub-lines into m_entries, and the list, being owner-data, holds no text itself
// but asks for each cell through LVN_GETDISPINFOW. A double click opens the editor of that column,
// whose commit changes m_entries and refreshes the list. The document is written in ApplyChanges,
// which inserts, updates or removes sub-lines. With no m_job set, Apply writes nothing.
const KvDialogItem kPerfTabPropPageItems[] = {
    {u"SysListView32", u"", P::IDC_ENTRIES,
     WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
     0, 7, 7, 250, 160},
    {u"BUTTON", u"Добавить", P::IDC_ADD, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_ICON, 0, 263, 7, 50, 14},
    {u"BUTTON", u"Удалить", P::IDC_REMOVE, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_ICON, 0, 263, 25, 50, 14},
};

const KvDialogTemplate kDialog{WS_CHILD | DS_SETFONT, 0, 0, 0, 320, 174, nullptr, nullptr, 8, u"MS Shell Dlg",
                               kPerfTabPropPageItems, int(std::size(kPerfTabPropPageItems))};

constexpr const char16_t kJobTypeName[] = u"Работа";
constexpr const char16_t kPerfTypeName[] = u"Выполнение работ";
// Create, initialise, insert as the last sub-line, notify and return the line.
constexpr int kInsertFlags = 403;
constexpr int kInsertLast = 1;

// Looks a cell up by name and returns its data interface, or null when the line, the cell or the
// data is missing. Callers test the result before using it.
kv::ComPtr<_IData> CellData(ILine* line, const char16_t* name) noexcept
{
    kv::ComPtr<ICell> cell;
    kv::ComPtr<_IData> data;
    if (line && SUCCEEDED(line->GetCellByName(kv::Bstr(name), cell.GetAddressOf())) && cell)
        cell->GetData(data.GetAddressOf());
    return data;
}

// Each read and write fails alone when its cell or data interface is missing.
void ReadDate(ILine* line, const char16_t* name, SYSTEMTIME& value) noexcept
{
    kv::ComPtr<_IData> data = CellData(line, name);
    if (kv::ComPtr<IDateTimeData> date = data.As<IDateTimeData>())
        date->GetValue(&value);
}

// With no such cell, `value` keeps what the caller put there, so an entry read from an incomplete
// line retains its initial value for that field.
void ReadDouble(ILine* line, const char16_t* name, double& value) noexcept
{
    if (kv::ComPtr<_IData> data = CellData(line, name))
        data->get_Double(&value);
}

void ReadInt(ILine* line, const char16_t* name, int& value) noexcept
{
    if (kv::ComPtr<_IData> data = CellData(line, name))
        data->get_Int(&value);
}

// Writes the three editable values. "Estimated" is read by ReadEntries but not written back here.
void WriteEntry(ILine* line, const PerfEntry& entry) noexcept
{
    kv::ComPtr<_IData> data = CellData(line, u"Date");
    if (kv::ComPtr<IDateTimeData> date = data.As<IDateTimeData>())
        date->SetValue(entry.date);
    if (kv::ComPtr<_IData> performed = CellData(line, u"Performed"))
        performed->put_Double(entry.performed);
    if (kv::ComPtr<_IData> mode = CellData(line, u"Mode"))
        mode->put_Int(entry.mode);
}

}  // namespace

CJobLinePerfTabPropPage::~CJobLinePerfTabPropPage() = default;

const KvDialogTemplate& CJobLinePerfTabPropPage::DialogTemplate() noexcept { return kDialog; }

const char16_t* CJobLinePerfTabPropPage::Title() noexcept { return PageString(166); }

void CJobLinePerfTabPropPage::SetUpList() noexcept
{
    HWND list = GetDlgItem(IDC_ENTRIES);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    RECT client{};
    GetClientRect(list, &client);
    // The widths are shares of 25: 1 + 8 + 8 + 8. A client width of 250 gives 10, 80, 80 and 80.
    // Integer division rounds down, so the columns together never exceed the client width.
    const int width = client.right - client.left;
    struct {
        const char16_t* title;
        int width;
        int format;
    } const columns[] = {
        {u"#", width / 25, LVCFMT_RIGHT},
        {u"Дата", width * 8 / 25, LVCFMT_CENTER},
        {u"Выполнено", width * 8 / 25, LVCFMT_CENTER},
        {u"Способ расчета", width * 8 / 25, LVCFMT_CENTER},
    };
    for (int c = 0; c < 4; ++c)
        InsertListColumn(list, c, columns[c].title, columns[c].format, columns[c].width);
}

void CJobLinePerfTabPropPage::OnInitDialog() noexcept
{
    // WS_EX_CONTROLPARENT lets keyboard navigation descend from the surrounding dialog into the
    // controls of this page. The WM_STYLECHANGING handler below works on the same style.
    SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
    SetUpList();
    HWND list = GetDlgItem(IDC_ENTRIES);
    if (!m_edit.m_hWnd)
        m_edit.Create(m_hWnd);
    // The texts are added in mode order because the list box index doubles as the mode value:
    // OpenEditor selects by mode, and the commit in OnNotify passes the selected index back as the
    // mode.
    if (!m_modes.m_hWnd && m_modes.Create(m_hWnd)) {
        for (int mode = 0; mode < kPerfModeCount; ++mode)
            SendMessageW(m_modes.m_hWnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(PerfModeText(mode)));
    }
    m_dateEditor = CreateWindowExW(0, u"SysDateTimePick32", u"", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 10, 10, m_hWnd,
                                   reinterpret_cast<HMENU>(INT_PTR(IDC_DATE_EDITOR)), Instance(), nullptr);
    SetButtonIcon(m_hWnd, IDC_ADD, IDI_PAGE_ADD);
    SetButtonIcon(m_hWnd, IDC_REMOVE, IDI_PAGE_REMOVE);

    // Entries belong to a single job, so with none or several objects selected the list is
    // disabled and nothing is read.
    if (m_objects.size() != 1) {
        EnableWindow(list, FALSE);
        return;
    }
    // m_job stays null until every check below has passed. An early return therefore leaves an
    // empty list and an Apply that does nothing.
    m_job = nullptr;
    m_entries.entries.clear();
    kv::ComPtr<ILine> line;
    if (m_objects.front())
        m_objects.front()->QueryInterface(ILine::iid, line.PutVoid());
    kv::ComPtr<IQMDocument> document = DocumentOf(line.Get());
    if (!line || !LineTypeId(document.Get(), kJobTypeName, m_jobType) ||
        !LineTypeId(document.Get(), kPerfTypeName, m_perfType))
        return;
    // Only a line of the job type without sub-jobs is accepted; a job that contains other jobs
    // shows no entries here.
    GUID type{};
    int subJobs = 0;
    if (FAILED(line->GetType(&type)) || type != m_jobType ||
        FAILED(line->GetSubLineCount(m_jobType, &subJobs, TRUE)) || subJobs > 0)
        return;
    m_job = line;
    ReadEntries();
}

// Fills m_entries from the job's performance sub-lines. The returned array belongs to this method,
// which must release each element and then free the array itself.
void CJobLinePerfTabPropPage::ReadEntries() noexcept
{
    tagCAUNK lines{};
    if (FAILED(m_job->GetSubLines(m_perfType, &lines, TRUE)))
        return;
    for (ULONG i = 0; i < lines.cElems; ++i) {
        kv::ComPtr<ILine> sub;
        if (lines.pElems[i])
            lines.pElems[i]->QueryInterface(ILine::iid, sub.PutVoid());
        // The type is checked again for each sub-line, so anything that cannot report its type or
        // has another one is left out of the list.
        GUID type{};
        if (sub && SUCCEEDED(sub->GetType(&type)) && type == m_perfType) {
            PerfEntry entry;
            ReadDate(sub.Get(), u"Date", entry.date);
            ReadDouble(sub.Get(), u"Performed", entry.performed);
            ReadInt(sub.Get(), u"Mode", entry.mode);
            ReadDouble(sub.Get(), u"Estimated", entry.estimated);
            // The ID ties the row to its sub-line; ApplyChanges uses it to choose between updating
            // and inserting.
            sub->GetID(&entry.lineId);
            // If memory runs out the row is dropped, but the loop goes on so that the remaining
            // elements are still released.
            try {
                m_entries.entries.push_back(entry);
            } catch (...) {
            }
        }
        // Releases the array's own reference, whether or not the element became a row; `sub` holds
        // a separate one.
        if (lines.pElems[i])
            lines.pElems[i]->Release();
    }
    CoTaskMemFree(lines.pElems);
    Refresh();
}

// Passes just the row count and repaints. It has to follow any change to m_entries, as the list
// cannot notice the change by itself.
void CJobLinePerfTabPropPage::Refresh() noexcept
{
    HWND list = GetDlgItem(IDC_ENTRIES);
    SendMessageW(list, LVM_SETITEMCOUNT, WPARAM(m_entries.Count()), 0);
    InvalidateRect(list, nullptr, TRUE);
}

int CJobLinePerfTabPropPage::SelectedRow() const noexcept
{
    // Starting from -1 searches from the first row on; the result is -1 when no row is selected.
    return int(SendMessageW(GetDlgItem(IDC_ENTRIES), LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
}

void CJobLinePerfTabPropPage::OpenEditor(int row, int column) noexcept
{
    // Column 0 holds the row number and has no editor. Asking for its bounds would also give the
    // rectangle of the whole row.
    if (row < 0 || column <= 0 || size_t(row) >= m_entries.Count())
        return;
    HWND list = GetDlgItem(IDC_ENTRIES);
    RECT cell{};
    // LVM_GETSUBITEMRECT takes its input from the rectangle it fills: the column in `top` and the
    // wanted part in `left`.
    cell.top = column;
    cell.left = LVIR_BOUNDS;
    SendMessageW(list, LVM_GETSUBITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&cell));
    RECT client{};
    GetClientRect(list, &client);
    // Limits the cell to the client width less 4 pixels, which leaves room for the 2-pixel margin
    // on both sides after scrolling.
    if (cell.right - cell.left > client.right - 4)
        cell.right = cell.left + client.right - 4;
    // Scrolls a partly hidden cell into view and moves the rectangle along with it. With a client
    // width of 250, a left edge at -30 gives a scroll of -32 and ends at 2; a right edge at 270
    // gives 22 and ends at 248.
    int scroll = 0;
    if (cell.left < 0)
        scroll = cell.left - 2;
    else if (cell.right > client.right)
        scroll = cell.right - client.right + 2;
    if (scroll) {
        SendMessageW(list, LVM_SCROLL, WPARAM(scroll), 0);
        OffsetRect(&cell, -scroll, 0);
    }
    switch (PerfColumn(column)) {
    case PerfColumn::Date: {
        // Remembered so that the loss of focus can tell whether another day was picked.
        m_dateOpened = m_entries.entries[size_t(row)].date;
        // The date picker is a child of the page, so it needs page coordinates. The other two
        // editors are placed in screen coordinates, hence the null target window there. The count
        // of 2 maps the rectangle as its two corner points.
        MapWindowPoints(list, m_hWnd, reinterpret_cast<POINT*>(&cell), 2);
        cell.bottom += 10;
        SendMessageW(m_dateEditor, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&m_dateOpened));
        SetWindowPos(m_dateEditor, HWND_TOP, cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top,
                     SWP_SHOWWINDOW);
        SetFocus(m_dateEditor);
        break;
    }
    case PerfColumn::Performed: {
        MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&cell), 2);
        OffsetRect(&cell, 2, 2);
        std::u16string text = m_entries.CellText(row, column).substr(0, 64);
        m_edit.Show(text.c_str(), cell, 2);
        break;
    }
    case PerfColumn::Mode:
        MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&cell), 2);
        OffsetRect(&cell, 2, 2);
        // Extends the list box below the cell so that more than one mode fits.
        cell.bottom += 30;
        SendMessageW(m_modes.m_hWnd, LB_SETCURSEL, WPARAM(m_entries.entries[size_t(row)].mode), 0);
        SetWindowPos(m_modes.m_hWnd, HWND_TOP, cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top,
                     SWP_SHOWWINDOW);
        SetFocus(m_modes.m_hWnd);
        break;
    case PerfColumn::Number:
        break;
    }
}

// Returns true when the notification is dealt with here; on false the caller reflects it.
bool CJobLinePerfTabPropPage::OnNotify(const NMHDR& hdr, LRESULT& result) noexcept
{
    result = 0;
    if (hdr.idFrom == UINT_PTR(IDC_ENTRIES) && hdr.code == LVN_GETDISPINFOW) {
        // The list expects the text in the buffer that this structure points to, so the const of
        // the general header is cast away.
        auto& info = const_cast<NMLVDISPINFOW&>(reinterpret_cast<const NMLVDISPINFOW&>(hdr));
        if ((info.item.mask & LVIF_TEXT) && info.item.pszText && info.item.cchTextMax > 0) {
            try {
                const std::u16string text = m_entries.CellText(info.item.iItem, info.item.iSubItem);
                // Leaves room for the terminating zero: with cchTextMax at 10, at most 9
                // characters are copied.
                const size_t n = std::min(text.size(), size_t(info.item.cchTextMax - 1));
                text.copy(info.item.pszText, n);
                info.item.pszText[n] = 0;
            } catch (...) {
                info.item.pszText[0] = 0;
            }
        }
        return true;
    }
    if (hdr.idFrom == UINT_PTR(IDC_ENTRIES) && hdr.code == NM_DBLCLK) {
        const auto& click = reinterpret_cast<const NMITEMACTIVATE&>(hdr);
        if (click.iItem >= 0 && click.iSubItem >= 0)
            OpenEditor(click.iItem, click.iSubItem);
        return true;
    }
    if (hdr.idFrom == UINT_PTR(IDC_DATE_EDITOR) && hdr.code == NM_KILLFOCUS) {
        // The date editor commits when it lets the focus go with a new day.
        if (!IsWindowVisible(m_dateEditor))
            return true;
        ShowWindow(m_dateEditor, SW_HIDE);
        SYSTEMTIME date{};
        SendMessageW(m_dateEditor, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&date));
        // Compares year, month and day only; a difference in the time of day does not count as an
        // edit.
        if (date.wYear != m_dateOpened.wYear || date.wMonth != m_dateOpened.wMonth || date.wDay != m_dateOpened.wDay)
            m_entries.CommitDate(SelectedRow(), date);
        Refresh();
        return true;
    }
    // Both in-place editors send the same commit code, so the sender's window decides which value
    // is taken. Typed text is cut to 16 characters before it is passed on.
    if (hdr.code != common::IPN_COMMIT)
        return false;
    try {
        if (hdr.hwndFrom == m_edit.m_hWnd)
            m_entries.CommitPerformed(SelectedRow(), m_edit.Text().substr(0, 16));
        else if (hdr.hwndFrom == m_modes.m_hWnd)
            m_entries.CommitMode(SelectedRow(), int(SendMessageW(m_modes.m_hWnd, LB_GETCURSEL, 0, 0)));
        else
            return false;
    } catch (...) {
    }
    Refresh();
    return true;
}

// Writes changed rows, then removals. m_dirty is cleared first and set again once a sub-line has
// been written or a removal is pending, so afterwards it tells whether this call had something to
// write.
HRESULT CJobLinePerfTabPropPage::ApplyChanges() noexcept
{
    kv::Trace("General", u"Entry");
    m_dirty = false;
    if (!m_job)
        return S_OK;
    ILine* created = nullptr;
    INSERT_SUBLINE_STRUCT insert{};
    insert.iFlags = kInsertFlags;
    insert.guidLineTypeID = m_perfType;
    insert.iPos = kInsertLast;
    insert.ppRetLine = &created;
    for (PerfEntry& entry : m_entries.entries) {
        if (!entry.modified)
            continue;
        kv::ComPtr<ILine> line;
        // A null ID marks a row that has no sub-line in the document yet.
        if (entry.lineId == GUID_NULL) {
            // `insert` points at this variable for the whole loop, so it is reset before each
            // insertion; otherwise the pointer of the previous row could be mistaken for a new
            // line.
            created = nullptr;
            if (SUCCEEDED(m_job->InsertSubLine(&insert)) && created) {
                line.Attach(created);
                // Keeping the new ID makes a later Apply update this sub-line instead of inserting
                // a second one.
                entry.lineId = insert.guidRetID;
            }
        } else {
            m_job->GetSubLine(entry.lineId, line.GetAddressOf());
        }
        // When the line could not be created or found, the entry stays marked as modified and is
        // tried again at the next Apply.
        if (!line)
            continue;
        WriteEntry(line.Get(), entry);
        entry.modified = false;
        m_dirty = true;
    }
    if (!m_entries.removed.empty()) {
        m_dirty = true;
        for (const PerfEntry& entry : m_entries.removed)
            m_job->RemoveSubLine(entry.lineId, nullptr);
    }
    return S_OK;
}

bool CJobLinePerfTabPropPage::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam,
                                                   LRESULT& result) noexcept
{
    switch (msg) {
    case WM_INITDIALOG:
        m_filling = true;
        OnInitDialog();
        m_initialised = true;
        m_filling = false;
        result = TRUE;
        return true;
    case WM_STYLECHANGING:
        return kv::win::KeepControlParentStyle(wParam, lParam, result);
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_ADD) {
            SYSTEMTIME now{};
            GetSystemTime(&now);
            try {
                m_entries.Add(now);
            } catch (...) {
            }
            Refresh();
            result = 0;
            return true;
        }
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_REMOVE) {
            try {
                m_entries.Remove(SelectedRow());
            } catch (...) {
            }
            Refresh();
            result = 0;
            return true;
        }
        return kv::win::ReflectNotifications(msg, wParam, lParam, result);
    case WM_NOTIFY:
        if (lParam && OnNotify(*reinterpret_cast<const NMHDR*>(lParam), result))
            return true;
        return kv::win::ReflectNotifications(msg, wParam, lParam, result);
    default:
        return kv::win::ReflectNotifications(msg, wParam, lParam, result);
    }
}

}  // namespace osgard::pages
