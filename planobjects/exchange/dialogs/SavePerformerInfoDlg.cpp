/*
 * Runs the dialog that creates work orders. The controls feed the dialog's own copy of the data,
 * m_data: typing the number, picking a date or ticking a performer updates it at once, and
 * UpdateCreateButton then decides from it whether creation is allowed. Creation checks for Excel
 * first, then makes the folder and writes the workbooks from m_data. The folder and the two
 * options live only in their controls, are loaded from the settings store on opening and saved on
 * closing.
 */
#include "exchange/dialogs/SavePerformerInfoDlg.h"

#include "exchange/WorkOrderFolders.h"
#include "exchange/WorkOrderLoad.h"
#include "exchange/WorkOrderWriter.h"
#include "exchange/dialogs/CheckBoxTreeCtrl.h"
#include "exchange/excel/ExcelLayer.h"

#include <kvcom/text.h>
#include <kvwin/commctrl.h>
#include <kvwin/commdlg.h>
#include <kvwin/user.h>

#include <iterator>

namespace osgard {

namespace {

// Positions and sizes are in dialog units. The lower buttons end at 201 + 64 = 265 and 337 + 14 =
// 351, which leaves a margin of 7 in the 272 by 358 dialog, so moving a row means adjusting the
// template size as well. The progress bar has no WS_VISIBLE, since it belongs on screen only
// during a run.
const KvDialogItem kSavePerformerItems[] = {
    {u"STATIC", u"Наряд №:", 0xFFFF, WS_CHILD | WS_VISIBLE, 0, 7, 10, 38, 8},
    {u"EDIT", u"", IDC_ORDER_NUMBER, kWorkOrderChild | WS_BORDER | ES_AUTOHSCROLL, 0, 49, 7, 216, 13},
    {u"STATIC", u"Даты:", 0xFFFF, WS_CHILD | WS_VISIBLE, 0, 7, 32, 22, 8},
    {u"STATIC", u"с", 0xFFFF, WS_CHILD | WS_VISIBLE, 0, 37, 32, 8, 8},
    {DATETIMEPICK_CLASSW, u"", IDC_PERIOD_START, kWorkOrderChild | DTS_SHORTDATEFORMAT | DTS_RIGHTALIGN, 0, 49, 29, 100, 15},
    {u"STATIC", u"по", 0xFFFF, WS_CHILD | WS_VISIBLE, 0, 153, 32, 9, 8},
    {DATETIMEPICK_CLASSW, u"", IDC_PERIOD_FINISH, kWorkOrderChild | DTS_SHORTDATEFORMAT | DTS_RIGHTALIGN, 0, 165, 29, 100,
     15},
    {u"STATIC", u"Выбор исполнителей:", 0xFFFF, WS_CHILD | WS_VISIBLE, 0, 7, 52, 80, 8},
    {u"SysTreeView32", u"", IDC_PERFORMER_TREE,
     kWorkOrderChild | WS_BORDER | TVS_CHECKBOXES | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_DISABLEDRAGDROP, 0,
     7, 64, 258, 185},
    {u"STATIC", u"Каталог для сохранения нарядов:", 0xFFFF, WS_CHILD | WS_VISIBLE, 0, 7, 257, 124, 8},
    {u"EDIT", u"", IDC_ORDER_FOLDER, kWorkOrderChild | WS_BORDER | ES_AUTOHSCROLL, 0, 7, 269, 239, 14},
    {u"BUTTON", u"...", IDC_ORDER_BROWSE, kWorkOrderChild | BS_PUSHBUTTON | BS_FLAT, 0, 246, 269, 19, 14},
    {u"BUTTON", u"Создавать новый каталог при формировании нарядов", IDC_NEW_FOLDER, kWorkOrderChild | BS_AUTOCHECKBOX, 0,
     7, 286, 201, 10},
    {u"BUTTON", u"Открывать созданные наряды в MS Excel", IDC_OPEN_FILES, kWorkOrderChild | BS_AUTOCHECKBOX, 0, 7, 301, 157,
     10},
    {PROGRESS_CLASSW, u"", IDC_CREATE_PROGRESS, WS_CHILD | WS_BORDER, 0, 7, 315, 258, 14},
    {u"BUTTON", u"Создать наряды", IDOK, kWorkOrderChild | BS_DEFPUSHBUTTON, 0, 129, 337, 64, 14},
    {u"BUTTON", u"Закрыть", IDCANCEL, kWorkOrderChild | BS_PUSHBUTTON, 0, 201, 337, 64, 14},
};

const KvDialogTemplate kSavePerformerTemplate =
    WorkOrderDialogTemplate(272, 358, kSavePerformerCaption, kSavePerformerItems);

// Returns the label and, through stateImage, the number of the box picture. The state keeps that
// number in bits 12 to 15, so 0x1000 gives 1 (not ticked) and 0x2000 gives 2 (ticked). A label
// longer than 259 characters comes back cut.
std::u16string SaveTreeItemText(HWND tree, HTREEITEM item, UINT& stateImage)
{
    char16_t text[260] = {};
    TVITEMW it{};
    it.mask = TVIF_TEXT | TVIF_STATE;
    it.hItem = item;
    it.stateMask = TVIS_STATEIMAGEMASK;
    it.pszText = text;
    it.cchTextMax = int(std::size(text));
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    stateImage = (it.state & TVIS_STATEIMAGEMASK) >> 12;
    return text;
}

// Changes only the box picture of the item. It does not touch m_data, so callers keep the two in
// step themselves.
void SetTreeBox(HWND tree, HTREEITEM item, bool on)
{
    TreeSetItem(item, TVIF_STATE, tree, on ? kTreeBoxOn : kTreeBoxOff, kTreeBoxMask, 0);
}

}  // namespace

const KvDialogTemplate& CSavePerformerInfo::DialogTemplate() noexcept
{
    return kSavePerformerTemplate;
}

bool CSavePerformerInfo::OnCommand(UINT id, UINT code)
{
    switch (id) {
    case IDC_ORDER_NUMBER:
        // Other notifications of the field, such as focus changes, are left unhandled. Taking the
        // text on each change keeps the button state right while the user types.
        if (code != EN_CHANGE)
            return false;
        m_data.orderNumber = kv::ToAnsi(kv::win::GetField(m_hWnd, IDC_ORDER_NUMBER));
        UpdateCreateButton();
        return true;
    case IDC_ORDER_BROWSE: OnBrowse(); return true;
    case IDOK: OnCreate(); return true;
    default: return false;
    }
}

bool CSavePerformerInfo::OnNotify(const NMHDR& hdr, LPARAM lParam, LRESULT& result)
{
    // The date pickers are dealt with first, and only their change notification counts as handled.
    if (hdr.idFrom == IDC_PERIOD_START || hdr.idFrom == IDC_PERIOD_FINISH) {
        if (hdr.code == DTN_DATETIMECHANGE)
            OnPicked(int(hdr.idFrom), reinterpret_cast<const NMDATETIMECHANGE*>(lParam)->st);
        return hdr.code == DTN_DATETIMECHANGE;
    }
    if (hdr.idFrom != IDC_PERFORMER_TREE)
        return false;
    HWND tree = hdr.hwndFrom;
    if (hdr.code == NM_CLICK) {
        // NM_CLICK carries no position, so it is taken from the message itself. The coordinates
        // are in the screen's system and may be negative on a second monitor, hence the signed
        // GET_X_LPARAM and GET_Y_LPARAM.
        const DWORD at = GetMessagePos();
        TVHITTESTINFO hit{};
        hit.pt = POINT{GET_X_LPARAM(LPARAM(at)), GET_Y_LPARAM(LPARAM(at))};
        ScreenToClient(tree, &hit.pt);
        SendMessageW(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
        // Only a click on the box itself toggles. A click on the label merely selects the item.
        if (hit.hItem && (hit.flags & TVHT_ONITEMSTATEICON))
            OnToggling(hit.hItem);
    } else if (hdr.code == TVN_KEYDOWN && reinterpret_cast<const NMTVKEYDOWN*>(lParam)->wVKey == VK_SPACE) {
        // Space toggles the box of the selected item, so the keyboard has to take the same path as
        // the mouse or m_data would miss the change.
        if (auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0)))
            OnToggling(item);
    }
    // Zero lets the tree go on with its own handling, which is what flips the box after OnToggling
    // has run.
    result = 0;
    return true;
}

// Fills the controls from m_data and the settings store. The performers hang under the "all" item,
// while the "without performer" item stands beside it at the root, so ticking "all" does not reach
// it. The button is updated last, when the controls are set.
void CSavePerformerInfo::OnInit()
{
    for (auto [id, day] : {std::pair{IDC_PERIOD_START, m_data.periodStart}, {IDC_PERIOD_FINISH, m_data.periodFinish}}) {
        SYSTEMTIME st = MinutesToSystemTime(MinutesFloorToDay(day));
        SendDlgItemMessageW(m_hWnd, id, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
    }
    HWND tree = GetDlgItem(IDC_PERFORMER_TREE);
    m_allItem = TreeInsertItem(tree, kAllPerformersItem, TVI_ROOT);
    SetTreeBox(tree, m_allItem, false);
    SetTreeBox(tree, TreeInsertItem(tree, kWithoutPerformerItem, TVI_ROOT), false);
    for (const std::string& performer : m_data.performers)
        SetTreeBox(tree, TreeInsertItem(tree, kv::FromAnsi(performer).c_str(), m_allItem), false);

    if (HavePerformersSettings()) {
        // Tests whether the value is absent, not whether it is zero. A stored 0 is the user's
        // choice and stays, and the three defaults are written only when the value is missing.
        if (!ReadPerformersInt(u"CreateNewFolder")) {
            WritePerformersInt(u"CreateNewFolder", 1);
            WritePerformersInt(u"OpenFiles", 0);
            WritePerformersText(u"ExportPath", PersonalDocumentsFolder() + u"/Korvelt");
        }
        SetDlgItemTextW(m_hWnd, IDC_ORDER_FOLDER, ReadPerformersText(u"ExportPath").value_or(u"").c_str());
        CheckDlgButton(m_hWnd, IDC_NEW_FOLDER, ReadPerformersInt(u"CreateNewFolder").value_or(1) ? BST_CHECKED : 0);
        CheckDlgButton(m_hWnd, IDC_OPEN_FILES, ReadPerformersInt(u"OpenFiles").value_or(0) ? BST_CHECKED : 0);
    }
    UpdateCreateButton();
}

void CSavePerformerInfo::UpdateCreateButton()
{
    // Needs an order number, at least one performer or the "without performer" choice, and a start
    // day not after the finish day. A period of a single day is valid.
    const bool ready = !m_data.orderNumber.empty() && (!m_data.selected.empty() || m_data.withoutPerformer) &&
                       MinutesFloorToDay(m_data.periodStart) <= MinutesFloorToDay(m_data.periodFinish);
    EnableWindow(GetDlgItem(IDOK), ready);
}

void CSavePerformerInfo::OnPicked(int picker, const SYSTEMTIME& picked)
{
    SYSTEMTIME day = picked;
    // The picker may pass on a time of day, and dropping it makes the comparison one of whole
    // days.
    day.wHour = day.wMinute = day.wSecond = day.wMilliseconds = 0;
    const PlanMinutes minutes = SystemTimeToMinutes(day);
    // The project limits are floored as well. If the project starts on 3 March at 10:00, picking 3
    // March gives midnight and is still accepted. A day outside the limits leaves the period in
    // m_data as it was.
    if (minutes >= MinutesFloorToDay(m_data.projectStart) && minutes <= MinutesFloorToDay(m_data.projectFinish))
        (picker == IDC_PERIOD_START ? m_data.periodStart : m_data.periodFinish) = minutes;
    UpdateCreateButton();
}

void CSavePerformerInfo::OnToggling(HTREEITEM item)
{
    HWND tree = GetDlgItem(IDC_PERFORMER_TREE);
    UINT state = 0;
    const std::u16string text = SaveTreeItemText(tree, item, state);
    // The state is the one before the change, so a box that is not yet ticked (1) is about to
    // become ticked, and a ticked one (2) is about to be cleared.
    const bool ticked = state != 2;
    m_data.SetChecked(kv::ToAnsi(text), ticked);
    if (item == m_allItem) {
        // The children take the new state of the "all" item. The toggled item itself is not set
        // here, because the tree flips it afterwards and would undo the change.
        for (auto child = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD,
                                                                   reinterpret_cast<LPARAM>(m_allItem)));
             child; child = reinterpret_cast<HTREEITEM>(
                        SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(child))))
            SetTreeBox(tree, child, ticked);
    } else {
        // SetChecked has already run, so allPerformers reflects this toggle when the "all" box is
        // redrawn.
        SetTreeBox(tree, m_allItem, m_data.allPerformers);
    }
    UpdateCreateButton();
}

void CSavePerformerInfo::OnBrowse()
{
    // Without a chosen folder the field keeps its text.
    if (const std::optional<std::u16string> folder =
            ChooseWorkOrderFolder(m_hWnd, kv::win::GetField(m_hWnd, IDC_ORDER_FOLDER),
                                  BIF_NEWDIALOGSTYLE | BIF_SHAREABLE, true))
        SetDlgItemTextW(m_hWnd, IDC_ORDER_FOLDER, folder->c_str());
}

void CSavePerformerInfo::OnCreate()
{
    // The button's enabled state holds the result of UpdateCreateButton, so an IDOK command that
    // arrives while it is disabled does nothing.
    if (!IsWindowEnabled(GetDlgItem(IDOK)))
        return;
    // Excel is tried before anything is created, so a failure here leaves no new folder and no
    // progress bar behind.
    const int started = TestExcelStart();
    if (started == ER_NO_EXCEL || started == ER_NO_WORKBOOK) {
        MessageBoxW(m_hWnd, started == ER_NO_EXCEL ? kNoExcelText : kNoWorkbookText, u"Korvelt",
                    MB_OK | MB_ICONINFORMATION);
        return;
    }
    HWND progress = GetDlgItem(IDC_CREATE_PROGRESS);
    ShowWorkOrderProgress(progress, m_data.CountProgressSteps());
    const std::u16string folder =
        WorkOrderFolder(kv::win::GetField(m_hWnd, IDC_ORDER_FOLDER), IsDlgButtonChecked(m_hWnd, IDC_NEW_FOLDER) != 0,
                        m_data.periodStart, m_data.periodFinish);
    // The folder is made before the writer gets its path.
    CreateFolderPath(folder);
    // The last argument is true when the "open files" box is not ticked.
    const int written = WriteWorkOrders(m_data, folder, progress, IsDlgButtonChecked(m_hWnd, IDC_OPEN_FILES) == 0);
    // Any result other than these three codes is reported as success.
    const char16_t* message = written == ER_FAILED         ? u"Создание нарядов не удалось."
                              : written == ER_NO_WORKBOOK ? kNoWorkbookText
                              : written == ER_NO_EXCEL    ? kNoExcelText
                                                          : u"Создание нарядов прошло успешно.";
    MessageBoxW(m_hWnd, message, u"Korvelt", MB_OK | MB_ICONINFORMATION);
    // Hidden only after the message is dismissed. The dialog stays open, so another set of orders
    // can be created.
    ShowWindow(progress, SW_HIDE);
}

void CSavePerformerInfo::OnClose()
{
    // The settings are saved on closing even if no order was created. Reading the controls has to
    // come before EndDialog. The result is IDCANCEL also after a successful run, so it tells the
    // caller nothing about written orders.
    if (HavePerformersSettings()) {
        WritePerformersInt(u"CreateNewFolder", IsDlgButtonChecked(m_hWnd, IDC_NEW_FOLDER) == BST_CHECKED);
        WritePerformersInt(u"OpenFiles", IsDlgButtonChecked(m_hWnd, IDC_OPEN_FILES) == BST_CHECKED);
        WritePerformersText(u"ExportPath", kv::win::GetField(m_hWnd, IDC_ORDER_FOLDER));
    }
    EndDialog(IDCANCEL);
}

}  // namespace osgard
