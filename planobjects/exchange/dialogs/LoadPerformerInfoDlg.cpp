/*
 * Lets the user collect work-order files in a list and load them together. Files come in through
 * OnAddFiles or OnAddFolder, and both hand their paths to AddPaths, which extends m_orders and
 * reports rejected files. The list view is only a picture of m_orders: FillList sorts the vector
 * and rebuilds every row, so each change to the orders or the sorting must end with it. OnLoad
 * passes the collected orders to LoadWorkOrders and shows the resulting message.
 */
#include "exchange/dialogs/LoadPerformerInfoDlg.h"

#include "exchange/WorkOrderFolders.h"
#include "exchange/WorkOrderLoad.h"

#include <kvcom/text.h>
#include <kvcom/variant.h>
#include <kvwin/commctrl.h>
#include <kvwin/commdlg.h>
#include <kvwin/headerctrl.h>
#include <kvwin/user.h>

#include <algorithm>
#include <filesystem>
#include <iterator>

namespace osgard {

namespace {

// The progress bar has no WS_VISIBLE and stays hidden until a load starts.
const KvDialogItem kLoadPerformerItems[] = {
    {u"STATIC", u"Список загружаемых нарядов:", 0xFFFF, WS_CHILD | WS_VISIBLE, 0, 7, 7, 112, 8},
    {WC_LISTVIEWW, u"", IDC_ORDER_LIST, kWorkOrderChild | WS_BORDER | LVS_REPORT, 0, 7, 19, 302, 185},
    {u"BUTTON", u"Удалить текущую информацию о выполнении", IDC_CLEAR_PERFORMED, kWorkOrderChild | BS_AUTOCHECKBOX, 0, 7,
     212, 174, 10},
    {u"BUTTON", u"Добавить файлы...", IDC_ADD_FILES, kWorkOrderChild | BS_PUSHBUTTON, 0, 63, 230, 90, 14},
    {u"BUTTON", u"Добавить каталог...", IDC_ADD_FOLDER, kWorkOrderChild | BS_PUSHBUTTON, 0, 161, 230, 90, 14},
    {PROGRESS_CLASSW, u"", IDC_LOAD_PROGRESS, WS_CHILD | WS_BORDER, 0, 7, 252, 302, 14},
    {u"BUTTON", u"Загрузить наряды", IDOK, kWorkOrderChild | BS_DEFPUSHBUTTON, 0, 161, 274, 70, 14},
    {u"BUTTON", u"Закрыть", IDCANCEL, kWorkOrderChild | BS_PUSHBUTTON, 0, 239, 274, 70, 14},
};

const KvDialogTemplate kLoadPerformerTemplate =
    WorkOrderDialogTemplate(316, 295, kLoadPerformerCaption, kLoadPerformerItems);

constexpr const char16_t* kOrderColumns[] = {u"Номер", u"Исполнитель", u"Дата начала", u"Дата окончания"};
// Shares of the list's client width, adding up to 1; a width of 600 gives columns of 90, 240, 135
// and 135.
constexpr double kOrderColumnShares[] = {0.15, 0.4, 0.225, 0.225};
// The file-name buffer of the open dialog, in characters.
constexpr size_t kOrderFileBuffer = 25740;

// The folder the adding steps start in.
std::u16string OrderStartFolder()
{
    if (std::optional<std::u16string> folder = ReadPerformersText(u"ExportPath"))
        return *folder;
    return PersonalDocumentsFolder();
}

// Returns at most 259 characters, as the buffer also holds the terminating null.
std::u16string OrderListText(HWND list, int item, int column)
{
    char16_t text[260] = {};
    LVITEMW it{};
    it.iSubItem = column;
    it.pszText = text;
    it.cchTextMax = int(std::size(text));
    SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(item), reinterpret_cast<LPARAM>(&it));
    return text;
}

}  // namespace

const KvDialogTemplate& CLoadPerformerInfo::DialogTemplate() noexcept
{
    return kLoadPerformerTemplate;
}

bool CLoadPerformerInfo::OnCommand(UINT id, UINT)
{
    switch (id) {
    case IDC_ADD_FILES: OnAddFiles(); return true;
    case IDC_ADD_FOLDER: OnAddFolder(); return true;
    case IDM_REMOVE_ORDERS: OnRemove(); return true;
    case IDOK: OnLoad(); return true;
    // Closing with IDCANCEL is not handled here and is reported back as unhandled.
    default: return false;
    }
}

bool CLoadPerformerInfo::OnNotify(const NMHDR& hdr, LPARAM lParam, LRESULT& result)
{
    if (hdr.idFrom != IDC_ORDER_LIST)
        return false;
    if (hdr.code == LVN_COLUMNCLICK) {
        OnColumnClick(reinterpret_cast<const NMLISTVIEW*>(lParam)->iSubItem);
    } else if (hdr.code == NM_RCLICK) {
        const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
        // A right click on empty list space gives the index -1 and opens no menu.
        if (click->iItem >= 0) {
            POINT at = click->ptAction;
            // The click position is relative to the list, while the menu needs screen coordinates.
            ClientToScreen(hdr.hwndFrom, &at);
            HMENU menu = CreatePopupMenu();
            AppendMenuW(menu, MF_STRING, IDM_REMOVE_ORDERS, u"&Удалить");
            // TPM_RETURNCMD makes the call return the chosen id instead of sending a command, so
            // the removal is started below. Dismissing the menu gives 0.
            const UINT chosen =
                UINT(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, m_hWnd, nullptr));
            DestroyMenu(menu);
            if (chosen == IDM_REMOVE_ORDERS)
                OnRemove();
        }
    } else if (hdr.code == LVN_KEYDOWN && reinterpret_cast<const NMLVKEYDOWN*>(lParam)->wVKey == VK_DELETE) {
        OnRemove();
    }
    result = 0;
    return true;
}

void CLoadPerformerInfo::OnInit()
{
    HWND list = GetDlgItem(IDC_ORDER_LIST);
    RECT client{};
    GetClientRect(list, &client);
    for (int c = 0; c < 4; ++c) {
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.cx = int((client.right - client.left) * kOrderColumnShares[c]);
        column.pszText = const_cast<LPWSTR>(kOrderColumns[c]);
        SendMessageW(list, LVM_INSERTCOLUMNW, WPARAM(c), reinterpret_cast<LPARAM>(&column));
    }
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                 LVS_EX_GRIDLINES | LVS_EX_TRACKSELECT | LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP);
    // Without the settings the box keeps its initial unchecked state. When the value is missing, 0
    // is stored first, so the setting exists from then on.
    if (HavePerformersSettings()) {
        if (!ReadPerformersInt(u"ClearPerformanceData"))
            WritePerformersInt(u"ClearPerformanceData", 0);
        CheckDlgButton(m_hWnd, IDC_CLEAR_PERFORMED,
                       ReadPerformersInt(u"ClearPerformanceData").value_or(0) ? BST_CHECKED : BST_UNCHECKED);
    }
    // There is nothing to load until an order is listed.
    EnableWindow(GetDlgItem(IDOK), !m_orders.empty());
    FillList();
}

void CLoadPerformerInfo::FillList()
{
    // Sorting the vector itself keeps row i and m_orders[i] the same order right after filling.
    SortWorkOrders(m_orders, m_sortColumn, m_descending);
    HWND list = GetDlgItem(IDC_ORDER_LIST);
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    for (size_t i = 0; i < m_orders.size(); ++i)
        for (int c = 0; c < 4; ++c) {
            const std::u16string text = kv::FromAnsi(m_orders[i].Column(c));
            LVITEMW item{};
            item.mask = LVIF_TEXT;
            item.iItem = int(i);
            item.iSubItem = c;
            item.pszText = const_cast<LPWSTR>(text.c_str());
            // Column 0 creates the row and the others fill its cells, so column 0 has to come
            // first.
            SendMessageW(list, c == 0 ? LVM_INSERTITEMW : LVM_SETITEMTEXTW, WPARAM(i),
                         reinterpret_cast<LPARAM>(&item));
        }
}

void CLoadPerformerInfo::OnColumnClick(int column)
{
    if (column < 0 || column > 3)
        return;
    // A second click on the same column reverses the order; a new column starts ascending.
    if (column == m_sortColumn) {
        m_descending = !m_descending;
    } else {
        m_sortColumn = column;
        m_descending = false;
    }
    HWND header = reinterpret_cast<HWND>(SendDlgItemMessageW(m_hWnd, IDC_ORDER_LIST, LVM_GETHEADER, 0, 0));
    for (int c = 0; c < 4 && header; ++c) {
        HDITEMW item{};
        item.mask = HDI_FORMAT;
        // The format is read first so that only the arrow bits change and the alignment and text
        // flags survive.
        SendMessageW(header, HDM_GETITEM, WPARAM(c), reinterpret_cast<LPARAM>(&item));
        item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
        if (c == m_sortColumn)
            item.fmt |= m_descending ? HDF_SORTDOWN : HDF_SORTUP;
        SendMessageW(header, HDM_SETITEM, WPARAM(c), reinterpret_cast<LPARAM>(&item));
    }
    FillList();
}

// Shared end of both adding steps. An empty paths vector is fine and merely refreshes the list.
void CLoadPerformerInfo::AddPaths(const std::vector<std::u16string>& paths)
{
    std::vector<std::u16string> rejected;
    AddWorkOrderFiles(m_orders, paths, rejected);
    if (!rejected.empty())
        MessageBoxW(m_hWnd, RejectedFilesMessage(rejected).c_str(), u"Korvelt", MB_OK | MB_ICONINFORMATION);
    FillList();
    EnableWindow(GetDlgItem(IDOK), !m_orders.empty());
}

void CLoadPerformerInfo::OnAddFiles()
{
    const std::u16string start = OrderStartFolder();
    std::vector<char16_t> buffer(kOrderFileBuffer, u'\0');
    // An array, so the embedded nulls are kept. The written null at the end and the literal's own
    // terminator form the double null that closes the filter list.
    const char16_t filter[] = u"Файлы Microsoft Excel (*.xls, *.xlsx)\0*.xls;*.xlsx\0Все файлы (*.*)\0*.*\0";
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = GetActiveWindow();
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = DWORD(buffer.size());
    ofn.lpstrInitialDir = start.c_str();
    ofn.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST;
    if (!GetOpenFileNameW(&ofn)) {
        EnableWindow(GetDlgItem(IDOK), !m_orders.empty());
        return;
    }
    // "folder\0name\0name\0\0", or the one chosen path.
    std::vector<std::u16string> paths;
    const std::u16string first(buffer.data());
    // With "docs\0a.xls\0b.xls\0\0", first is "docs" and at starts at 5; "a.xls" moves it to 11,
    // "b.xls" to 17, where a null ends the loop. The result is "docs/a.xls" and "docs/b.xls".
    size_t at = first.size() + 1;
    while (at < buffer.size() && buffer[at]) {
        const std::u16string name(buffer.data() + at);
        paths.push_back(first + u"/" + name);
        at += name.size() + 1;
    }
    // With a single file the buffer holds its full path and no names follow, so first is itself
    // the file.
    if (paths.empty())
        paths.push_back(first);
    AddPaths(paths);
}

void CLoadPerformerInfo::OnAddFolder()
{
    const std::optional<std::u16string> folder =
        ChooseWorkOrderFolder(m_hWnd, OrderStartFolder(), BIF_RETURNONLYFSDIRS, false);
    if (!folder) {
        EnableWindow(GetDlgItem(IDOK), !m_orders.empty());
        return;
    }
    std::vector<std::u16string> paths;
    std::error_code error;
    // The error-code forms keep file system failures from throwing: a folder that cannot be opened
    // yields no paths, and an error midway keeps those found so far. Subfolders are not searched.
    for (std::filesystem::directory_iterator it(kv::ToUtf8(*folder), error), end; !error && it != end;
         it.increment(error)) {
        const std::u16string name = kv::FromUtf8(it->path().filename().string());
        // The search for ".xls" also accepts ".xlsx"; the name must pass IsWorkOrderFileName as
        // well.
        if (name.find(u".xls") != std::u16string::npos && IsWorkOrderFileName(name))
            paths.push_back(*folder + u"/" + name);
    }
    AddPaths(paths);
}

// Rows are matched to orders by their four texts, not by index. The rows stay as they are until
// FillList, while every erase shifts the orders behind it, so after the first removal the indices
// no longer agree.
void CLoadPerformerInfo::OnRemove()
{
    HWND list = GetDlgItem(IDC_ORDER_LIST);
    for (int i = int(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)); i >= 0;
         i = int(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(i), LVNI_SELECTED))) {
        std::string texts[4];
        for (int c = 0; c < 4; ++c)
            texts[c] = kv::ToAnsi(OrderListText(list, i, c));
        // Takes the first match only, so of two identical orders one selected row removes just
        // one.
        const auto found = std::find_if(m_orders.begin(), m_orders.end(), [&](const SWorkOrderHeader& h) {
            return h.number == texts[0] && h.performer == texts[1] && h.start == texts[2] && h.finish == texts[3];
        });
        if (found != m_orders.end())
            m_orders.erase(found);
    }
    FillList();
}

void CLoadPerformerInfo::OnLoad()
{
    // OnInit and the adding steps disable the button while there are no orders; a command that
    // arrives in that state is ignored.
    if (!IsWindowEnabled(GetDlgItem(IDOK)))
        return;
    HWND progress = GetDlgItem(IDC_LOAD_PROGRESS);
    ShowWorkOrderProgress(progress, int(m_orders.size()));
    std::u16string message;
    LoadWorkOrders(m_data, m_orders, IsDlgButtonChecked(m_hWnd, IDC_CLEAR_PERFORMED) == BST_CHECKED, progress,
                   message);
    MessageBoxW(m_hWnd, message.c_str(), u"Korvelt", MB_OK | MB_ICONINFORMATION);
    // Hidden only after the user has closed the message, so the bar stays visible behind it.
    ShowWindow(progress, SW_HIDE);
}

}  // namespace osgard
