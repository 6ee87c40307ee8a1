// The free-resources window.
#include "FreeResourcesWnd.h"

#include "ListColumns.h"
#include "model/FreeResourceSearch.h"

#include "common/NumberText.h"
#include "common/ui/AnsiText.h"

#include <kvwin/commctrl.h>

namespace osgard::pages {

namespace {

using W = CJobLineResLineWnd;
// Runs a dialog over the caller's row vector. The state is split in two: m_visible says which rows
// the list shows, and each row's selected flag carries the choice back to the caller. The list
// keeps no link to a row, so a list index is matched to a row by counting the visible rows in
// vector order; FillList and OnSelectionChanged must therefore walk the rows in the same way. A
// search rewrites m_visible and then refills the list. Without a vector the controls are disabled
// and the handlers that touch rows are not called.
constexpr DWORD kShown = WS_CHILD | WS_VISIBLE;
constexpr DWORD kTab = kShown | WS_TABSTOP;
constexpr WORD kNoId = WORD(-1);

// The item order is the tab order. WS_GROUP on the first radio button and again on OK bounds the
// radio group, so the arrow keys move between the two search modes only.
const KvDialogItem kFreeResourcesWndItems[] = {
    {u"STATIC", u"Список свободных ресурсов:", kNoId, kShown, 0, 7, 7, 150, 8},
    {u"SysListView32", u"", W::IDC_LIST, kTab | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS, 0, 7, 18, 286, 110},
    {u"BUTTON", u"Поиск по ключевым словам", kNoId, kShown | BS_GROUPBOX, 0, 7, 132, 286, 56},
    {u"EDIT", u"", W::IDC_SEARCH, kTab | WS_BORDER | ES_AUTOHSCROLL, 0, 13, 144, 200, 12},
    {u"BUTTON", u"&Найти", W::IDC_FIND, kTab, 0, 220, 143, 66, 14},
    {u"BUTTON", u"&Сбросить", W::IDC_RESET, kTab, 0, 220, 160, 66, 14},
    {u"BUTTON", u"И&скать хотя бы одно ключевое слово", W::IDC_ANY_KEYWORD,
     kTab | BS_AUTORADIOBUTTON | WS_GROUP, 0, 13, 160, 200, 10},
    {u"BUTTON", u"Ис&кать все ключевые слова", W::IDC_ALL_KEYWORDS, kTab | BS_AUTORADIOBUTTON, 0, 13, 173, 200, 10},
    {u"BUTTON", u"OK", IDOK, kTab | BS_DEFPUSHBUTTON | WS_GROUP, 0, 177, 194, 55, 14},
    {u"BUTTON", u"О&тмена", IDCANCEL, kTab, 0, 238, 194, 55, 14},
};

const KvDialogTemplate kDialog{WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
                               0,
                               0,
                               0,
                               300,
                               214,
                               u"Свободные ресурсы проекта",
                               nullptr,
                               8,
                               u"MS Shell Dlg",
                               kFreeResourcesWndItems,
                               int(std::size(kFreeResourcesWndItems))};

// An item's text through the ANSI code page, as the list keeps it.
void SetItemText(HWND list, int row, int column, std::u16string_view text)
{
    // pszText points into this string, so it has to live until the message returns; the list view
    // then holds its own copy.
    std::string ansi = common::ToAnsi(text);
    LVITEMA item{};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.iSubItem = column;
    item.pszText = ansi.data();
    // Column 0 creates the item and the other columns only fill its subitems, so each row has to
    // be written from column 0 on.
    if (column == 0)
        SendMessageW(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    else
        SendMessageW(list, LVM_SETITEMTEXTA, WPARAM(row), reinterpret_cast<LPARAM>(&item));
}

}  // namespace

const KvDialogTemplate& CJobLineResLineWnd::DialogTemplate() noexcept { return kDialog; }

void CJobLineResLineWnd::OnInitDialog()
{
    CenterWindow(GetParent(m_hWnd));
    HWND list = GetDlgItem(IDC_LIST);
    RECT client{};
    GetClientRect(list, &client);
    // The columns take 1.5 + 4 + 1.5 + 1.5 = 8.5 ninths of the list. A client width of 450 gives w
    // = 50 and b = 75, so 425 pixels in all, and the columns fit without horizontal scrolling.
    const int w = (client.right - client.left) / 9;
    const int b = int(w * 1.5);
    struct {
        const char16_t* title;
        int format;
        int width;
    } const columns[] = {
        {u"Шифр", LVCFMT_CENTER, b},
        {u"Название", LVCFMT_LEFT, 4 * w},
        {u"Ед. изм.", LVCFMT_LEFT, b},
        {u"Стоимость", LVCFMT_LEFT, b},
    };
    for (int c = 0; c < 4; ++c)
        InsertListColumn(list, c, columns[c].title, columns[c].format, columns[c].width);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_INFOTIP | LVS_EX_FULLROWSELECT,
                 LVS_EX_INFOTIP | LVS_EX_FULLROWSELECT);
    // Nothing is selected yet; OnSelectionChanged enables the button once a shown row is.
    EnableWindow(GetDlgItem(IDOK), FALSE);
    CheckDlgButton(m_hWnd, IDC_ANY_KEYWORD, BST_CHECKED);
    if (!m_rows) {
        for (int id : {int(IDC_SEARCH), int(IDC_LIST), int(IDC_ANY_KEYWORD), int(IDC_ALL_KEYWORDS), int(IDC_FIND),
                       int(IDC_RESET)})
            EnableWindow(GetDlgItem(id), FALSE);
        return;
    }
    // The flags need one entry per row before FillList runs, because it indexes them by row.
    m_visible.assign(m_rows->size(), 1);
    FillList();
}

// Rebuilds the list from the rows flagged in m_visible. `row` counts only inserted rows: with the
// flags 1, 0, 1 the third resource gets list index 1.
void CJobLineResLineWnd::FillList()
{
    HWND list = GetDlgItem(IDC_LIST);
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    int row = 0;
    for (size_t i = 0; i < m_rows->size(); ++i) {
        if (!m_visible[i])
            continue;
        const SFreeResource& resource = (*m_rows)[i];
        SetItemText(list, row, 0, resource.code.View());
        SetItemText(list, row, 1, resource.name.View());
        SetItemText(list, row, 2, resource.unit.View());
        SetItemText(list, row, 3, common::DoubleToText(resource.price, 6));
        ++row;
    }
}

// Works out all flags anew instead of following the single change in the notification. `item`
// advances only on shown rows, mirroring FillList, and a row hidden by the search loses its mark.
// Needs m_rows to be set, which the caller checks.
void CJobLineResLineWnd::OnSelectionChanged() noexcept
{
    HWND list = GetDlgItem(IDC_LIST);
    bool any = false;
    int item = 0;
    for (size_t i = 0; i < m_rows->size(); ++i) {
        SFreeResource& resource = (*m_rows)[i];
        resource.selected = 0;
        if (!m_visible[i])
            continue;
        if (SendMessageW(list, LVM_GETITEMSTATE, WPARAM(item), LVIS_SELECTED) & LVIS_SELECTED) {
            resource.selected = 1;
            any = true;
        }
        ++item;
    }
    EnableWindow(GetDlgItem(IDOK), any);
}

void CJobLineResLineWnd::Find()
{
    const std::u16string text = common::AnsiWindowText(GetDlgItem(IDC_SEARCH));
    // An empty search box leaves the present filter alone; ResetSearch is the way back to the full
    // list.
    if (text.empty())
        return;
    const std::vector<std::string> keywords = SearchKeywords(text);
    const bool anyKeyword = IsDlgButtonChecked(m_hWnd, IDC_ANY_KEYWORD) == BST_CHECKED;
    for (size_t i = 0; i < m_rows->size(); ++i)
        m_visible[i] = MatchesKeywords(SearchTexts((*m_rows)[i]), keywords, anyKeyword) ? 1 : 0;
    FillList();
}

void CJobLineResLineWnd::ResetSearch()
{
    for (size_t i = 0; i < m_rows->size(); ++i) {
        m_visible[i] = 1;
        (*m_rows)[i].selected = 0;
    }
    SetWindowTextW(GetDlgItem(IDC_SEARCH), u"");
    // The refilled list starts without a selection, so OK must be disabled again to match the
    // cleared flags.
    EnableWindow(GetDlgItem(IDOK), FALSE);
    FillList();
}

bool CJobLineResLineWnd::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept
{
    result = 0;
    try {
        switch (msg) {
        case WM_INITDIALOG:
            OnInitDialog();
            result = TRUE;
            return true;
        case WM_NOTIFY: {
            const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
            if (m_rows && hdr && hdr->idFrom == UINT_PTR(IDC_LIST) && hdr->code == LVN_ITEMCHANGED) {
                OnSelectionChanged();
                return true;
            }
            return false;
        }
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
            case IDOK:
            case IDCANCEL:
                // The id becomes the dialog's result. Cancel does not clear the selected flags, so
                // they mean a choice only after IDOK.
                EndDialog(LOWORD(wParam));
                return true;
            case IDC_FIND:
                if (m_rows)
                    Find();
                return true;
            case IDC_RESET:
                if (m_rows)
                    ResetSearch();
                return true;
            // CheckRadioButton clears a whole id range, so these two ids must stay next to each
            // other (393 and 394).
            case IDC_ANY_KEYWORD:
            case IDC_ALL_KEYWORDS:
                // The two modes exclude each other.
                CheckRadioButton(m_hWnd, IDC_ANY_KEYWORD, IDC_ALL_KEYWORDS, LOWORD(wParam));
                return true;
            default:
                return false;
            }
        default:
            return false;
        }
    } catch (...) {
        // The method is noexcept, so an exception from the string or vector work has to end here.
        return true;
    }
}

}  // namespace osgard::pages
