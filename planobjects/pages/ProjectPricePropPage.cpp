// The project cost page.
#include "ProjectPricePropPage.h"

#include "common/Guarded.h"
#include "PageStrings.h"
#include "PlanContext.h"
#include "model/ProjectFigures.h"

#include "common/Numeric.h"
#include "idl/Calendar.h"
#include "idl/QMJobLineLibrary.h"
#include "recalc/CellAccess.h"

#include <kvcom/text.h>
#include <kvwin/commctrl.h>

namespace osgard::pages {

namespace {

// Shows a project's name, dates, costs and earned value figures, and writes the name, start date
// and report date back to the form. FillControls runs inside Initialise, sums the jobs of the
// form's masters into m_totalCost and then calls FillEarnedValue, which relies on that total. User
// edits reach ProcessWindowMessage, which keeps m_name current and pulses the dirty state.
// Switching the report date off changes the form and its jobs at once, whereas a chosen report
// date waits for ApplyChanges. m_form, set by the fill and again by Apply, is what these steps
// work on.
constexpr DWORD kLabel = WS_CHILD | WS_VISIBLE;
// ES_AUTOHSCROLL lets a name wider than the box be typed; without it the edit stops taking
// characters at its right edge.
constexpr DWORD kEdit = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
// There is no DTS_SHOWNONE here, so a picker cannot be emptied by the user. That is why the report
// date needs its own check box.
constexpr DWORD kPicker = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
// Shared by the captions and group boxes that the code never addresses. A control whose text is
// set or read needs an ID of its own.
constexpr WORD kNoId = WORD(-1);
using P = CProjectPricePropPage;

// Positions and sizes are in dialog units. The right edge is 303: the name box spans 100 + 203 and
// the group boxes 7 + 296. The report date picker starts disabled and is enabled once the form's
// flag or the check box says that a report date is in use.
const KvDialogItem kProjectPricePropPageItems[] = {
    {u"STATIC", u"Название проекта:", kNoId, kLabel, 0, 7, 9, 90, 8},
    {u"EDIT", u"", P::IDC_NAME, kEdit, 0, 100, 7, 203, 12},
    {u"STATIC", u"Начало:", kNoId, kLabel, 0, 7, 26, 90, 8},
    {u"SysDateTimePick32", u"", P::IDC_START, kPicker, 0, 100, 24, 70, 12},
    {u"STATIC", u"Окончание:", kNoId, kLabel, 0, 180, 26, 52, 8},
    {u"STATIC", u"", P::IDC_FINISH, kLabel, 0, 235, 26, 68, 8},
    {u"STATIC", u"Календарная прод-ть", kNoId, kLabel, 0, 7, 42, 90, 8},
    {u"STATIC", u"", P::IDC_CALENDAR_DAYS, kLabel, 0, 100, 42, 70, 8},
    {u"STATIC", u"Длительность", kNoId, kLabel, 0, 180, 42, 52, 8},
    {u"STATIC", u"", P::IDC_WORKING_DAYS, kLabel, 0, 235, 42, 68, 8},
    {u"BUTTON", u"Стоимость", kNoId, kLabel | BS_GROUPBOX, 0, 7, 56, 296, 56},
    {u"STATIC", u"Общая стоимость", kNoId, kLabel, 0, 13, 68, 86, 8},
    {u"STATIC", u"", P::IDC_TOTAL_COST, kLabel, 0, 101, 68, 55, 8},
    {u"STATIC", u"Зарплата", kNoId, kLabel, 0, 160, 68, 78, 8},
    {u"STATIC", u"", P::IDC_WAGES, kLabel, 0, 240, 68, 60, 8},
    {u"STATIC", u"Материалы", kNoId, kLabel, 0, 13, 82, 86, 8},
    {u"STATIC", u"", P::IDC_MATERIALS, kLabel, 0, 101, 82, 55, 8},
    {u"STATIC", u"Машины/механизмы", kNoId, kLabel, 0, 160, 82, 78, 8},
    {u"STATIC", u"", P::IDC_MACHINES, kLabel, 0, 240, 82, 60, 8},
    {u"STATIC", u"Норм-ая трудоемкость", kNoId, kLabel, 0, 13, 96, 86, 8},
    {u"STATIC", u"", P::IDC_LABOUR, kLabel, 0, 101, 96, 55, 8},
    {u"STATIC", u"Доп. затраты", kNoId, kLabel, 0, 160, 96, 78, 8},
    {u"STATIC", u"", P::IDC_USERS_COST, kLabel, 0, 240, 96, 60, 8},
    {u"BUTTON", u"Дата отчета о состоянии", P::IDC_REPORT_SET, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX,
     0, 7, 120, 110, 10},
    {u"SysDateTimePick32", u"", P::IDC_REPORT_DATE, kPicker | WS_DISABLED, 0, 120, 119, 70, 12},
    {u"BUTTON", u"Освоенный объем", kNoId, kLabel | BS_GROUPBOX, 0, 7, 136, 296, 86},
    {u"STATIC", u"ФСВР", kNoId, kLabel, 0, 13, 148, 40, 8},
    {u"STATIC", u"", P::IDC_EV_ACTUAL, kLabel, 0, 55, 148, 95, 8},
    {u"STATIC", u"БСЗР", kNoId, kLabel, 0, 160, 148, 40, 8},
    {u"STATIC", u"", P::IDC_EV_PLANNED_BASE, kLabel, 0, 202, 148, 95, 8},
    {u"STATIC", u"БСВР", kNoId, kLabel, 0, 13, 162, 40, 8},
    {u"STATIC", u"", P::IDC_EV_PERFORMED, kLabel, 0, 55, 162, 95, 8},
    {u"STATIC", u"ОКП", kNoId, kLabel, 0, 160, 162, 40, 8},
    {u"STATIC", u"", P::IDC_EV_COST_VAR, kLabel, 0, 202, 162, 95, 8},
    {u"STATIC", u"ОПС", kNoId, kLabel, 0, 13, 176, 40, 8},
    {u"STATIC", u"", P::IDC_EV_SCHEDULE_VAR, kLabel, 0, 55, 176, 95, 8},
    {u"STATIC", u"ПЭВ", kNoId, kLabel, 0, 160, 176, 40, 8},
    {u"STATIC", u"", P::IDC_EV_TO_GO, kLabel, 0, 202, 176, 95, 8},
    {u"STATIC", u"ИОКП", kNoId, kLabel, 0, 13, 190, 40, 8},
    {u"STATIC", u"", P::IDC_EV_SCHEDULE_IDX, kLabel, 0, 55, 190, 95, 8},
    {u"STATIC", u"ИОС", kNoId, kLabel, 0, 160, 190, 40, 8},
    {u"STATIC", u"", P::IDC_EV_COST_IDX, kLabel, 0, 202, 190, 95, 8},
    {u"STATIC", u"ПОПЗ", kNoId, kLabel, 0, 13, 204, 40, 8},
    {u"STATIC", u"", P::IDC_EV_FORECAST, kLabel, 0, 55, 204, 95, 8},
    {u"STATIC", u"ОПЗ", kNoId, kLabel, 0, 160, 204, 40, 8},
    {u"STATIC", u"", P::IDC_EV_FORECAST_VAR, kLabel, 0, 202, 204, 95, 8},
};

// The item count comes from the array itself, so adding a row needs no second change. The template
// refers to the array, which must therefore have static lifetime.
const KvDialogTemplate kDialog{WS_CHILD | DS_SETFONT, 0, 0, 0, 310, 230, nullptr, nullptr, 8, u"MS Shell Dlg",
                               kProjectPricePropPageItems, int(std::size(kProjectPricePropPageItems))};

// These strings are lookup keys into the plan, not captions. If one does not match, MasterDataSet
// returns null and the sums that depend on it stay at zero.
constexpr const char16_t kJobsSet[] = u"РаботыРесурсы";
constexpr const char16_t kBasePlanSet[] = u"БазовыйПлан";
// PassReportDate resolves this name to a type ID through the document, and fails when the document
// does not know it.
constexpr const char16_t kJobTypeName[] = u"Работа";

// The pickers' range: 1 January 2000 to 31 December 2069.
void SetPickerRange(HWND picker) noexcept
{
    SYSTEMTIME range[2]{};
    range[0].wYear = 2000;
    range[0].wMonth = 1;
    range[0].wDay = 1;
    range[1].wYear = 2069;
    range[1].wMonth = 12;
    range[1].wDay = 31;
    // The message takes an array of two dates, the minimum first and the maximum second; the two
    // flags say that both are given.
    SendMessageW(picker, DTM_SETRANGE, GDTR_MIN | GDTR_MAX, reinterpret_cast<LPARAM>(range));
}

// A form date: false when the property or its date interface is missing;
// `date` is filled only when a date is set.
bool ReadFormDate(IForm* form, const char16_t* name, SYSTEMTIME& date) noexcept
{
    kv::ComPtr<IDateTimeData> value = FormPropertyData(form, name).As<IDateTimeData>();
    if (!value)
        return false;
    // An unset date still returns true and leaves the caller's value alone. Callers pass a zeroed
    // SYSTEMTIME and then test it with SystemTimeIsSet, which tells "no date" from "no such
    // property".
    if (value->IsSet() == 1)
        value->GetValue(&date);
    return true;
}

// False means that the form lacks the property or that its cell refused the value.
bool WriteFormInt(IForm* form, const char16_t* name, int value) noexcept
{
    kv::ComPtr<_IData> data = FormPropertyData(form, name);
    return data && SUCCEEDED(data->put_Int(value));
}

// Counts only sub-lines of the line's own type, so a job whose sub-lines are all of other types is
// still a leaf. If the type or the count cannot be read, the line is not treated as a leaf.
bool IsLeafJob(ILine* line) noexcept
{
    GUID type{};
    int subJobs = 0;
    return SUCCEEDED(line->GetType(&type)) && SUCCEEDED(line->GetSubLineCount(type, &subJobs, TRUE)) &&
           subJobs == 0;
}

}  // namespace

const KvDialogTemplate& CProjectPricePropPage::DialogTemplate() noexcept { return kDialog; }

const char16_t* CProjectPricePropPage::Title() noexcept { return PageString(113); }

// Setting the name box raises EN_CHANGE, which comes back through ProcessWindowMessage. During the
// fill Pulse ignores it; the labels raise no such notice.
void CProjectPricePropPage::SetText(int id, const std::u16string& text) noexcept
{
    SetWindowTextW(GetDlgItem(id), text.c_str());
}

// The result is zeroed first, so if the picker does not answer the caller gets an unset date and
// not stack contents.
SYSTEMTIME CProjectPricePropPage::PickerDate(int id) const noexcept
{
    SYSTEMTIME date{};
    SendMessageW(GetDlgItem(id), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&date));
    return date;
}

void CProjectPricePropPage::FillControls()
{
    // WS_EX_CONTROLPARENT lets Tab navigation of the surrounding dialog enter this page's
    // controls. The WM_STYLECHANGING case guards the style afterwards.
    SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
    // The page describes a single form. With no object or several selected, the controls stay as
    // the template made them.
    if (m_objects.size() != 1 || !m_objects.front())
        return;
    // Dropped first so that a repeated fill cannot go on with the form of an earlier selection.
    // While it is null, OnReportSwitch does nothing.
    m_form = nullptr;
    m_objects.front()->QueryInterface(IForm::iid, m_form.PutVoid());
    if (!m_form)
        return;
    // The calendar is needed only for the working days at the end, but it is fetched before
    // anything is shown, so a form without one leaves the page blank and not half filled.
    kv::ComPtr<ICalendarSettings> calendar = FormPropertyData(m_form.Get(), u"Calendar").As<ICalendarSettings>();
    if (!calendar)
        return;
    const std::vector<GUID> masters = FormMasterIds(m_form.Get());
    SYSTEMTIME finish{}, start{};
    if (!ReadFormDate(m_form.Get(), u"FinishDate", finish) || !ReadFormDate(m_form.Get(), u"StartDate", start))
        return;

    // Reset because the fill can run again on a later activation, and the loop below only adds.
    m_totalCost = 0;
    double wages = 0, materials = 0, machines = 0, labour = 0;
    // The search for the earliest job start begins at the finish date. With a finish of 20 March
    // and jobs starting on 9 and 5 March it moves to the 9th and then the 5th; with no dated job
    // it stays at the 20th.
    common::SPlanDate workStart = common::DateFromSystemTime(finish);
    for (const GUID& id : masters) {
        kv::ComPtr<ILine> root = MasterDataSet(FormMaster(m_form.Get(), id).Get(), kJobsSet);
        GUID type{};
        if (!root || FAILED(root->GetType(&type)))
            continue;
        // Takes only first-level lines of the root's own type, so jobs nested under them are not
        // added a second time beside their parents.
        for (const kv::ComPtr<IPlanJobLine>& job : JobsUnder<IPlanJobLine>(root.Get(), type, true)) {
            SYSTEMTIME jobStart{};
            // A job without a start has no place in time and leaves the work start alone.
            if (SUCCEEDED(job->GetStartDate(&jobStart)) && common::SystemTimeIsSet(&jobStart) &&
                common::DateLess(common::DateFromSystemTime(jobStart), workStart))
                workStart = common::DateFromSystemTime(jobStart);
            double value = 0;
            if (SUCCEEDED(job->GetCost(&value)))
                m_totalCost += value;
            // The assignment yields value itself, so it is zeroed and passed in one step. The
            // previous figure then cannot slip into this sum if a call succeeds without writing.
            if (SUCCEEDED(job->GetCostWage(&(value = 0))))
                wages += value;
            if (SUCCEEDED(job->GetCostMaterials(&(value = 0))))
                materials += value;
            if (SUCCEEDED(job->GetCostMachines(&(value = 0))))
                machines += value;
            if (SUCCEEDED(job->GetLabour(&(value = 0))))
                labour += value;
            // Machine labour goes into the same total as the other labour: 8 and 2 are shown as
            // 10.
            if (SUCCEEDED(job->GetLabourMach(&(value = 0))))
                labour += value;
        }
    }
    SetText(IDC_TOTAL_COST, MoneyText(m_totalCost));
    SetText(IDC_WAGES, MoneyText(wages));
    SetText(IDC_MATERIALS, MoneyText(materials));
    SetText(IDC_MACHINES, MoneyText(machines));
    SetText(IDC_LABOUR, MoneyText(labour));
    kv::Bstr name;
    m_form->GetName(&name);
    // Apply writes m_name, not the control's text, so it must hold the form's name even if the
    // user never touches the box.
    m_name = name.Str();
    SetText(IDC_NAME, m_name);

    SYSTEMTIME shownFinish{};
    if (ReadFormDate(m_form.Get(), u"FinishDate", shownFinish) && common::SystemTimeIsSet(&shownFinish))
        SetText(IDC_FINISH, DateText(shownFinish));
    // Runs from the earliest job start, not from the form's own StartDate, which only fills the
    // picker. The same count also limits the working day search below.
    const int calendarDays = CalendarDaysBetween(workStart, common::DateFromSystemTime(finish));
    SetText(IDC_CALENDAR_DAYS, CountText("%d кдн", calendarDays));

    HWND startPicker = GetDlgItem(IDC_START);
    ::SetFocus(startPicker);
    // An unset start leaves the picker at its own default date.
    if (common::SystemTimeIsSet(&start))
        SendMessageW(startPicker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&start));
    SetPickerRange(startPicker);

    // Stays 0 when the form lacks the flag or it cannot be read, which counts as no report date.
    int reportSet = 0;
    if (kv::ComPtr<_IData> flag = FormPropertyData(m_form.Get(), u"IsReportDateSet"))
        flag->get_Int(&reportSet);
    HWND reportPicker = GetDlgItem(IDC_REPORT_DATE);
    if (reportSet) {
        // Checking the box from code sends no BN_CLICKED, so this does not run OnReportSwitch.
        CheckDlgButton(m_hWnd, IDC_REPORT_SET, BST_CHECKED);
        SYSTEMTIME reportDate{};
        if (ReadFormDate(m_form.Get(), u"ReportDate", reportDate) && common::SystemTimeIsSet(&reportDate))
            SendMessageW(reportPicker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&reportDate));
        EnableWindow(reportPicker, TRUE);
    } else {
        EnableWindow(GetDlgItem(IDC_EV_PERFORMED), FALSE);
    }
    SetPickerRange(reportPicker);
    // Must follow the cost loop, since it reads m_totalCost.
    FillEarnedValue(reportSet != 0);

    // The callback supplies the calendar's day type for each date asked about. It starts at 0,
    // which is what CountWorkingDays receives if the calendar leaves it unwritten.
    const int workingDays = CountWorkingDays(workStart, calendarDays, [&](int day, int month, int year) {
        int dayType = 0, shiftSet = 0, mark = 0;
        calendar->GetDay(GUID_NULL, day, month, year, &dayType, &shiftSet, &mark);
        return dayType;
    });
    SetText(IDC_WORKING_DAYS, CountText("%d дн", workingDays));
}

// Collects the inputs from the jobs and the base plan, leaves the formulas to ComputeEarnedValue,
// and shows its results. The users' cost is summed here too, because it needs the same walk over
// the jobs.
void CProjectPricePropPage::FillEarnedValue(bool reportDateSet)
{
    EarnedValueInput in;
    in.totalCost = m_totalCost;
    double usersCost = 0;
    const std::vector<GUID> masters = FormMasterIds(m_form.Get());
    // The plan form holds one master; the figures of any other form are 0.
    if (masters.size() == 1) {
        kv::ComPtr<IMaster> master = FormMaster(m_form.Get(), masters.front());
        kv::ComPtr<ILine> root = MasterDataSet(master.Get(), kJobsSet);
        // Walks lines of every type at all levels, then keeps only leaf jobs. A parent with two
        // sub-jobs costing 100 and 200 adds 300 through them and nothing of its own, so nested
        // jobs are not counted twice.
        for (const kv::ComPtr<ILine>& line : SubLinesOf(root.Get(), GUID_NULL, false)) {
            kv::ComPtr<IPlanJobLine> job = line.As<IPlanJobLine>();
            if (!job || !IsLeafJob(line.Get()))
                continue;
            double value = 0;
            // Actual cost is taken only when a report date is in use; otherwise the input keeps
            // its initial value.
            if (reportDateSet && SUCCEEDED(job->GetPerformedWorksActualCost(&value)))
                in.actualCost += value;
            if (SUCCEEDED(job->GetPlanedWorksBaseCost(&(value = 0))))
                in.plannedBase += value;
            if (SUCCEEDED(job->GetPerformedWorksBaseCost(&(value = 0))))
                in.performedBase += value;
            if (SUCCEEDED(job->GetUsersCost(&(value = 0))))
                usersCost += value;
        }
        kv::ComPtr<ILine> basePlan = MasterDataSet(master.Get(), kBasePlanSet);
        int baseLines = 0;
        // A base plan set may exist without lines. Only one with lines counts as a budget, and the
        // figure is then read from its root line.
        if (basePlan && SUCCEEDED(basePlan->GetSubLineCount(GUID_NULL, &baseLines, TRUE)) && baseLines > 0) {
            in.hasBudget = true;
            GetCellDouble(basePlan.Get(), u"BasePlan_Cost", &in.budget);
        }
    } else {
        // m_totalCost may hold a sum over several masters, so the copy taken above is cleared
        // here; the total cost label keeps the full sum.
        in.totalCost = 0;
    }
    const EarnedValueFigures figures = ComputeEarnedValue(in);
    SetText(IDC_EV_ACTUAL, MoneyText(figures.actualCost));
    SetText(IDC_EV_PLANNED_BASE, MoneyText(figures.plannedBase));
    SetText(IDC_EV_PERFORMED, MoneyText(figures.performedBase));
    SetText(IDC_EV_COST_VAR, MoneyText(figures.costVariance));
    SetText(IDC_EV_SCHEDULE_VAR, MoneyText(figures.scheduleVariance));
    SetText(IDC_EV_TO_GO, MoneyText(figures.performanceToGo));
    SetText(IDC_EV_SCHEDULE_IDX, MoneyText(figures.scheduleIndex));
    SetText(IDC_EV_COST_IDX, MoneyText(figures.costIndex));
    SetText(IDC_EV_FORECAST, MoneyText(figures.forecast));
    SetText(IDC_EV_FORECAST_VAR, MoneyText(figures.forecastVariance));
    SetText(IDC_USERS_COST, MoneyText(usersCost));
}

// Returns whether the switch was carried through; the caller pulses the dirty state only then.
bool CProjectPricePropPage::OnReportSwitch()
{
    if (!m_form)
        return false;
    HWND picker = GetDlgItem(IDC_REPORT_DATE);
    if (IsDlgButtonChecked(m_hWnd, IDC_REPORT_SET) == BST_CHECKED) {
        // Only the flag is written now. The date itself reaches the form and the jobs on Apply,
        // once the user has had a chance to pick it.
        WriteFormInt(m_form.Get(), u"IsReportDateSet", 1);
        EnableWindow(picker, TRUE);
        return true;
    }
    WriteFormInt(m_form.Get(), u"IsReportDateSet", 0);
    // A zeroed SYSTEMTIME stands for no date. The jobs below hold their own copy of the report
    // date, so it has to be cleared there as well.
    if (kv::ComPtr<IDateTimeData> date = FormPropertyData(m_form.Get(), u"ReportDate").As<IDateTimeData>())
        date->SetValue(SYSTEMTIME{});
    const std::vector<GUID> masters = FormMasterIds(m_form.Get());
    if (masters.size() != 1)
        return false;
    kv::ComPtr<ILine> root = MasterDataSet(FormMaster(m_form.Get(), masters.front()).Get(), kJobsSet);
    if (!root)
        return false;
    // GUID_NULL asks for lines of every type at all levels; JobsUnder then drops those that do not
    // answer IPlanJobLine.
    for (const kv::ComPtr<IPlanJobLine>& job : JobsUnder<IPlanJobLine>(root.Get(), GUID_NULL, false))
        job->SetReportDate(SYSTEMTIME{});
    EnableWindow(picker, FALSE);
    return true;
}

// Hands the date to each line of the job type at every level under the form's only master. It
// stops at the first job that refuses, and jobs before that one keep the new date.
HRESULT CProjectPricePropPage::PassReportDate(const SYSTEMTIME& date)
{
    const std::vector<GUID> masters = FormMasterIds(m_form.Get());
    if (masters.size() != 1)
        return E_FAIL;
    kv::ComPtr<IMaster> master = FormMaster(m_form.Get(), masters.front());
    kv::ComPtr<IQMDocument> document = DocumentOfMaster(master.Get());
    GUID jobType{};
    kv::ComPtr<ILine> root = MasterDataSet(master.Get(), kJobsSet);
    // The master can be tested this late because DocumentOfMaster, LineTypeId and MasterDataSet
    // all accept null.
    if (!master || !LineTypeId(document.Get(), kJobTypeName, jobType) || !root)
        return E_FAIL;
    for (const kv::ComPtr<IPlanJobLine>& job : JobsUnder<IPlanJobLine>(root.Get(), jobType, false))
        if (FAILED(job->SetReportDate(date)))
            return E_FAIL;
    return S_OK;
}

HRESULT CProjectPricePropPage::ApplyChanges() noexcept
{
    // The body builds strings and vectors that can throw, while this method is noexcept, so it
    // runs inside common::Guarded.
    return common::Guarded([&]() -> HRESULT {
        kv::ComPtr<IForm> form;
        if (m_objects.size() != 1 || !m_objects.front() ||
            FAILED(m_objects.front()->QueryInterface(IForm::iid, form.PutVoid())) || !form)
            return S_OK;
        // Without its window the page holds no values to write.
        if (!m_hWnd || !m_initialised)
            return S_OK;
        // Apply queries the form afresh and stores it, because PassReportDate works on m_form.
        m_form = form;
        // m_name follows the name box through EN_CHANGE, so the control need not be read here.
        form->SetName(m_name.c_str());
        if (IsDlgButtonChecked(m_hWnd, IDC_REPORT_SET) == BST_CHECKED) {
            SYSTEMTIME reportDate = PickerDate(IDC_REPORT_DATE);
            // Moves the report date to the last minute of its day, so work dated earlier that day
            // falls before it: 14 May 10:30 becomes 14 May 23:59:00.
            reportDate.wHour = 23;
            reportDate.wMinute = 59;
            reportDate.wSecond = 0;
            reportDate.wMilliseconds = 0;
            kv::ComPtr<IDateTimeData> date = FormPropertyData(form.Get(), u"ReportDate").As<IDateTimeData>();
            if (!date || FAILED(date->SetValue(reportDate)))
                return E_FAIL;
            // The form's date is written first, then the jobs'. A failure in either ends Apply
            // before the start date is touched and leaves the dirty flag as it was.
            if (FAILED(PassReportDate(reportDate)))
                return E_FAIL;
        }
        SYSTEMTIME finish{};
        if (!ReadFormDate(form.Get(), u"FinishDate", finish))
            return S_OK;
        // Shows the finish date that the form holds at this point.
        if (common::SystemTimeIsSet(&finish))
            SetText(IDC_FINISH, DateText(finish));
        kv::ComPtr<_IData> startData = FormPropertyData(form.Get(), u"StartDate");
        if (!startData)
            return S_OK;
        if (kv::ComPtr<IDateTimeData> start = startData.As<IDateTimeData>()) {
            start->SetValue(PickerDate(IDC_START));
            kv::ComPtr<IEventService> events;
            // The event service is optional: if it cannot be created, the commit is skipped and
            // Apply still succeeds. Creating it requires COM to be initialised on this thread.
            if (SUCCEEDED(CoCreateInstance(CLSID_EventService, nullptr, CLSCTX_INPROC_SERVER, IEventService::iid,
                                           events.PutVoid())) &&
                events)
                events->Commit();
            // The site is told DIRTY and then CLEAN whatever the flag was before, unlike
            // ReportApplied, which sends DIRTY only for a clean page. The early returns above send
            // neither.
            m_dirty = true;
            if (m_pageSite)
                m_pageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
            m_dirty = false;
            if (m_pageSite)
                m_pageSite->OnStatusChange(PROPPAGESTATUS_CLEAN);
        }
        return S_OK;
    });
}

bool CProjectPricePropPage::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam,
                                                 LRESULT& result) noexcept
{
    switch (msg) {
    case WM_INITDIALOG:
        // Initialise marks the changes raised by the fill as the page's own and stops any
        // exception, so neither a false dirty state nor a throw leaves this handler.
        Initialise([&] { FillControls(); });
        result = TRUE;
        return true;
    case WM_STYLECHANGING:
        return kv::win::KeepControlParentStyle(wParam, lParam, result);
    case WM_COMMAND: {
        const WORD id = LOWORD(wParam);
        // Also arrives while FillControls sets the name. m_name is then read back with the same
        // text, and Pulse does nothing.
        if (id == IDC_NAME && HIWORD(wParam) == EN_CHANGE) {
            try {
                m_name = ControlText(IDC_NAME);
            } catch (...) {
            }
            Pulse();
            result = 0;
            return true;
        }
        if (id == IDC_REPORT_SET) {
            bool done = false;
            try {
                // The box is an automatic check box, so it has already changed its state when this
                // arrives, and OnReportSwitch reads the new one.
                done = OnReportSwitch();
            } catch (...) {
            }
            if (done)
                Pulse();
            result = 0;
            return true;
        }
        return kv::win::ReflectNotifications(msg, wParam, lParam, result);
    }
    case WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr && (hdr->idFrom == UINT_PTR(IDC_START) || hdr->idFrom == UINT_PTR(IDC_REPORT_DATE))) {
            // Only a changed date pulses. Closing the drop-down calendar is taken as handled
            // without a pulse, and other picker notices return false so that default handling goes
            // on.
            if (hdr->code == DTN_DATETIMECHANGE)
                Pulse();
            result = 0;
            return hdr->code == DTN_DATETIMECHANGE || hdr->code == DTN_CLOSEUP;
        }
        return kv::win::ReflectNotifications(msg, wParam, lParam, result);
    }
    default:
        // Messages the page does not handle itself are offered back to the controls they came
        // from.
        return kv::win::ReflectNotifications(msg, wParam, lParam, result);
    }
}

}  // namespace osgard::pages
