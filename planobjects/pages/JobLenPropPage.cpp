// The job duration page.
#include "JobLenPropPage.h"

#include "PageStrings.h"

#include "common/NumberText.h"
#include "idl/Host.h"
#include "idl/OuterJob.h"

#include <kvcom/text.h>
#include <kvwin/commctrl.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace osgard::pages {

namespace {

// Builds the duration page and moves job data into it. WM_INITDIALOG leads to FillControls, which
// resets the members, swaps the date placeholders for pickers, collects the chosen jobs in m_jobs,
// merges their settings into m_values and then fills the lists, field states, dates and cost.
// Later, OnCommand and the date notifications record the user's choices, refresh the controls that
// depend on them and call Pulse. The order in FillControls matters: the pickers must exist before
// dates are set, and m_values and the single, group and external flags must be settled before the
// field states are decided.
constexpr DWORD kLabel = WS_CHILD | WS_VISIBLE;
constexpr DWORD kEdit = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
constexpr DWORD kList = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
constexpr DWORD kRadio = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON;
constexpr DWORD kButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
constexpr WORD kNoId = WORD(-1);
using P = CJobLineJobLenPropPage;

// The start, finish and constraint dates are plain STATIC items here; they only reserve place, id
// and tab position until ReplaceDatePlaceholders puts pickers there. WS_GROUP on the first radio
// button and on the crews field bounds the radio group. The outer-job controls start disabled, and
// FillControls enables them for an external job.
const KvDialogItem kJobLenPropPageItems[] = {
    {u"STATIC", u"Наименование:", kNoId, kLabel, 0, 7, 8, 58, 8},
    {u"EDIT", u"", P::IDC_NAME, kEdit | ES_MULTILINE | ES_AUTOVSCROLL, 0, 68, 6, 235, 20},
    {u"STATIC", u"Шифр:", kNoId, kLabel, 0, 7, 32, 58, 8},
    {u"EDIT", u"", P::IDC_CODE, kEdit, 0, 68, 30, 80, 12},
    {u"STATIC", u"Номер:", kNoId, kLabel, 0, 158, 32, 45, 8},
    {u"STATIC", u"", P::IDC_NUMBER, kLabel, 0, 205, 32, 98, 8},
    {u"STATIC", u"Объем:", kNoId, kLabel, 0, 7, 48, 58, 8},
    {u"EDIT", u"", P::IDC_VOLUME, kEdit, 0, 68, 46, 80, 12},
    {u"STATIC", u"Ед. изм.:", kNoId, kLabel, 0, 158, 48, 45, 8},
    {u"EDIT", u"", P::IDC_UNIT, kEdit, 0, 205, 46, 50, 12},
    {u"STATIC", u"Выработка:", kNoId, kLabel, 0, 7, 64, 58, 8},
    {u"EDIT", u"", P::IDC_PRODUCTION, kEdit, 0, 68, 62, 80, 12},
    {u"STATIC", u"Стоимость:", kNoId, kLabel, 0, 158, 64, 45, 8},
    {u"STATIC", u"", P::IDC_COST, kLabel, 0, 205, 64, 98, 8},
    {u"STATIC", u"Начало:", kNoId, kLabel, 0, 7, 80, 58, 8},
    {u"STATIC", u"", P::IDC_START, kLabel, 0, 68, 78, 80, 12},
    {u"STATIC", u"Окончание:", kNoId, kLabel, 0, 158, 80, 45, 8},
    {u"STATIC", u"", P::IDC_FINISH, kLabel, 0, 205, 78, 98, 12},
    {u"STATIC", u"Длительность:", kNoId, kLabel, 0, 7, 96, 58, 8},
    {u"EDIT", u"", P::IDC_DURATION, kEdit, 0, 68, 94, 50, 12},
    {u"STATIC", u"дн", kNoId, kLabel, 0, 121, 96, 20, 8},
    {u"BUTTON", u"Веха", P::IDC_MILESTONE, kButton | BS_AUTOCHECKBOX, 0, 158, 94, 60, 12},
    {u"STATIC", u"Ограничение:", kNoId, kLabel, 0, 7, 112, 58, 8},
    {u"COMBOBOX", u"", P::IDC_CONSTRAINT, kList, 0, 68, 110, 120, 120},
    {u"STATIC", u"Дата:", kNoId, kLabel, 0, 195, 112, 20, 8},
    {u"STATIC", u"", P::IDC_CONSTRAINT_DATE, kLabel, 0, 218, 110, 85, 12},
    {u"STATIC", u"Свободный резерв:", kNoId, kLabel, 0, 7, 128, 70, 8},
    {u"STATIC", u"", P::IDC_SLACK, kLabel, 0, 80, 128, 70, 8},
    {u"STATIC", u"Общий резерв:", kNoId, kLabel, 0, 158, 128, 55, 8},
    {u"STATIC", u"", P::IDC_TOTAL_SLACK, kLabel, 0, 218, 128, 85, 8},
    {u"BUTTON", u"Расчет длительности", kNoId, kLabel | BS_GROUPBOX, 0, 7, 142, 145, 54},
    {u"BUTTON", u"По физическому объему", P::IDC_BY_VOLUME, kRadio | WS_GROUP, 0, 13, 153, 135, 10},
    {u"BUTTON", u"По трудозатратам", P::IDC_BY_LABOUR, kRadio, 0, 13, 166, 135, 10},
    {u"BUTTON", u"Ввод длительности вручную", P::IDC_MANUAL, kRadio, 0, 13, 179, 135, 10},
    {u"BUTTON", u"Ресурсы в смену", kNoId, kLabel | BS_GROUPBOX, 0, 158, 142, 145, 54},
    {u"STATIC", u"Людей (бригад):", kNoId, kLabel, 0, 164, 156, 80, 8},
    {u"EDIT", u"", P::IDC_CREWS, kEdit | WS_GROUP, 0, 250, 154, 45, 12},
    {u"STATIC", u"Машин:", kNoId, kLabel, 0, 164, 174, 80, 8},
    {u"EDIT", u"", P::IDC_MACHINES, kEdit, 0, 250, 172, 45, 12},
    {u"BUTTON", u"Освоенный объем", kNoId, kLabel | BS_GROUPBOX, 0, 7, 200, 296, 46},
    {u"COMBOBOX", u"", P::IDC_EV_METHOD, kList, 0, 13, 211, 120, 80},
    {u"STATIC", u"Объем:", kNoId, kLabel, 0, 13, 230, 28, 8},
    {u"EDIT", u"", P::IDC_PERFORMED_VOLUME, kEdit, 0, 42, 228, 55, 12},
    {u"STATIC", u"Процент:", kNoId, kLabel, 0, 103, 230, 34, 8},
    {u"EDIT", u"", P::IDC_PERCENT, kEdit, 0, 138, 228, 35, 12},
    {u"STATIC", u"Стоимость:", kNoId, kLabel, 0, 180, 230, 42, 8},
    {u"EDIT", u"", P::IDC_PERFORMED_COST, kEdit, 0, 223, 228, 74, 12},
    {u"STATIC", u"Внешняя задача:", kNoId, kLabel, 0, 7, 254, 60, 8},
    {u"EDIT", u"", P::IDC_OUTER_PATH, kEdit | WS_DISABLED, 0, 68, 252, 190, 12},
    {u"BUTTON", u"...", P::IDC_OUTER_CHOOSE, kButton | WS_DISABLED, 0, 262, 252, 16, 12},
    {u"BUTTON", u"Обновить задачу", P::IDC_OUTER_UPDATE, kButton | WS_DISABLED, 0, 223, 268, 80, 14},
};

const KvDialogTemplate kDialog{WS_CHILD | DS_SETFONT, 0, 0, 0, 310, 288, nullptr, nullptr, 8, u"MS Shell Dlg",
                               kJobLenPropPageItems, int(std::size(kJobLenPropPageItems))};

// The extended picker class is preferred; the second name is the common control that serves when
// the first is not registered.
constexpr const char16_t kPickerEx[] = u"DateTimePickerExWndClass";
constexpr const char16_t kPicker[] = u"SysDateTimePick32";
constexpr const char16_t kStartCell[] = u"StartDate";
constexpr const char16_t kFinishCell[] = u"FinishDate";
constexpr int kMaxText = 1024;

// The job line library registers its date picker when its idle-time page
// object is first made; the page asks for one once per process.
void EnsureJobLinePicker() noexcept
{
    // A function-local static runs its initialiser once, even with several threads. The result is
    // kept only to hold that state: a failure is not retried, and ReplaceDatePlaceholders then
    // settles for the standard picker.
    static const bool made = [] {
        kv::ComPtr<IUnknown> page;
        return SUCCEEDED(CoCreateInstance(CLSID_QMIdleTimePropPage, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                          page.PutVoid()));
    }();
    (void)made;
}

std::u16string NumberText(int value)
{
    // The longest int text, -2147483648, takes 11 characters and a terminator, so 16 is enough.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return kv::FromUtf8(text);
}

// The display format of a date cell of `line`; false when the cell or its
// date interfaces are missing.
bool CellDateFormat(ILine* line, const char16_t* name, std::u16string& format) noexcept
{
    kv::ComPtr<ICell> cell;
    kv::ComPtr<_IData> data;
    if (!line || FAILED(line->GetCellByName(kv::Bstr(name), cell.GetAddressOf())) || !cell ||
        FAILED(cell->GetData(data.GetAddressOf())) || !data)
        return false;
    // The date interface is asked for only to confirm that the cell holds a date; the format comes
    // from the other one. `format` is written on success only.
    kv::ComPtr<IDateTimeData> date = data.As<IDateTimeData>();
    kv::ComPtr<IDateTimeFormat> dateFormat = data.As<IDateTimeFormat>();
    if (!date || !dateFormat)
        return false;
    kv::Bstr text;
    if (FAILED(dateFormat->GetFormat(&text)))
        return false;
    format = text.Str();
    return true;
}

}  // namespace

// The picker class has to be registered before the window exists, because ReplaceDatePlaceholders
// looks it up during WM_INITDIALOG.
CJobLineJobLenPropPage::CJobLineJobLenPropPage() noexcept { EnsureJobLinePicker(); }

const KvDialogTemplate& CJobLineJobLenPropPage::DialogTemplate() noexcept { return kDialog; }

const char16_t* CJobLineJobLenPropPage::Title() noexcept { return PageString(103); }

std::u16string CJobLineJobLenPropPage::Text(int id) const
{
    // The zeroed buffer makes a missing control read as empty text. One place goes to the
    // terminator, so at most 1023 characters are returned.
    char16_t text[kMaxText] = {};
    GetWindowTextW(GetDlgItem(id), text, kMaxText);
    return text;
}

void CJobLineJobLenPropPage::SetText(int id, std::u16string_view text) noexcept
{
    try {
        // The copy supplies the terminating null that a string_view need not have. If it cannot be
        // allocated, the control keeps its old text.
        SetWindowTextW(GetDlgItem(id), std::u16string(text).c_str());
    } catch (...) {
    }
}

void CJobLineJobLenPropPage::Enable(int id, bool enabled) noexcept { EnableWindow(GetDlgItem(id), enabled); }

void CJobLineJobLenPropPage::SetReadOnly(int id, bool readOnly) noexcept
{
    SendMessageW(GetDlgItem(id), EM_SETREADONLY, readOnly, 0);
}

SYSTEMTIME CJobLineJobLenPropPage::PickerDate(int id) const noexcept
{
    // Zeroed first, so that a control which gives no date yields an all-zero one.
    SYSTEMTIME date{};
    SendMessageW(GetDlgItem(id), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&date));
    return date;
}

// A job is a group when it has sub-lines of its own line type. If the line, its type or the count
// cannot be had, it is treated as a leaf. `job` must not be null.
bool CJobLineJobLenPropPage::IsGroup(IPlanJobLine* job) const noexcept
{
    kv::ComPtr<ILine> line;
    job->QueryInterface(ILine::iid, line.PutVoid());
    GUID type{};
    int count = 0;
    if (!line || FAILED(line->GetType(&type)) || FAILED(line->GetSubLineCount(type, &count, TRUE)))
        return false;
    return count > 0;
}

// A snapshot of the members for the decision functions, so it is meaningful only after CollectJobs
// has run and FillControls has set the flags.
PageContext CJobLineJobLenPropPage::Context() const noexcept
{
    return PageContext{m_objects.size(), !m_jobs.empty(), m_single, m_group, m_external};
}

void CJobLineJobLenPropPage::ReplaceDatePlaceholders() noexcept
{
    WNDCLASSEXW known{};
    known.cbSize = sizeof known;
    // The class is looked up under this module's instance and then with a null instance; if both
    // fail, the standard picker is taken.
    const char16_t* className =
        GetClassInfoExW(Instance(), kPickerEx, &known) || GetClassInfoExW(nullptr, kPickerEx, &known) ? kPickerEx
                                                                                                     : kPicker;
    for (int id : {int(IDC_START), int(IDC_FINISH), int(IDC_CONSTRAINT_DATE)}) {
        HWND placeholder = GetDlgItem(id);
        if (!placeholder)
            continue;
        RECT place{};
        GetWindowRect(placeholder, &place);
        // GetWindowRect gives screen coordinates, while a child window is placed in its parent's
        // client area; the rectangle is mapped as its two corner points.
        MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&place), 2);
        // Sibling order is tab order. The predecessor has to be read while the placeholder still
        // exists, so that the picker can be put in the same position; with no predecessor it goes
        // first.
        HWND before = GetWindow(placeholder, GW_HWNDPREV);
        ::DestroyWindow(placeholder);
        // The picker takes over the placeholder's id, so GetDlgItem and the date notifications
        // work with the same constants.
        HWND picker = CreateWindowExW(0, className, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, place.left, place.top,
                                      place.right - place.left, place.bottom - place.top, m_hWnd,
                                      reinterpret_cast<HMENU>(INT_PTR(id)), Instance(), nullptr);
        if (picker)
            SetWindowPos(picker, before ? before : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

// Lists in m_jobs the chosen jobs that have no chosen ancestor, and merges the settings of all
// leaves met, listed or not, into m_values. If a group and its child are both chosen, m_jobs holds
// the group alone, while the child's settings still count. The walk over the objects ends at the
// first one that is not a job.
void CJobLineJobLenPropPage::CollectJobs() noexcept
{
    // Outer jobs first, so that a job whose ancestor was chosen finds it listed.
    std::vector<std::pair<int, IUnknown*>> sorted;
    for (const auto& object : m_objects) {
        kv::ComPtr<ILine> line;
        // An object without ILine keeps this level and sorts behind the lines whose level is
        // known.
        int level = INT32_MAX;
        if (object && SUCCEEDED(object->QueryInterface(ILine::iid, line.PutVoid())) && line)
            line->GetLevel(&level);
        sorted.emplace_back(level, object.Get());
    }
    // Only the level is compared, and the sort is stable, so jobs of equal level keep their order
    // in m_objects. That order settles which job m_jobs.front() is.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<JobFacts> leaves;
    for (const auto& [level, object] : sorted) {
        kv::ComPtr<IPlanJobLine> job;
        if (!object || FAILED(object->QueryInterface(IPlanJobLine::iid, job.PutVoid())) || !job)
            break;
        bool listed = false;
        // Climbs from the job itself through its hosts until one is found in m_jobs. Starting at
        // the job also keeps an object that was passed twice from being listed twice.
        for (kv::ComPtr<IPlanJobLine> walk = job; walk && !listed;) {
            for (const auto& known : m_jobs)
                listed = listed || kv::SameObject(known.Get(), walk.Get());
            kv::ComPtr<ILine> line = walk.As<ILine>();
            kv::ComPtr<IUnknown> host;
            // Cleared before the host is asked for, so the climb ends when there is no host or the
            // host is not a job.
            walk = nullptr;
            if (line && SUCCEEDED(line->GetHost(host.GetAddressOf())) && host)
                walk = host.As<IPlanJobLine>();
        }
        if (!listed)
            m_jobs.push_back(job);
        if (IsGroup(job.Get()))
            continue;
        JobFacts facts;
        JobSide side = JS_FIXED;
        job->GetDurationCalcType(&facts.durationMethod);
        job->GetBrigadesQuantity(&facts.crews);
        job->GetMachinesQuantity(&facts.machines);
        job->GetSide(&side);
        facts.side = int(side);
        job->GetVolumeCalcType(&facts.earnedValueMethod);
        job->GetCompletionPer(&facts.percent);
        leaves.push_back(facts);
    }
    // m_external takes part in the merge, so FillControls has to set it before calling this
    // method.
    m_values = CombineJobs(leaves, m_external);
}

// Each value is fetched on its own, and a getter that fails leaves its control unchanged without
// stopping the others.
void CJobLineJobLenPropPage::ShowSingleJob(IPlanJobLine* job) noexcept
{
    kv::Bstr text;
    if (SUCCEEDED(job->GetName(&text)))
        SetText(IDC_NAME, text.View());
    if (SUCCEEDED(job->GetCode(&text)))
        SetText(IDC_CODE, text.View());
    if (SUCCEEDED(job->GetNumber(&text)))
        SetText(IDC_NUMBER, text.View());
    if (SUCCEEDED(job->GetUnit(&text)))
        SetText(IDC_UNIT, text.View());
    double value = 0;
    if (SUCCEEDED(job->GetVolume(&value)))
        SetText(IDC_VOLUME, common::DoubleToText(value, 6));
    if (SUCCEEDED(job->GetPerformedVolume(&value)))
        SetText(IDC_PERFORMED_VOLUME, common::DoubleToText(value, 6));
    // Shown as a whole number, with the fraction cut off: 45.9 appears as 45.
    if (SUCCEEDED(job->GetCompletionPer(&value)))
        SetText(IDC_PERCENT, NumberText(int(value)));
    if (SUCCEEDED(job->GetPerformedCost(&value)))
        SetText(IDC_PERFORMED_COST, common::DoubleToText(value, 2));
    if (SUCCEEDED(job->GetProduction(&value)))
        SetText(IDC_PRODUCTION, common::DoubleToText(value, 2));
    if (SUCCEEDED(job->GetDuration(&text)))
        SetText(IDC_DURATION, ShownDuration(text.Str()));
}

// Stores the start cell's format in m_dateFormat. RefreshConstraintPicker uses it for the
// constraint date, so this has to run before FillLists.
bool CJobLineJobLenPropPage::ReadStartCellFormat(IPlanJobLine* job) noexcept
{
    kv::ComPtr<ILine> line;
    job->QueryInterface(ILine::iid, line.PutVoid());
    return CellDateFormat(line.Get(), kStartCell, m_dateFormat);
}

void CJobLineJobLenPropPage::FillLists() noexcept
{
    const int method = m_values.durationMethod;
    for (int id : {int(IDC_BY_VOLUME), int(IDC_BY_LABOUR), int(IDC_MANUAL)})
        Enable(id, method != kNoLeaf);
    // Works on the id range from IDC_BY_VOLUME to IDC_MANUAL, which must hold these three buttons
    // only. The id 0 matches none of them, so a method that is mixed or missing leaves all three
    // unchecked.
    CheckRadioButton(m_hWnd, IDC_BY_VOLUME, IDC_MANUAL,
                     method == int(DurationMethod::Volume)   ? IDC_BY_VOLUME
                     : method == int(DurationMethod::Labour) ? IDC_BY_LABOUR
                     : method == int(DurationMethod::Manual) ? IDC_MANUAL
                                                             : 0);
    // Each entry carries its value as item data, because its position in the list need not equal
    // the value; OnCommand reads the data back. If no item matches `selected`, the list shows no
    // choice.
    auto fill = [this](int id, const std::vector<ListItem>& items, int selected) {
        HWND list = GetDlgItem(id);
        SendMessageW(list, CB_RESETCONTENT, 0, 0);
        for (const ListItem& item : items) {
            LRESULT at = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(PageString(item.stringId)));
            SendMessageW(list, CB_SETITEMDATA, WPARAM(at), LPARAM(item.data));
            if (item.data == selected)
                SendMessageW(list, CB_SETCURSEL, WPARAM(at), 0);
        }
    };
    try {
        fill(IDC_EV_METHOD, EarnedValueItems(m_values.earnedValueMethod), m_values.earnedValueMethod);
        // Without a leaf job there is no constraint to choose, so the list is disabled and stays
        // unfilled.
        if (m_values.side == kNoLeaf)
            Enable(IDC_CONSTRAINT, false);
        else
            fill(IDC_CONSTRAINT, ConstraintItems(m_values.side), m_values.side);
    } catch (...) {
    }
    RefreshConstraintPicker();
}

// Enables the constraint picker for the present side and loads the first job's date into it.
// ConstraintPickerEnabled has to refuse a context without jobs, since m_jobs.front() is used right
// after it.
void CJobLineJobLenPropPage::RefreshConstraintPicker() noexcept
{
    const bool enabled = ConstraintPickerEnabled(Context(), m_values.side);
    Enable(IDC_CONSTRAINT_DATE, enabled);
    if (!enabled)
        return;
    SYSTEMTIME date{};
    m_jobs.front()->GetConstraintDate(&date);
    // Year 0 means the job gave no date. Today is then offered in the picker, but the job itself
    // is not changed here.
    if (date.wYear == 0)
        GetLocalTime(&date);
    HWND picker = GetDlgItem(IDC_CONSTRAINT_DATE);
    SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&date));
    // The format is empty when ReadStartCellFormat was not called, as with several objects; the
    // picker then keeps its own format.
    if (!m_dateFormat.empty())
        SendMessageW(picker, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(m_dateFormat.c_str()));
}

// DecideFields holds the rules and this method only carries them out. It has to run again whenever
// the duration or earned value method in m_values changes, as OnCommand does.
void CJobLineJobLenPropPage::ApplyFieldStates() noexcept
{
    const FieldStates s = DecideFields(Context(), m_values);
    Enable(IDC_EV_METHOD, s.methodList.enabled);
    const std::pair<int, FieldState> fields[] = {
        {IDC_PERFORMED_VOLUME, s.performedVolume},
        {IDC_PERCENT, s.percent},
        {IDC_PERFORMED_COST, s.performedCost},
        {IDC_DURATION, s.duration},
        {IDC_PRODUCTION, s.production},
        {IDC_NAME, s.name},
        {IDC_CODE, s.code},
        {IDC_VOLUME, s.volume},
        {IDC_UNIT, s.unit},
    };
    for (const auto& [id, state] : fields) {
        Enable(id, state.enabled);
        SetReadOnly(id, state.readOnly);
    }
    for (auto [id, state, value] : {std::tuple{int(IDC_CREWS), s.crews, m_values.crews},
                                    std::tuple{int(IDC_MACHINES), s.machines, m_values.machines}}) {
        Enable(id, state.enabled);
        SetReadOnly(id, state.readOnly);
        // A negative count has no single number to show, so the field is left blank. The text of a
        // disabled field is not touched.
        if (state.enabled)
            SetText(id, value >= 0 ? NumberText(value) : std::u16string());
    }
    Enable(IDC_START, s.startPicker.enabled);
    // The finish picker is for display only: ApplyChanges writes no finish date.
    Enable(IDC_FINISH, false);
}

// Fetches both cell formats before touching a picker, so a false result leaves both pickers as
// they were.
bool CJobLineJobLenPropPage::ShowDates(IPlanJobLine* job) noexcept
{
    kv::ComPtr<ILine> line;
    job->QueryInterface(ILine::iid, line.PutVoid());
    std::u16string startFormat, finishFormat;
    if (!CellDateFormat(line.Get(), kStartCell, startFormat) || !CellDateFormat(line.Get(), kFinishCell, finishFormat))
        return false;
    SYSTEMTIME start{}, finish{};
    job->GetStartDate(&start);
    job->GetFinishDate(&finish);
    HWND startPicker = GetDlgItem(IDC_START);
    // SYSTEMTIME runs year, month, weekday, day, so {2000, 1, 0, 1} is 1 January 2000 and the
    // upper end is 1 January 2070. Only the start picker needs limits, as the finish cannot be
    // edited.
    SYSTEMTIME range[2] = {{2000, 1, 0, 1, 0, 0, 0, 0}, {2070, 1, 0, 1, 0, 0, 0, 0}};
    SendMessageW(startPicker, DTM_SETRANGE, GDTR_MIN | GDTR_MAX, reinterpret_cast<LPARAM>(range));
    SendMessageW(startPicker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&start));
    SendMessageW(startPicker, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(startFormat.c_str()));
    HWND finishPicker = GetDlgItem(IDC_FINISH);
    SendMessageW(finishPicker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&finish));
    SendMessageW(finishPicker, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(finishFormat.c_str()));
    return true;
}

// Adds up the jobs in m_jobs, which leaves out those below a chosen group: a group costing 500
// chosen with its child costing 200 gives 500, not 700. The sum is turned into text by the first
// job's own Cost cell data, so it looks as it does in the cell. False means that this cell data
// could not be had or cloned.
bool CJobLineJobLenPropPage::ShowCost() noexcept
{
    double sum = 0;
    for (const auto& job : m_jobs) {
        double cost = 0;
        if (SUCCEEDED(job->GetCost(&cost)))
            sum += cost;
    }
    if (m_jobs.empty())
        return true;
    kv::ComPtr<ILine> line = m_jobs.front().As<ILine>();
    kv::ComPtr<ICell> cell;
    kv::ComPtr<_IData> data, copy;
    if (!line || FAILED(line->GetCellByName(kv::Bstr(u"Cost"), cell.GetAddressOf())) || !cell ||
        FAILED(cell->GetData(data.GetAddressOf())) || !data || FAILED(data->Clone(copy.GetAddressOf())) || !copy)
        return false;
    kv::Bstr text;
    // The sum goes into the clone, so the job's real cost cell is not altered.
    if (SUCCEEDED(copy->put_Double(sum)) && SUCCEEDED(copy->get_String(&text)))
        SetText(IDC_COST, text.View());
    return true;
}

// Runs while m_filling is set, so the change notifications raised by its own SetText calls can be
// told from the user's typing. A false result leaves m_initialised unset and skips the steps that
// follow the failure.
bool CJobLineJobLenPropPage::FillControls() noexcept
{
    Enable(IDC_MILESTONE, false);
    ReplaceDatePlaceholders();
    m_values = Combined{};
    m_volume = m_performedVolume = m_percent = m_performedCost = m_production = 0;
    // The code below mostly just raises m_external, so the flags must start as false for each
    // fill.
    m_single = m_group = m_external = false;
    m_constraintChangedLast = false;

    // Stays null unless exactly one object was chosen and it is a job; the single-job steps below
    // depend on that.
    kv::ComPtr<IPlanJobLine> only;
    if (m_objects.size() == 1 && m_objects.front())
        m_objects.front()->QueryInterface(IPlanJobLine::iid, only.PutVoid());
    if (only) {
        LONG outer = 0;
        only->IsOuterJob(&outer);
        if (outer) {
            m_external = true;
            kv::Bstr path;
            only->GetOuterJobFilePath(&path);
            m_outerPath = path.Str();
            SetText(IDC_OUTER_PATH, m_outerPath);
            for (int id : {int(IDC_OUTER_CHOOSE), int(IDC_OUTER_PATH), int(IDC_OUTER_UPDATE)})
                Enable(id, true);
        }
    }
    CollectJobs();

    if (m_objects.size() == 1) {
        if (only)
            ShowSingleJob(only.Get());
    } else if (m_values.percentShown) {
        // With several objects the percentage is the one figure filled in here, and only if the
        // merge says it can be shown.
        SetText(IDC_PERCENT, NumberText(m_values.percent));
    }

    if (m_objects.size() == 1 && only) {
        kv::Bstr text;
        if (SUCCEEDED(only->GetTotalSlack(&text)))
            SetText(IDC_TOTAL_SLACK, text.View());
        if (SUCCEEDED(only->GetSlack(&text)))
            SetText(IDC_SLACK, text.View());
        m_single = m_jobs.size() == 1;
        // The m_single test comes first because m_jobs.front() needs a listed job.
        m_group = m_single && IsGroup(m_jobs.front().Get());
        if (!m_group) {
            Enable(IDC_CONSTRAINT_DATE, true);
            // A single leaf without a readable start date format ends the fill here, before the
            // lists and field states are set.
            if (!ReadStartCellFormat(only.Get()))
                return false;
        }
        // Milestone is a property of one ordinary leaf; for groups, external jobs and several
        // objects the box stays disabled. ApplyChanges tests the same three flags before writing
        // it.
        if (m_single && !m_group && !m_external) {
            LONG milestone = 0;
            only->GetMileStone(&milestone);
            Enable(IDC_MILESTONE, true);
            CheckDlgButton(m_hWnd, IDC_MILESTONE, milestone ? BST_CHECKED : BST_UNCHECKED);
        }
    }
    FillLists();
    ApplyFieldStates();
    if (m_single && !m_jobs.empty()) {
        if (!ShowDates(m_jobs.front().Get()))
            return false;
    }
    // Objects of which none is a job leave nothing to edit.
    if (!m_objects.empty() && m_jobs.empty())
        return false;
    return ShowCost();
}

// ---------------------------------------------------------------------------
// Events

kv::ComPtr<IUnknown> CJobLineJobLenPropPage::OuterJobProvider() noexcept
{
    // The provider is reached through the page site. Null at any step ends in a null result, and
    // the outer-job commands then do without the provider.
    if (!m_pageSite)
        return nullptr;
    kv::ComPtr<IOuterJobHost> host;
    kv::ComPtr<IUnknown> provider;
    if (FAILED(m_pageSite->QueryInterface(IOuterJobHost::iid, host.PutVoid())) || !host ||
        FAILED(host->GetOuterJobProvider(provider.GetAddressOf())) || !provider)
        return nullptr;
    return provider;
}

// Takes the chosen path into m_outerPath and the field only. The job receives it on Apply or
// through UpdateOuterJob.
void CJobLineJobLenPropPage::ChooseOuterFile() noexcept
{
    kv::ComPtr<IUnknown> unknown = OuterJobProvider();
    kv::ComPtr<IOuterJobProvider> provider = unknown.As<IOuterJobProvider>();
    kv::Bstr path;
    // Compared with S_OK instead of FAILED, so another success code such as S_FALSE also leaves
    // the path as it was.
    if (!provider || provider->ChooseFile(&path) != S_OK)
        return;
    try {
        m_outerPath = path.Str();
    } catch (...) {
        return;
    }
    SetText(IDC_OUTER_PATH, m_outerPath);
    Pulse();
}

void CJobLineJobLenPropPage::UpdateOuterJob() noexcept
{
    if (m_objects.empty() || !m_objects.front())
        return;
    kv::ComPtr<IPlanJobLine> first;
    if (FAILED(m_objects.front()->QueryInterface(IPlanJobLine::iid, first.PutVoid())) || !first)
        return;
    // The provider is handed only the job, so the path has to be stored in the job first. This
    // happens at once, without waiting for Apply.
    first->SetOuterJobFilePath(kv::Bstr(m_outerPath));
    kv::ComPtr<IUnknown> unknown = OuterJobProvider();
    kv::ComPtr<IOuterJobProvider> provider = unknown.As<IOuterJobProvider>();
    if (provider)
        provider->UpdateJob(first.Get());
}

// True means the command is dealt with; on false, ProcessWindowMessage passes the notification on
// to be reflected to the control.
bool CJobLineJobLenPropPage::OnCommand(WORD id, WORD code) noexcept
{
    switch (id) {
    case IDC_BY_VOLUME:
    case IDC_BY_LABOUR:
    case IDC_MANUAL:
        if (code != BN_CLICKED)
            return false;
        // Volume is the fallback: 1 if labour is checked, 3 if manual is, otherwise 0. The value
        // must be stored before ApplyFieldStates, which decides from m_values.
        m_values.durationMethod = IsDlgButtonChecked(m_hWnd, IDC_BY_LABOUR) == BST_CHECKED ? 1
                                  : IsDlgButtonChecked(m_hWnd, IDC_MANUAL) == BST_CHECKED  ? 3
                                                                                           : 0;
        ApplyFieldStates();
        Pulse();
        return true;
    case IDC_OUTER_CHOOSE:
        if (code == BN_CLICKED && m_pageSite)
            ChooseOuterFile();
        return true;
    case IDC_OUTER_UPDATE:
        if (code == BN_CLICKED && m_external)
            UpdateOuterJob();
        return true;
    case IDC_CONSTRAINT:
        if (code != CBN_SELCHANGE)
            return false;
        if (m_values.side != kNoLeaf) {
            HWND list = GetDlgItem(IDC_CONSTRAINT);
            const LRESULT at = SendMessageW(list, CB_GETCURSEL, 0, 0);
            // A negative index means no selection, and the side held before is kept.
            // RefreshConstraintPicker reads m_values.side, so it has to come after this.
            if (at >= 0)
                m_values.side = int(SendMessageW(list, CB_GETITEMDATA, WPARAM(at), 0));
            RefreshConstraintPicker();
        }
        Pulse();
        return true;
    case IDC_EV_METHOD: {
        if (code != CBN_SELCHANGE)
            return false;
        HWND list = GetDlgItem(IDC_EV_METHOD);
        const LRESULT at = SendMessageW(list, CB_GETCURSEL, 0, 0);
        // Without a selection the method becomes -1, which ApplyChanges does not write to the
        // jobs.
        m_values.earnedValueMethod = at >= 0 ? int(SendMessageW(list, CB_GETITEMDATA, WPARAM(at), 0)) : -1;
        ApplyFieldStates();
        Pulse();
        return true;
    }
    case IDC_MILESTONE:
        Pulse();
        return true;
    default:
        break;
    }
    // The first test covers a whole id range, so an edit control given an id between IDC_CREWS and
    // IDC_VOLUME also marks a change here.
    if (code == EN_CHANGE && ((id >= IDC_CREWS && id <= IDC_VOLUME) || id == IDC_UNIT || id == IDC_PRODUCTION)) {
        Pulse();
        return true;
    }
    return false;
}

bool CJobLineJobLenPropPage::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam,
                                                  LRESULT& result) noexcept
{
    switch (msg) {
    case WM_INITDIALOG:
        // CollectJobs appends to m_jobs and treats its entries as already listed, so old entries
        // would hide jobs from the new fill.
        m_jobs.clear();
        m_filling = true;
        if (FillControls())
            m_initialised = true;
        m_filling = false;
        result = TRUE;
        return true;
    case WM_STYLECHANGING:
        return kv::win::KeepControlParentStyle(wParam, lParam, result);
    case WM_COMMAND:
        if (OnCommand(LOWORD(wParam), HIWORD(wParam))) {
            result = 0;
            return true;
        }
        return kv::win::ReflectNotifications(msg, wParam, lParam, result);
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        // The idFrom tests work because the pickers inherited the placeholder ids. A constraint
        // change sets m_constraintChangedLast, a start change clears it and a finish change leaves
        // it alone; WriteSingleJob uses the flag to choose the constraint date's source.
        if (hdr && hdr->code == DTN_DATETIMECHANGE &&
            (hdr->idFrom == UINT_PTR(IDC_START) || hdr->idFrom == UINT_PTR(IDC_FINISH) ||
             hdr->idFrom == UINT_PTR(IDC_CONSTRAINT_DATE))) {
            if (hdr->idFrom == UINT_PTR(IDC_CONSTRAINT_DATE))
                m_constraintChangedLast = true;
            else if (hdr->idFrom == UINT_PTR(IDC_START))
                m_constraintChangedLast = false;
            Pulse();
            result = 0;
            return true;
        }
        return kv::win::ReflectNotifications(msg, wParam, lParam, result);
    }
    default:
        return kv::win::ReflectNotifications(msg, wParam, lParam, result);
    }
}

}  // namespace osgard::pages
