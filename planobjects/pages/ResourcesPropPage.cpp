// The project resources page.
#include "ResourcesPropPage.h"

#include "ListColumns.h"
#include "common/Guarded.h"
#include "PageStrings.h"
#include "PlanContext.h"
#include "model/ProjectFigures.h"

#include "common/NumberText.h"
#include "idl/ResourceData.h"
#include "recalc/CellAccess.h"
#include "recalc/ResourceJobs.h"

#include <kvcom/text.h>
#include <kvwin/commctrl.h>

namespace osgard::pages {

namespace {

// Shows one resource line on a property page: it fills the controls from the line's cells, lists
// the jobs that use the resource, and writes the editable fields back on Apply. WM_INITDIALOG runs
// FillControls, which finds the line and the project's data sets, fills the fields and then calls
// FillJobs for the list. The flag m_filled links the two ends: ApplyChanges does nothing until
// FillControls has set it, so an initialisation that stopped early cannot overwrite the cells with
// blank controls.
constexpr DWORD kLabel = WS_CHILD | WS_VISIBLE;
constexpr DWORD kEdit = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
// A read-only edit, unlike a static label, lets the user select and copy a calculated figure while
// refusing typing.
constexpr DWORD kShown = kEdit | ES_READONLY;
constexpr WORD kNoId = WORD(-1);
using P = CResourcesPropPage;

// In both columns the value starts 73 units after its label. Values are 70 wide, so the left one
// ends at 80 + 70 = 150, ten units before the right label, and the right one at 233 + 70 = 303.
constexpr short kLeftLabel = 7, kLeftValue = 80, kRightLabel = 160, kRightValue = 233;

const KvDialogItem kResourcesPropPageItems[] = {
    {u"STATIC", u"Наименование:", kNoId, kLabel, 0, kLeftLabel, 8, 70, 8},
    {u"EDIT", u"", P::IDC_NAME, kEdit | ES_MULTILINE | ES_AUTOVSCROLL, 0, kLeftValue, 6, 223, 20},
    {u"STATIC", u"Шифр:", kNoId, kLabel, 0, kLeftLabel, 32, 70, 8},
    {u"EDIT", u"", P::IDC_CODE, kEdit, 0, kLeftValue, 30, 70, 12},
    {u"STATIC", u"Ед. изм.:", kNoId, kLabel, 0, kRightLabel, 32, 70, 8},
    {u"EDIT", u"", P::IDC_UNIT, kEdit, 0, kRightValue, 30, 70, 12},
    {u"STATIC", u"Цена:", kNoId, kLabel, 0, kLeftLabel, 48, 70, 8},
    {u"EDIT", u"", P::IDC_PRICE, kEdit, 0, kLeftValue, 46, 70, 12},
    {u"STATIC", u"Доступно:", kNoId, kLabel, 0, kRightLabel, 48, 70, 8},
    {u"EDIT", u"", P::IDC_AVAILABLE, kEdit, 0, kRightValue, 46, 70, 12},
    {u"STATIC", u"Количество всего:", kNoId, kLabel, 0, kLeftLabel, 64, 70, 8},
    {u"EDIT", u"", P::IDC_TOTAL_QUANTITY, kShown, 0, kLeftValue, 62, 70, 12},
    {u"STATIC", u"Стоимость всего:", kNoId, kLabel, 0, kRightLabel, 64, 70, 8},
    {u"EDIT", u"", P::IDC_TOTAL_COST, kShown, 0, kRightValue, 62, 70, 12},
    {u"STATIC", u"Фактически:", kNoId, kLabel, 0, kLeftLabel, 80, 70, 8},
    {u"EDIT", u"", P::IDC_ACTUAL_QUANTITY, kShown, 0, kLeftValue, 78, 70, 12},
    {u"STATIC", u"Фактически:", kNoId, kLabel, 0, kRightLabel, 80, 70, 8},
    {u"EDIT", u"", P::IDC_ACTUAL_COST, kShown, 0, kRightValue, 78, 70, 12},
    {u"STATIC", u"Осталось:", kNoId, kLabel, 0, kLeftLabel, 96, 70, 8},
    {u"EDIT", u"", P::IDC_REMAINED_QUANTITY, kShown, 0, kLeftValue, 94, 70, 12},
    {u"STATIC", u"Осталось:", kNoId, kLabel, 0, kRightLabel, 96, 70, 8},
    {u"EDIT", u"", P::IDC_REMAINED_COST, kShown, 0, kRightValue, 94, 70, 12},
    {u"STATIC", u"Увеличение:", kNoId, kLabel, 0, kLeftLabel, 112, 70, 8},
    {u"EDIT", u"", P::IDC_INCREASE, kShown, 0, kLeftValue, 110, 70, 12},
    {u"STATIC", u"Начало:", kNoId, kLabel, 0, kLeftLabel, 128, 70, 8},
    {u"EDIT", u"", P::IDC_START, kShown, 0, kLeftValue, 126, 70, 12},
    {u"STATIC", u"Окончание:", kNoId, kLabel, 0, kRightLabel, 128, 70, 8},
    {u"EDIT", u"", P::IDC_FINISH, kShown, 0, kRightValue, 126, 70, 12},
    {u"SysListView32", u"", P::IDC_JOBS,
     WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS |
         LVS_NOSORTHEADER,
     0, 7, 144, 296, 96},
};

// The height follows from the last item: the job list ends at 144 + 96 = 240, and a margin of 7
// gives 247. Items added below it need a new height here, while the item count adjusts by itself.
const KvDialogTemplate kDialog{WS_CHILD | DS_SETFONT, 0, 0, 0, 310, 247, nullptr, nullptr, 8, u"MS Shell Dlg",
                               kResourcesPropPageItems, int(std::size(kResourcesPropPageItems))};

// DisableEditing and the EN_CHANGE test share this list, and ApplyChanges writes the same five
// fields. A new editable field must be added both here and there, or its changes go unnoticed or
// unsaved.
constexpr int kEditable[] = {P::IDC_NAME, P::IDC_CODE, P::IDC_UNIT, P::IDC_PRICE, P::IDC_AVAILABLE};

// The read result is ignored, so value starts at 0 to give a defined number even if the call
// writes nothing.
std::u16string NumberOf(ILine* line, const char16_t* cell)
{
    double value = 0;
    GetCellDouble(line, cell, &value);
    return common::DoubleToText(value, 6);
}

// A date that cannot be read becomes empty text instead of a formatted zero SYSTEMTIME.
std::u16string DateOf(ILine* line, const char16_t* cell)
{
    SYSTEMTIME date{};
    if (FAILED(GetCellDate(line, cell, &date)))
        return {};
    return ShortDateText(date);
}

std::u16string TextOf(ILine* line, const char16_t* cell)
{
    std::u16string text;
    GetCellText(line, cell, text);
    return text;
}

// Null data and objects without IGuidData both give false, so FillJobs can pass on what it got
// without testing the pointer.
bool GuidOfData(IUnknown* data, GUID& id) noexcept
{
    kv::ComPtr<IGuidData> guid;
    return data && data->QueryInterface(IGuidData::iid, guid.PutVoid()) == S_OK && guid &&
           SUCCEEDED(guid->GetGUID(&id));
}

}  // namespace

const KvDialogTemplate& CResourcesPropPage::DialogTemplate() noexcept { return kDialog; }

const char16_t* CResourcesPropPage::Title() noexcept { return PageString(175); }

void CResourcesPropPage::SetText(int id, const std::u16string& text) noexcept
{
    SetWindowTextW(GetDlgItem(id), text.c_str());
}

void CResourcesPropPage::DisableEditing() noexcept
{
    for (int id : kEditable)
        EnableWindow(GetDlgItem(id), FALSE);
}

void CResourcesPropPage::SetUpList() noexcept
{
    HWND list = GetDlgItem(IDC_JOBS);
    RECT client{};
    GetClientRect(list, &client);
    // The unit is a sixth of the client width, but the factors add up to 6.9. A client width of
    // 600 gives t = 100 and columns of 110, 200, 80, 80, 100 and 120, together 690, so the list
    // scrolls sideways.
    const double t = (client.right - client.left) / 6.0;
    struct {
        const char16_t* title;
        double width;
        int format;
    } const columns[] = {
        {u"Шифр", t * 1.1, LVCFMT_CENTER},      {u"Наименование", t * 2, LVCFMT_LEFT},
        {u"Количество", t * 0.8, LVCFMT_LEFT},  {u"Стоимость", t * 0.8, LVCFMT_CENTER},
        {u"Начало", t, LVCFMT_CENTER},          {u"Окончание", t * 1.2, LVCFMT_CENTER},
    };
    for (int c = 0; c < 6; ++c)
        InsertListColumn(list, c, columns[c].title, columns[c].format, int(columns[c].width));
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_INFOTIP | LVS_EX_FULLROWSELECT,
                 LVS_EX_INFOTIP | LVS_EX_FULLROWSELECT);
}

bool CResourcesPropPage::FillControls()
{
    // WS_EX_CONTROLPARENT lets keyboard navigation such as Tab go into the controls of this child
    // dialog.
    SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
    SetUpList();
    m_line = nullptr;
    // The page works on exactly one object. With none or several, m_line stays null, the fields
    // are disabled and the method ends before m_filled is set.
    if (m_objects.size() == 1 && m_objects.front())
        m_objects.front()->QueryInterface(ILine::iid, m_line.PutVoid());
    if (!m_line) {
        DisableEditing();
        return false;
    }
    kv::ComPtr<IMaster> master = MasterOf(m_line.Get());
    kv::ComPtr<IUnknown> formHost;
    if (master)
        master->GetHost(formHost.GetAddressOf());
    m_form = formHost.As<IForm>();
    kv::ComPtr<IQMDocument> document = DocumentOfMaster(master.Get());
    m_jobsRoot = MasterDataSet(master.Get(), u"РаботыРесурсы");
    m_materialsRoot = MasterDataSet(master.Get(), u"Материалы");
    m_machinesRoot = MasterDataSet(master.Get(), u"Машины");
    // This condition also does work: the LineTypeId calls fill the type ids, from left to right,
    // and stop at the first failure. A single missing type, data set or form host leaves the page
    // empty and disabled.
    if (!m_form || !LineTypeId(document.Get(), u"Работа", m_jobType) ||
        !LineTypeId(document.Get(), u"Материал", m_materialType) ||
        !LineTypeId(document.Get(), u"Машина", m_machineType) ||
        !LineTypeId(document.Get(), u"Затраты", m_labourType) || !m_jobsRoot || !m_materialsRoot ||
        !m_machinesRoot) {
        DisableEditing();
        return false;
    }
    ILine* line = m_line.Get();
    SetText(IDC_NAME, TextOf(line, u"Name"));
    SetText(IDC_CODE, TextOf(line, u"Code"));
    SetText(IDC_UNIT, TextOf(line, u"Unit"));
    SetText(IDC_PRICE, NumberOf(line, u"Price"));
    SetText(IDC_TOTAL_QUANTITY, NumberOf(line, u"TotalQuantity"));
    SetText(IDC_ACTUAL_QUANTITY, NumberOf(line, u"ActualQuantity"));
    SetText(IDC_REMAINED_QUANTITY, NumberOf(line, u"RemainedQuantity"));
    SetText(IDC_AVAILABLE, NumberOf(line, u"AvailableQuantity"));
    SetText(IDC_INCREASE, NumberOf(line, u"IncreaseQuantityAvailability"));
    SetText(IDC_TOTAL_COST, NumberOf(line, u"TotalCost"));
    SetText(IDC_ACTUAL_COST, NumberOf(line, u"ActualCost"));
    SetText(IDC_REMAINED_COST, NumberOf(line, u"remainedCost"));
    SetText(IDC_START, DateOf(line, u"StartDate"));
    SetText(IDC_FINISH, DateOf(line, u"FinishDate"));
    // Set before FillJobs because the fields already mirror the line by now; a job list that ends
    // early does not keep Apply from saving them.
    m_filled = true;
    FillJobs();
    return true;
}

void CResourcesPropPage::AddJobRow(const std::u16string (&texts)[6])
{
    HWND list = GetDlgItem(IDC_JOBS);
    // pszText is not const, hence the local copy of the text. The list view stores its own copy,
    // so this one need not outlive the call.
    std::u16string first = texts[0];
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    item.pszText = first.data();
    const int row = int(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    if (row < 0)
        return;
    for (int c = 1; c < 6; ++c) {
        std::u16string text = texts[c];
        LVITEMW sub{};
        sub.iSubItem = c;
        sub.pszText = text.data();
        SendMessageW(list, LVM_SETITEMTEXTW, WPARAM(row), reinterpret_cast<LPARAM>(&sub));
    }
}

// Each pair holds the id of a job and the id of the sub-line through which that job uses the
// resource, so the job is looked up first and the sub-line inside it. m_line and m_jobsRoot must
// be set before the call, as neither is tested here.
void CResourcesPropPage::FillJobs()
{
    kv::ComPtr<IJobLinkPairs> pairs;
    int count = 0;
    if (!GetResourceJobsGuid(m_line.Get(), pairs.GetAddressOf()) || FAILED(pairs->GetCount(&count)))
        return;
    for (int i = 0; i < count; ++i) {
        kv::ComPtr<IUnknown> jobData, subData;
        GUID jobId{}, subId{};
        // A pair whose ids cannot be read is skipped and the loop goes on, unlike a missing line
        // below.
        if (FAILED(pairs->GetPair(i, jobData.GetAddressOf(), subData.GetAddressOf())) ||
            !GuidOfData(jobData.Get(), jobId) || !GuidOfData(subData.Get(), subId))
            continue;
        kv::ComPtr<ILine> job, sub;
        // A link to a job or sub-line that is gone ends the list.
        if (FAILED(m_jobsRoot->GetSubLine(jobId, job.GetAddressOf())) || !job ||
            FAILED(job->GetSubLine(subId, sub.GetAddressOf())) || !sub)
            return;
        double volume = 0, rate = 0, price = 0;
        GetCellDouble(job.Get(), u"Volume", &volume);
        GetCellDouble(sub.Get(), u"Rate", &rate);
        GetCellDouble(sub.Get(), u"Price", &price);
        // Rate is the quantity per unit of job volume: volume 20, rate 1.5 and price 100 show a
        // quantity of 30 and a cost of 3000. Price and dates come from the sub-line, so they
        // belong to this one use and not to the resource as a whole.
        const std::u16string texts[6] = {
            TextOf(job.Get(), u"Code"),
            TextOf(job.Get(), u"Name"),
            common::DoubleToText(volume * rate, 6),
            common::DoubleToText(price * rate * volume, 6),
            DateOf(sub.Get(), u"StartDate"),
            DateOf(sub.Get(), u"FinishDate"),
        };
        AddJobRow(texts);
    }
}

HRESULT CResourcesPropPage::ApplyChanges() noexcept
{
    // Fields that were never filled from the line must not overwrite it.
    if (!m_filled || !m_line || !m_hWnd)
        return S_OK;
    return common::Guarded([&]() -> HRESULT {
        ILine* line = m_line.Get();
        const std::u16string name = ControlText(IDC_NAME);
        PutCellText(line, u"Name", name);
        const std::u16string code = ControlText(IDC_CODE);
        // An empty code or unit leaves the cell as it was, so clearing the field does not clear
        // the value. The name is written even when empty.
        if (!code.empty())
            PutCellText(line, u"Code", code);
        const std::u16string unit = ControlText(IDC_UNIT);
        if (!unit.empty())
            PutCellText(line, u"Unit", unit);
        PutCellDouble(line, u"Price", common::LocaleTextToDouble(ControlText(IDC_PRICE), 0.0));
        PutCellDouble(line, u"AvailableQuantity",
                      common::LocaleTextToDouble(ControlText(IDC_AVAILABLE), 0.0));
        return S_OK;
    });
}

bool CResourcesPropPage::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam,
                                              LRESULT& result) noexcept
{
    switch (msg) {
    case WM_INITDIALOG:
        Initialise([&] { FillControls(); });
        result = TRUE;
        return true;
    case WM_STYLECHANGING:
        return kv::win::KeepControlParentStyle(wParam, lParam, result);
    case WM_COMMAND:
        // Single-line edits also send EN_CHANGE when the program sets their text, so the id is
        // checked: the calculated fields must not count as user changes and go on to
        // ReflectNotifications.
        if (HIWORD(wParam) == EN_CHANGE) {
            const int id = LOWORD(wParam);
            for (int editable : kEditable)
                if (id == editable) {
                    Pulse();
                    result = 0;
                    return true;
                }
        }
        return kv::win::ReflectNotifications(msg, wParam, lParam, result);
    default:
        return kv::win::ReflectNotifications(msg, wParam, lParam, result);
    }
}

}  // namespace osgard::pages
