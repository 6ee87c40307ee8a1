// The job resource links page: dialog, loading of the records, lists,
// buttons and tips.
#include "ResLinkPropPage.h"

#include "ListColumns.h"
#include "PageIcons.h"
#include "PageStrings.h"
#include "PlanContext.h"

#include "common/NumberText.h"
#include "common/ui/AnsiText.h"
#include "recalc/CellAccess.h"

#include <kvcom/text.h>
#include <kvcom/variant.h>
#include <kvwin/commctrl.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace osgard::pages {

namespace {

using P = CJobLineResLineLinkPropPage;
constexpr DWORD kShown = WS_CHILD | WS_VISIBLE;
constexpr DWORD kButton = kShown | WS_TABSTOP;
// Single selection matters to the code: the remove and main commands ask for one selected row
// only. LVS_SHOWSELALWAYS keeps that row visible when the focus moves to a button.
constexpr DWORD kList = kShown | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS |
                        LVS_NOSORTHEADER;
// The labels share this id because no code looks them up.
constexpr WORD kNoId = WORD(-1);

// Four blocks of label, list and buttons, each 64 dialog units below the last: the lists start at
// 26, 90, 154 and 218. The lists end at x = 289 and the buttons at 313, inside the page width of
// 320; the last list ends at 268 of 274. A new block needs a larger height in kDialog.
const KvDialogItem kResLinkPropPageItems[] = {
    {u"STATIC", u"Список ресурсов:", kNoId, kShown, 0, 7, 4, 120, 8},
    {u"STATIC", u"Трудовые ресурсы:", kNoId, kShown, 0, 7, 16, 120, 8},
    {u"SysListView32", u"", P::IDC_LABOUR, kList, 0, 7, 26, 282, 50},
    {u"BUTTON", u"+", P::IDC_ADD_LABOUR, kButton | BS_ICON | WS_DISABLED, 0, 293, 26, 20, 14},
    {u"BUTTON", u"!", P::IDC_FREE_LABOUR, kButton, 0, 293, 44, 20, 14},
    {u"BUTTON", u"-", P::IDC_REMOVE_LABOUR, kButton | BS_ICON | WS_DISABLED, 0, 293, 62, 20, 14},
    {u"STATIC", u"Машины:", kNoId, kShown, 0, 7, 80, 120, 8},
    {u"SysListView32", u"", P::IDC_MACHINES, kList, 0, 7, 90, 282, 50},
    {u"BUTTON", u"+", P::IDC_ADD_MACHINE, kButton | BS_ICON, 0, 293, 90, 20, 14},
    {u"BUTTON", u"!", P::IDC_FREE_MACHINES, kButton, 0, 293, 108, 20, 14},
    {u"BUTTON", u"-", P::IDC_REMOVE_MACHINE, kButton | BS_ICON, 0, 293, 126, 20, 14},
    {u"STATIC", u"Материалы:", kNoId, kShown, 0, 7, 144, 120, 8},
    {u"SysListView32", u"", P::IDC_MATERIALS, kList, 0, 7, 154, 282, 50},
    {u"BUTTON", u"+", P::IDC_ADD_MATERIAL, kButton | BS_ICON, 0, 293, 154, 20, 14},
    {u"BUTTON", u"!", P::IDC_FREE_MATERIALS, kButton, 0, 293, 172, 20, 14},
    {u"BUTTON", u"-", P::IDC_REMOVE_MATERIAL, kButton | BS_ICON, 0, 293, 190, 20, 14},
    {u"STATIC", u"Дополнительные затраты:", kNoId, kShown, 0, 7, 208, 120, 8},
    {u"SysListView32", u"", P::IDC_EXPENSES, kList, 0, 7, 218, 282, 50},
    {u"BUTTON", u"+", P::IDC_ADD_EXPENSE, kButton | BS_ICON, 0, 293, 218, 20, 14},
    {u"BUTTON", u"-", P::IDC_REMOVE_EXPENSE, kButton | BS_ICON, 0, 293, 236, 20, 14},
};

const KvDialogTemplate kDialog{WS_CHILD | DS_SETFONT, 0, 0, 0, 320, 274, nullptr, nullptr, 8, u"MS Shell Dlg",
                               kResLinkPropPageItems, int(std::size(kResLinkPropPageItems))};

struct ButtonTip {
    int id;
    const char16_t* text;
};
// Each id must belong to a button of the template above, since SetUpListsAndTips looks up the
// window of every entry.
const ButtonTip kTips[] = {
    {P::IDC_ADD_LABOUR, u"Добавить трудовой ресурс"},   {P::IDC_FREE_LABOUR, u"Добавить свободный ресурс"},
    {P::IDC_REMOVE_LABOUR, u"Удалить трудовой ресурс"}, {P::IDC_ADD_MACHINE, u"Добавить машину"},
    {P::IDC_FREE_MACHINES, u"Добавить свободный ресурс"}, {P::IDC_REMOVE_MACHINE, u"Удалить машину"},
    {P::IDC_ADD_MATERIAL, u"Добавить материал"},        {P::IDC_FREE_MATERIALS, u"Добавить свободный ресурс"},
    {P::IDC_REMOVE_MATERIAL, u"Удалить материал"},      {P::IDC_ADD_EXPENSE, u"Добавить доп. затрату"},
    {P::IDC_REMOVE_EXPENSE, u"Удалить доп. затрату"},
};

// Day and month are padded to two digits, so day 5 of month 3 starts with "05.03.". An unset,
// all-zero date is shown as "00.00.0".
std::u16string DateShown(const SYSTEMTIME& date)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%d", date.wDay, date.wMonth, date.wYear);
    return kv::FromUtf8(text);
}

// The ANSI message makes the list convert the text itself. The list copies it before SendMessageW
// returns, so the local string may end with the function.
void SetItemText(HWND list, int row, int column, std::u16string_view text)
{
    std::string ansi = common::ToAnsi(text);
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = ansi.data();
    SendMessageW(list, LVM_SETITEMTEXTA, WPARAM(row), reinterpret_cast<LPARAM>(&item));
}

// Gives the row number, not the record index; rows are sorted, so use the row's lParam to reach
// m_records.
int SelectedItem(HWND list) noexcept
{
    return int(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
}

kv::Bstr CellText(ILine* line, const char16_t* name)
{
    kv::Bstr text;
    GetCellString(line, name, &text);
    return text;
}

}  // namespace

const KvDialogTemplate& CJobLineResLineLinkPropPage::DialogTemplate() noexcept { return kDialog; }

const char16_t* CJobLineResLineLinkPropPage::Title() noexcept { return PageString(111); }

// Finds the line types and data sets on which the rest of the page depends. Labour, machine,
// material and job types are required. On failure the members set so far keep their values:
// without the machines set, for example, the jobs and materials roots are already filled.
HRESULT CJobLineResLineLinkPropPage::BindToMaster(IMaster* master) noexcept
{
    if (!master)
        return E_POINTER;
    kv::ComPtr<IUnknown> host;
    master->GetHost(host.GetAddressOf());
    m_form = host.As<IForm>();
    kv::ComPtr<IQMDocument> document = DocumentOfMaster(master);
    if (!LineTypeId(document.Get(), u"Работа", m_jobType) || !LineTypeId(document.Get(), u"Материал", m_materialType) ||
        !LineTypeId(document.Get(), u"Машина", m_machineType) || !LineTypeId(document.Get(), u"Затраты", m_labourType))
        return E_FAIL;
    // The expense type is optional. Without it the page still works, but UpdateButtons disables
    // the expense list and its buttons and LoadSubLine takes no expenses.
    m_noUserCostType = !LineTypeId(document.Get(), u"Доп_затраты", m_userCostType);
    struct {
        const char16_t* name;
        // std::addressof gives the plain address of the member even if the smart pointer overloads
        // the & operator, as COM pointers often do to release their content.
        kv::ComPtr<ILine>* root;
    } const sets[] = {{u"РаботыРесурсы", std::addressof(m_jobsRoot)},
                      {u"Материалы", std::addressof(m_materialsRoot)},
                      {u"Машины", std::addressof(m_machinesRoot)},
                      {u"Затраты", std::addressof(m_labourRoot)}};
    for (const auto& set : sets) {
        *set.root = MasterDataSet(master, set.name);
        if (!*set.root)
            return E_FAIL;
    }
    return S_OK;
}

// Keeps the ids of the selected objects that are job lines without nested jobs and not outer jobs.
// Positions in m_jobs are the jobIndex values used all over the page, and they differ from
// positions in m_objects once something is skipped: of three objects with the second left out, the
// third becomes job 1.
void CJobLineResLineLinkPropPage::CollectJobs()
{
    for (IUnknown* object : m_objects) {
        kv::ComPtr<ILine> line;
        GUID type{}, id{};
        int subJobs = 0;
        if (!object || FAILED(object->QueryInterface(ILine::iid, line.PutVoid())) || !line ||
            FAILED(line->GetType(&type)) || type != m_jobType ||
            FAILED(line->GetSubLineCount(m_jobType, &subJobs, TRUE)) || subJobs != 0)
            continue;
        // A line without this interface cannot say whether it is an outer job and is kept.
        if (kv::ComPtr<IPlanJobLine> job = line.As<IPlanJobLine>()) {
            LONG outer = 0;
            if (SUCCEEDED(job->IsOuterJob(&outer)) && outer)
                continue;
        }
        if (SUCCEEDED(line->GetID(&id)))
            m_jobs.push_back(id);
    }
}

// Needs m_jobs to be filled, as the number of jobs decides whether the presence column exists.
// RefreshLists writes by the same column numbers, so any change of columns must be made in both.
void CJobLineResLineLinkPropPage::SetUpListsAndTips()
{
    RECT client{};
    GetClientRect(GetDlgItem(IDC_MACHINES), &client);
    const bool several = m_jobs.size() >= 2;
    // The width unit. With one job and a list 440 pixels wide it is 44: the code column gets 48,
    // the name 176 and each date 52. The divisor 11 makes room for the presence column.
    const int u = (client.right - client.left) / (several ? 11 : 10);
    for (int id : {int(IDC_LABOUR), int(IDC_MACHINES), int(IDC_MATERIALS)}) {
        HWND list = GetDlgItem(id);
        InsertListColumn(list, 0, u"Шифр", LVCFMT_CENTER, int(1.1 * u));
        InsertListColumn(list, 1, u"Название", LVCFMT_LEFT, 4 * u);
        InsertListColumn(list, 2, u"Ед. изм.", LVCFMT_LEFT, u);
        InsertListColumn(list, 3, u"Норма расхода", LVCFMT_CENTER, u);
        InsertListColumn(list, 4, u"Стоимость", LVCFMT_CENTER, u);
        InsertListColumn(list, 5, u"Начало", LVCFMT_CENTER, int(1.2 * u));
        InsertListColumn(list, 6, u"Окончание", LVCFMT_CENTER, int(1.2 * u));
        // Materials have no quantity column, so their presence column is number 7, while for
        // labour and machines it is 8.
        int next = 7;
        if (id != IDC_MATERIALS)
            InsertListColumn(list, next++, u"Кол-во", LVCFMT_CENTER, u);
        if (several)
            InsertListColumn(list, next, u"Присутствует в", LVCFMT_CENTER, int(0.7 * u));
    }
    HWND expenses = GetDlgItem(IDC_EXPENSES);
    InsertListColumn(expenses, 0, u"Наименование", LVCFMT_CENTER, 7 * u);
    InsertListColumn(expenses, 1, u"Стоимость", LVCFMT_CENTER, 3 * u);
    if (several)
        InsertListColumn(expenses, 2, u"Присутствует в", LVCFMT_CENTER, int(0.7 * u));
    // The style bits are passed as mask and as value, so only these two change. LVS_EX_INFOTIP
    // makes the list ask its parent for a row's tip, which OnNotify passes to FillTip.
    for (int id : {int(IDC_LABOUR), int(IDC_MACHINES), int(IDC_MATERIALS), int(IDC_EXPENSES)})
        SendMessageW(GetDlgItem(id), LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_INFOTIP | LVS_EX_FULLROWSELECT,
                     LVS_EX_INFOTIP | LVS_EX_FULLROWSELECT);
    if (!m_tips)
        m_tips = CreateWindowExW(WS_EX_TOPMOST, u"tooltips_class32", u"", WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                 0, 0, 0, 0, m_hWnd, nullptr, Instance(), nullptr);
    for (const ButtonTip& tip : kTips) {
        // A local copy, because lpszText is not a pointer to const.
        std::u16string text = tip.text;
        TOOLINFOW info{};
        info.cbSize = sizeof info;
        // TTF_IDISHWND says that uId is a window handle, here the button's. TTF_SUBCLASS lets the
        // tooltip watch the button's mouse messages itself, so the page need not relay them.
        info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        info.hwnd = m_hWnd;
        info.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(tip.id));
        info.lpszText = text.data();
        SendMessageW(m_tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    }
    SendMessageW(m_tips, TTM_ACTIVATE, TRUE, 0);
    for (int id : {int(IDC_ADD_LABOUR), int(IDC_ADD_MACHINE), int(IDC_ADD_MATERIAL), int(IDC_ADD_EXPENSE)})
        SetButtonIcon(m_hWnd, id, IDI_PAGE_ADD);
    for (int id : {int(IDC_REMOVE_LABOUR), int(IDC_REMOVE_MACHINE), int(IDC_REMOVE_MATERIAL), int(IDC_REMOVE_EXPENSE)})
        SetButtonIcon(m_hWnd, id, IDI_PAGE_REMOVE);
}

// Turns one sub-line of a job into a record or adds it to an existing one, by its type. Labour
// always gets a record of its own, machines and materials merge when resource and rate match, and
// expenses merge without regard to the rate. A sub-line of another type is dropped.
void CJobLineResLineLinkPropPage::LoadSubLine(ILine* subLine, int jobIndex)
{
    GUID type{}, subId{};
    subLine->GetType(&type);
    subLine->GetID(&subId);
    SResLinkRecord record;
    record.inDocument = true;
    record.code = CellText(subLine, u"Code");
    record.name = CellText(subLine, u"Name");
    record.unit = CellText(subLine, u"Unit");
    GetCellDouble(subLine, u"Rate", &record.rate);
    GetCellDouble(subLine, u"Price", &record.price);
    if (type == m_labourType) {
        GetCellDouble(subLine, u"Duration", &record.duration);
        // An unreadable cell gives -1 for labour but 0 for the other kinds.
        if (FAILED(GetCellInt(subLine, u"CostCharging", &record.costCharging)))
            record.costCharging = -1;
        // The number of brigades is read from the line that hosts the sub-line, not from the
        // sub-line itself.
        kv::ComPtr<IUnknown> host;
        subLine->GetHost(host.GetAddressOf());
        GetCellInt(host.As<ILine>().Get(), u"BrigadesQuantity", &record.amount);
        GetCellDate(subLine, u"StartDate", &record.start);
        GetCellDate(subLine, u"FinishDate", &record.finish);
        record.kind = RLK_LABOUR;
        record.occurrences.push_back({record.start, record.finish, jobIndex, subId});
        m_records.push_back(std::move(record));
        return;
    }
    if (type == m_materialType || type == m_machineType) {
        int main = 0;
        GetCellDouble(subLine, u"Duration", &record.duration);
        GetCellDate(subLine, u"StartDate", &record.start);
        GetCellDate(subLine, u"FinishDate", &record.finish);
        if (FAILED(GetCellInt(subLine, u"CostCharging", &record.costCharging)))
            record.costCharging = 0;
        GetCellInt(subLine, u"UsesProfile", &record.usesProfile);
        GetCellInt(subLine, u"Amount", &record.amount);
        GetCellInt(subLine, u"Main", &main);
        record.kind = type == m_machineType ? RLK_MACHINE : RLK_MATERIAL;
        // The key is built from the strings held by record, so it must be used before record is
        // moved into the vector.
        const ResourceKey key{record.kind, record.code.Get(), record.name.Get(), record.unit.Get(), record.price,
                              record.rate};
        const SResLinkOccurrence occurrence{record.start, record.finish, jobIndex, subId};
        // An index loop, because a match is compared with m_mainIndex, which is a position in
        // m_records.
        for (size_t i = 0; i < m_records.size(); ++i) {
            if (!IsSameResourceAndRate(m_records[i], key))
                continue;
            m_records[i].occurrences.push_back(occurrence);
            // A main mark on a record other than the one already noted means there is no single
            // main resource.
            if (main && m_mainIndex != kNoMain && m_mainIndex != int(i))
                m_mainIndex = kUndefinedMain;
            return;
        }
        record.occurrences.push_back(occurrence);
        m_records.push_back(std::move(record));
        // In a single job the first main sub-line with a new record sets the index, for example 2
        // when it is the third record; another new one marked main makes it kUndefinedMain. With
        // several jobs the value starts as kUndefinedMain and stays so during loading. Machines
        // and materials share this one index.
        if (main)
            m_mainIndex = m_mainIndex == kNoMain ? int(m_records.size() - 1) : kUndefinedMain;
        return;
    }
    if (!m_noUserCostType && type == m_userCostType) {
        // For expenses the Cost cell takes the place of the price read above. This must come
        // before the key is built, as the key compares the price.
        GetCellDouble(subLine, u"Cost", &record.price);
        if (FAILED(GetCellInt(subLine, u"CostCharging", &record.costCharging)))
            record.costCharging = 0;
        GetCellInt(subLine, u"LinkVolume", &record.amount);
        record.kind = RLK_USER_COST;
        const ResourceKey key{record.kind, record.code.Get(), record.name.Get(), record.unit.Get(), record.price, 0};
        // No dates are read for an expense, so both are still unset here.
        const SResLinkOccurrence occurrence{record.start, record.finish, jobIndex, subId};
        for (SResLinkRecord& existing : m_records)
            if (IsSameResource(existing, key)) {
                existing.occurrences.push_back(occurrence);
                return;
            }
        record.occurrences.push_back(occurrence);
        m_records.push_back(std::move(record));
    }
}

void CJobLineResLineLinkPropPage::LoadRecords()
{
    if (!m_jobsRoot)
        return;
    // A job that cannot be fetched is skipped without renumbering, so j remains the position in
    // m_jobs.
    for (size_t j = 0; j < m_jobs.size(); ++j) {
        kv::ComPtr<ILine> job;
        if (FAILED(m_jobsRoot->GetSubLine(m_jobs[j], job.GetAddressOf())) || !job)
            continue;
        // LoadSubLine sorts the sub-lines by type itself.
        for (const kv::ComPtr<ILine>& subLine : SubLinesOf(job.Get(), GUID_NULL, false))
            LoadSubLine(subLine.Get(), int(j));
    }
}

// The order matters. Binding gives the job type that CollectJobs filters by; the number of jobs
// then decides the columns and the starting value of m_mainIndex; LoadRecords changes that value,
// so it must be set before. Both vectors are cleared together because occurrences point into
// m_jobs by index.
void CJobLineResLineLinkPropPage::OnInitDialog()
{
    // WS_EX_CONTROLPARENT lets the Tab key move from the surrounding dialog into the controls of
    // this child page.
    SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
    m_jobs.clear();
    m_records.clear();
    kv::ComPtr<ILine> first;
    if (!m_objects.empty() && m_objects.front())
        m_objects.front()->QueryInterface(ILine::iid, first.PutVoid());
    if (kv::ComPtr<IMaster> master = MasterOf(first.Get()))
        BindToMaster(master.Get());
    CollectJobs();
    SetUpListsAndTips();
    // With several jobs no single main resource is assumed until the user picks one through
    // MakeMain.
    m_mainIndex = m_jobs.size() >= 2 ? kUndefinedMain : kNoMain;
    LoadRecords();
    RefreshLists();
    UpdateButtons();
}

// Any kind other than the three resource kinds leads to the expense list.
HWND CJobLineResLineLinkPropPage::ListOf(int kind) const noexcept
{
    switch (kind) {
    case RLK_LABOUR: return GetDlgItem(IDC_LABOUR);
    case RLK_MACHINE: return GetDlgItem(IDC_MACHINES);
    case RLK_MATERIAL: return GetDlgItem(IDC_MATERIALS);
    default: return GetDlgItem(IDC_EXPENSES);
    }
}

// The reverse of ListOf, but strict: -1 tells OnNotify that the notification comes from some other
// control.
int CJobLineResLineLinkPropPage::KindOfList(int listId) const noexcept
{
    switch (listId) {
    case IDC_LABOUR: return RLK_LABOUR;
    case IDC_MACHINES: return RLK_MACHINE;
    case IDC_MATERIALS: return RLK_MATERIAL;
    case IDC_EXPENSES: return RLK_USER_COST;
    default: return -1;
    }
}

// Empties the four lists and fills them from the active records. Each row carries its record's
// index as lParam, the only link back to m_records, so the rows must be rebuilt whenever that
// vector changes.
void CJobLineResLineLinkPropPage::RefreshLists()
{
    const int kinds[] = {RLK_LABOUR, RLK_MACHINE, RLK_MATERIAL, RLK_USER_COST};
    int selected[4];
    for (int k = 0; k < 4; ++k) {
        // Read before the rows are deleted, as deletion loses the selection.
        selected[k] = SelectedItem(ListOf(kinds[k]));
        SendMessageW(ListOf(kinds[k]), LVM_DELETEALLITEMS, 0, 0);
    }
    const size_t jobCount = m_jobs.size();
    for (size_t i = 0; i < m_records.size(); ++i) {
        const SResLinkRecord& record = m_records[i];
        if (!record.active)
            continue;
        HWND list = ListOf(record.kind);
        std::u16string presence;
        if (jobCount >= 2) {
            // A resource used in 2 of 3 jobs shows "2 из 3 работ(ах)". The count is of
            // occurrences, so it relies on one occurrence per job.
            if (record.occurrences.size() == jobCount) {
                presence = u"всех работах";
            } else {
                char text[64];
                std::snprintf(text, sizeof text, "%d из %d работ(ах)", int(record.occurrences.size()),
                              int(jobCount));
                presence = kv::FromUtf8(text);
            }
        }
        const bool expense = record.kind == RLK_USER_COST;
        // The first column is inserted with the row: the code for a resource, and nothing for an
        // expense, whose name is written into it below.
        std::string first = expense ? std::string() : common::ToAnsi(record.code.View());
        LVITEMA item{};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        item.pszText = first.data();
        item.lParam = LPARAM(i);
        // The other columns are filled by the row number the list returns; a negative one means
        // the insertion failed and the record is skipped.
        const int row = int(SendMessageW(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
        if (row < 0)
            continue;
        if (expense) {
            SetItemText(list, row, 0, record.name.View());
            SetItemText(list, row, 1, common::DoubleToText(record.price, 6));
            if (jobCount >= 2)
                SetItemText(list, row, 2, presence);
            continue;
        }
        SetItemText(list, row, 1, record.name.View());
        SetItemText(list, row, 2, record.unit.View());
        SetItemText(list, row, 3, common::DoubleToText(record.rate, 6));
        SetItemText(list, row, 4, common::DoubleToText(record.price, 6));
        // With two or more occurrences the jobs may differ in dates, so "Н/Д" is shown instead of
        // one job's values.
        const bool oneDate = record.occurrences.size() < 2;
        SetItemText(list, row, 5, oneDate ? DateShown(record.start) : u"Н/Д");
        SetItemText(list, row, 6, oneDate ? DateShown(record.finish) : u"Н/Д");
        // Follows the column numbering of SetUpListsAndTips, where materials lack the quantity.
        int next = 7;
        if (record.kind != RLK_MATERIAL)
            SetItemText(list, row, next++, common::DoubleToText(record.amount, 6));
        if (jobCount >= 2)
            SetItemText(list, row, next, presence);
    }
    for (int k = 0; k < 4; ++k) {
        HWND list = ListOf(kinds[k]);
        const int count = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        SendMessageW(list, LVM_SETSELECTIONMARK, 0, selected[k] < count ? selected[k] : count);
        // The list hands the comparison the lParam values of two rows, with the address of
        // m_records as third argument. Sorting comes last, after all cells are written by row
        // number.
        SendMessageW(list, LVM_SORTITEMS, reinterpret_cast<WPARAM>(&m_records),
                     reinterpret_cast<LPARAM>(&CompareResourceRows));
    }
}

// Orders rows by the job of their first occurrence, then by code, or by name for expenses. A
// record first used in job 0 thus stands above one first used in job 1 whatever their codes. Bad
// indexes or records without occurrences compare as equal.
int CJobLineResLineLinkPropPage::CompareResourceRows(LPARAM first, LPARAM second, LPARAM records) noexcept
{
    const auto& list = *reinterpret_cast<const std::vector<SResLinkRecord>*>(records);
    if (first < 0 || second < 0 || size_t(first) >= list.size() || size_t(second) >= list.size())
        return 0;
    const SResLinkRecord& a = list[size_t(first)];
    const SResLinkRecord& b = list[size_t(second)];
    if (a.occurrences.empty() || b.occurrences.empty())
        return 0;
    if (a.occurrences.front().jobIndex != b.occurrences.front().jobIndex)
        return a.occurrences.front().jobIndex < b.occurrences.front().jobIndex ? -1 : 1;
    const bool byName = a.kind == RLK_USER_COST || b.kind == RLK_USER_COST;
    const HRESULT order = VarBstrCmp(byName ? a.name.Get() : a.code.Get(), byName ? b.name.Get() : b.code.Get(),
                                     LOCALE_USER_DEFAULT, 0);
    // VarBstrCmp returns 0, 1 and 2 for less, equal and greater, so its result must be translated
    // into the sign the list expects. An error counts as equal.
    return order == VARCMP_LT ? -1 : order == VARCMP_GT ? 1 : 0;
}

// Sets the state of the buttons from the jobs, the selections and the presence of the expense
// type. It runs on loading, after each change and on every LVN_ITEMCHANGED from the lists.
void CJobLineResLineLinkPropPage::UpdateButtons() noexcept
{
    auto enable = [&](int id, bool on) { EnableWindow(GetDlgItem(id), on); };
    // Without any job there is nothing to attach a resource to, so the lists are disabled as well
    // and the rest is not evaluated.
    if (m_jobs.empty()) {
        for (int id : {231, 235, 238, 233, 237, 240, 242, 245, 236, 239})
            enable(id, false);
        for (int id : {int(IDC_LABOUR), int(IDC_MACHINES), int(IDC_MATERIALS), int(IDC_EXPENSES)})
            enable(id, false);
        return;
    }
    for (int id : {int(IDC_ADD_LABOUR), int(IDC_ADD_MACHINE), int(IDC_ADD_MATERIAL)})
        enable(id, true);
    auto hasSelection = [&](int listId) {
        HWND list = GetDlgItem(listId);
        return SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) > 0 && SelectedItem(list) >= 0;
    };
    enable(IDC_REMOVE_LABOUR, hasSelection(IDC_LABOUR));
    enable(IDC_REMOVE_MACHINE, hasSelection(IDC_MACHINES));
    enable(IDC_REMOVE_MATERIAL, hasSelection(IDC_MATERIALS));
    enable(IDC_ADD_EXPENSE, !m_noUserCostType);
    enable(IDC_EXPENSES, !m_noUserCostType);
    // Both conditions are needed: the document must know the expense type and a row must be
    // selected.
    enable(IDC_REMOVE_EXPENSE, !m_noUserCostType && SelectedItem(GetDlgItem(IDC_EXPENSES)) >= 0);
}

// Writes the names of the jobs that use the row's resource, one per line, into the buffer the list
// supplies. On an early return the buffer is left as the list prepared it.
void CJobLineResLineLinkPropPage::FillTip(NMLVGETINFOTIPA& tip)
{
    // A buffer of at least one character is required, as the count below is cchTextMax - 1 and the
    // terminating zero must fit.
    if (tip.cchTextMax < 1 || !tip.pszText || !m_jobsRoot)
        return;
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = tip.iItem;
    SendMessageW(tip.hdr.hwndFrom, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    if (item.lParam < 0 || size_t(item.lParam) >= m_records.size())
        return;
    const SResLinkRecord& record = m_records[size_t(item.lParam)];
    std::u16string text;
    for (size_t i = 0; i < record.occurrences.size(); ++i) {
        const int job = record.occurrences[i].jobIndex;
        // A job out of range, not fetched or without a name is passed over; the others are still
        // listed.
        if (job < 0 || size_t(job) >= m_jobs.size())
            continue;
        kv::ComPtr<ILine> line;
        if (FAILED(m_jobsRoot->GetSubLine(m_jobs[size_t(job)], line.GetAddressOf())) || !line)
            continue;
        const kv::Bstr name = CellText(line.Get(), u"Name");
        if (name.View().empty())
            continue;
        text += name.View();
        if (i + 1 < record.occurrences.size())
            text += u"\n";
    }
    // The tip is cut to the list's buffer.
    const std::string ansi = common::ToAnsi(text);
    // One place is kept for the zero: with a buffer of 80 and a text of 100 bytes, 79 are copied
    // and the zero goes to position 79.
    const size_t count = std::min(ansi.size(), size_t(tip.cchTextMax - 1));
    std::memcpy(tip.pszText, ansi.data(), count);
    tip.pszText[count] = 0;
}

// The context menus of the material and machine lists (menus 315 and 316)
// reach the commands that make a resource the main one.
void CJobLineResLineLinkPropPage::ShowMainMenu(int kind)
{
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return;
    if (kind == RLK_MATERIAL)
        AppendMenuW(menu, MF_STRING, ID_MAIN_MATERIAL, u"Сделать материал основным ресурсом");
    else
        AppendMenuW(menu, MF_STRING, ID_MAIN_MACHINE, u"Сделать машину основным ресурсом");
    POINT at{};
    GetCursorPos(&at);
    // TPM_RETURNCMD makes the call return the chosen id instead of sending WM_COMMAND, so
    // OnCommand is called by hand. Zero means that the menu was closed without a choice. MakeMain
    // then works on the selected row, not on the mouse position.
    const UINT command = UINT(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, m_hWnd, nullptr));
    DestroyMenu(menu);
    if (command)
        OnCommand(WORD(command));
}

// Handles the notifications of the four lists. False, for other controls or codes, lets
// ProcessWindowMessage reflect the message.
bool CJobLineResLineLinkPropPage::OnNotify(const NMHDR& hdr, LRESULT& result)
{
    result = 0;
    const int kind = KindOfList(int(hdr.idFrom));
    if (kind < 0)
        return false;
    switch (hdr.code) {
    case NM_DBLCLK: {
        const auto& click = reinterpret_cast<const NMITEMACTIVATE&>(hdr);
        // A double click on the empty part of a list has no row to edit.
        if (click.iItem < 0)
            return true;
        LVITEMW item{};
        item.mask = LVIF_PARAM;
        item.iItem = click.iItem;
        SendMessageW(hdr.hwndFrom, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        // The record index comes from the row's lParam, because sorting separates row numbers from
        // positions in m_records. EditRecord checks the range and the kind again.
        EditRecord(kind, int(item.lParam));
        return true;
    }
    case LVN_ITEMCHANGED:
        UpdateButtons();
        return true;
    case NM_RCLICK:
        // A right click in the labour or expense list counts as handled but opens no menu, since
        // only materials and machines can be made main.
        if (kind == RLK_MATERIAL || kind == RLK_MACHINE)
            ShowMainMenu(kind);
        return true;
    case LVN_GETINFOTIPA:
        // The list reads the tip from the buffer named in this structure, so the const of the
        // general header has to be cast away for writing.
        FillTip(const_cast<NMLVGETINFOTIPA&>(reinterpret_cast<const NMLVGETINFOTIPA&>(hdr)));
        return true;
    default:
        return false;
    }
}

// The function is noexcept, so an exception leaving it would end the process. The catch-all turns
// one into a handled message with result 0.
bool CJobLineResLineLinkPropPage::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam,
                                                       LRESULT& result) noexcept
{
    try {
        switch (msg) {
        case WM_INITDIALOG:
            // Stays set while the controls are filled; the handler below resets it too, so a
            // failed start does not leave the page in the filling state.
            m_filling = true;
            OnInitDialog();
            m_initialised = true;
            m_filling = false;
            // TRUE leaves setting the first keyboard focus to the dialog manager.
            result = TRUE;
            return true;
        case WM_STYLECHANGING:
            return kv::win::KeepControlParentStyle(wParam, lParam, result);
        case WM_NOTIFY:
            // lParam is the address of the notification header and is tested before it is
            // dereferenced.
            if (lParam && OnNotify(*reinterpret_cast<const NMHDR*>(lParam), result))
                return true;
            return kv::win::ReflectNotifications(msg, wParam, lParam, result);
        case WM_COMMAND:
            if (OnCommand(LOWORD(wParam))) {
                result = 0;
                return true;
            }
            return kv::win::ReflectNotifications(msg, wParam, lParam, result);
        default:
            return kv::win::ReflectNotifications(msg, wParam, lParam, result);
        }
    } catch (...) {
        m_filling = false;
        m_initialised = true;
        result = 0;
        return true;
    }
}

}  // namespace osgard::pages
