/*
 * Builds the report's table from the plan document, one column at a time, into the m_columns of
 * the owning CGenerateReport. BuildReport makes a short-lived CReportRun, whose Run looks up the
 * line types, lists the jobs and resources, finds caption sources and works out the periods before
 * it picks a builder by row kind. For job rows, each computed column goes through the same path: a
 * day map is filled per job, turned into a cell, added to the rows of the groups above it and
 * finally totalled. A missing part of the document throws SRunFailure, which BuildReport turns
 * into an HRESULT.
 */
#include "ReportRun.h"

#include "model/PeriodCaptions.h"
#include "recalc/CellAccess.h"
#include "recalc/PlanRecalcEngine.h"

#include "idl/QMDocumentLibrary.h"
#include "idl/QMJobLineLibrary.h"
#include "idl/ResourceData.h"

#include <kvcom/text.h>
#include <kvwin/commctrl.h>
#include <kvwin/windows.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <cstdio>

namespace reports {

using namespace common;

std::string Ansi(std::u16string_view text) { return kv::ToAnsi(text); }

std::string DateText(const SYSTEMTIME& st)
{
    // The widths are minimums, so 5 March 2024 gives "05.03.2024". Even five-digit values in all
    // three fields need 18 bytes with the terminator, well within the buffer.
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", st.wDay, st.wMonth, st.wYear);
    return text;
}

namespace {

bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

// Folds a null line, a failed read and an unset date into one nullopt, so callers test a single
// condition before they use the date.
std::optional<SPlanDate> LineDate(ILine* line, const char16_t* name)
{
    SYSTEMTIME st{};
    if (!line || FAILED(osgard::GetCellDate(line, name, &st)) || !SystemTimeIsSet(&st))
        return std::nullopt;
    return DateFromSystemTime(st);
}

SYSTEMTIME RunSystemTime(const SPlanDate& d)
{
    SYSTEMTIME st{};
    DateToSystemTime(d, &st);
    return st;
}

// A start exactly at 00:00 counts from 00:01.
SPlanDate PastMidnight(SPlanDate d)
{
    if (d.hour == 0 && d.minute == 0)
        DateAddMinute(d);
    return d;
}

SPlanDate NextDay(SPlanDate d)
{
    DateAddDays(d, 1);
    return d;
}

// The GUIDs of a group's jobs at every level.
struct SGroupRecord {
    // Counts reported rows, not positions in m_jobs: jobs that are filtered out get no number.
    size_t row = 0;  // 1-based
    std::vector<GUID> subJobs;
};

}  // namespace

CReportRun::CReportRun(CGenerateReport& report) : m_report(report), m_t(report.m_template) {}

// Does nothing when the report has no progress window, so builders call it without checking.
void CReportRun::Step() const
{
    if (m_report.m_progress)
        SendMessageW(m_report.m_progress, PBM_STEPIT, 0, 0);
}

// Walks from the form to its form manager, on to the document and then to its type manager. Any
// missing link, or any name that the document does not know, ends the run with E_FAIL. It must run
// before ListDataSet, which selects lines by these ids.
void CReportRun::LookUpLineTypes()
{
    kv::ComPtr<IUnknown> host, docHost;
    kv::ComPtr<IFormManager> forms;
    kv::ComPtr<IQMDocument> document;
    kv::ComPtr<ITypeManager2> types;
    if (FAILED(m_report.m_form->GetHost(host.GetAddressOf())) || !host ||
        host->QueryInterface(IFormManager::iid, forms.PutVoid()) != S_OK || !forms ||
        FAILED(forms->GetHost(docHost.GetAddressOf())) || !docHost ||
        docHost->QueryInterface(IQMDocument::iid, document.PutVoid()) != S_OK || !document ||
        FAILED(document->GetTypeManager(types.GetAddressOf())) || !types)
        throw SRunFailure{E_FAIL};
    auto lookUp = [&](const char16_t* name, GUID& id) {
        kv::ComPtr<ILineTypeInfo> info;
        if (FAILED(types->GetLineTypeInfoByName(name, info.GetAddressOf())) || !info || FAILED(info->GetTypeID(&id)))
            throw SRunFailure{E_FAIL};
    };
    // The names are the document's own Russian type names and have to match them exactly.
    lookUp(u"Работа", m_report.m_jobType);
    lookUp(u"Материал", m_report.m_materialType);
    lookUp(u"Машина", m_report.m_machineType);
    lookUp(u"Затраты", m_report.m_costType);
    lookUp(u"Доп_затраты", m_report.m_additionalCostType);
    lookUp(u"Базовый план работы", m_report.m_baseJobType);
    // Taken last, because Context() copies the type ids just stored; an earlier copy would carry
    // stale ones into the cost and volume calculations.
    m_context = m_report.Context();
}

// Lists the lines of one type in a named data set of the master. A set that cannot be reached
// throws, while a set without such lines gives an empty list.
LineList CReportRun::ListDataSet(const char16_t* dataSet, const GUID& type) const
{
    kv::ComPtr<IProperty> property;
    kv::ComPtr<ILine> set;
    if (FAILED(m_report.m_master->GetPropertyByName(dataSet, property.GetAddressOf())) || !property ||
        FAILED(property->GetDataSet(set.GetAddressOf())) || !set)
        throw SRunFailure{E_FAIL};
    LineList lines;
    osgard::ListSubLines(set.Get(), type, 0, lines);
    return lines;
}

// Best effort: nothing here throws. A source that is not found stays null, and AddColumn then
// keeps the caption from the template.
void CReportRun::FindCaptionSources()
{
    if (!m_report.m_view)
        return;
    kv::ComPtr<IViewWindowSite> site;
    kv::ComPtr<IFormViewsHolder> holder;
    GUID formID{};
    if (FAILED(m_report.m_view->GetSite(site.GetAddressOf())) || !site ||
        FAILED(site->GetHost(holder.GetAddressOf())) || !holder || FAILED(m_report.m_form->GetID(&formID)))
        return;
    CountedLongs ids{};
    if (FAILED(holder->GetFormViewsID(formID, &ids)))
        return;
    for (ULONG i = 0; i < ids.cElems && ids.pElems; ++i) {
        kv::ComPtr<IViewWindow> view;
        kv::ComPtr<IFormViewWindow> formView;
        kv::Bstr title;
        if (FAILED(holder->GetFormViewByID(ids.pElems[i], view.GetAddressOf())) || !view ||
            view->QueryInterface(IFormViewWindow::iid, formView.PutVoid()) != S_OK || !formView ||
            FAILED(formView->GetTitle(&title)))
            continue;
        // The open views of the form are told apart by their titles alone; a view with another
        // title is passed over.
        kv::ComPtr<IViewColumnCaptions>* target = nullptr;
        if (title.View() == u"Работы")
            target = std::addressof(m_jobCaptions);
        else if (title.View() == u"Материалы")
            target = std::addressof(m_materialCaptions);
        else if (title.View() == u"Машины")
            target = std::addressof(m_machineCaptions);
        if (!target)
            continue;
        kv::ComPtr<IViewColumnCaptions> captions;
        // The query's result is not tested because a view without this interface leaves captions
        // null, which means no source. If two views share a title, the later one wins.
        view->QueryInterface(IViewColumnCaptions::iid, captions.PutVoid());
        *target = captions;
    }
    CoTaskMemFree(ids.pElems);
}

// Returns 1, a success code, when the form names no master. The columns are cleared first, so that
// early return leaves an empty table rather than the previous report.
HRESULT CReportRun::Run()
{
    m_report.m_columns.clear();
    CAUUID masters{0, nullptr};
    if (FAILED(m_report.m_form->GetMasterIDs(&masters)) || masters.cElems == 0) {
        CoTaskMemFree(masters.pElems);
        return 1;
    }
    CoTaskMemFree(masters.pElems);
    // ListDataSet and BasePlan call through m_master without testing it, so it is checked once
    // here.
    if (!m_report.m_master)
        throw SRunFailure{E_FAIL};

    // Both scales must be set before the first AddColumn, since they are passed to the column and
    // value cells as these are constructed.
    const bool print = m_report.GetOutputKind() == ROK_PRINT;
    m_scaleX = print ? 25.0 : 0.14;
    m_scaleY = print ? 25.0 : 0.75;
    LookUpLineTypes();
    m_jobs = ListDataSet(u"РаботыРесурсы", m_report.m_jobType);
    // The jobs are listed for every row kind, the resources just for these two. Other kinds go on
    // with m_resources empty.
    if (m_t.RowKind == RK_MATERIALS)
        m_resources = ListDataSet(u"Материалы", m_report.m_materialType);
    else if (m_t.RowKind == RK_MACHINES)
        m_resources = ListDataSet(u"Машины", m_report.m_machineType);
    FindCaptionSources();
    if (m_report.m_progress) {
        SendMessageW(m_report.m_progress, PBM_SETRANGE32, 0, LPARAM(3 * m_t.Columns.size()));
        SendMessageW(m_report.m_progress, PBM_SETSTEP, 1, 0);
        SendMessageW(m_report.m_progress, PBM_SETPOS, 0, 0);
    }
    // These two must agree and be ready before the builders run: m_splitting decides whether a
    // column is split, and m_periods decides how many value cells a split row gets.
    m_splitting = IsSplitInterval(m_t.TimeInterval);
    m_periods = ReportPeriods(m_t);

    switch (m_t.RowKind) {
    case RK_PROJECT:
        return BuildStatistics();
    case RK_JOBS_WITH_RESOURCES:
        return BuildJobResources();
    case RK_JOBS:
        return BuildJobs();
    case RK_MATERIALS:
        return BuildResources(false);
    default:
        // Machines, and any unknown kind with an empty resource list.
        return BuildResources(true);
    }
}

// The position handed to the filter is the line's zero-based index in its listed data set, not its
// row in the report.
bool CReportRun::Passes(ILine* line, size_t position) const
{
    if (!m_t.FilterOn)
        return true;
    SReportLineTypes types;
    types.material = m_report.m_materialType;
    types.machine = m_report.m_machineType;
    return PassesReportFilter(line, types, int(position), m_t.Filter);
}

// Null means "no row for this position": the entry is null, is not a plan job, or fails the
// filter. BuildJobs asks this again for each column, which is what keeps the rows of different
// columns in step.
kv::ComPtr<IPlanJobLine> CReportRun::ReportedJob(size_t position) const
{
    ILine* job = m_jobs[position].Get();
    kv::ComPtr<IPlanJobLine> jobLine;
    if (!job || job->QueryInterface(IPlanJobLine::iid, jobLine.PutVoid()) != S_OK || !jobLine || !Passes(job, position))
        return nullptr;
    return jobLine;
}

// Appends an empty column and returns its index in m_columns. A non-empty caption from the view
// takes precedence over the one in the template.
size_t CReportRun::AddColumn(const ReportColumn& column, IViewColumnCaptions* captions, const SColumnOptions& options,
                             bool split, int32_t captionHeight)
{
    std::string caption = column.Caption;
    if (captions) {
        kv::Bstr answer;
        if (SUCCEEDED(captions->GetCellCaption(column.ColumnID, &answer)) && !answer.IsEmpty())
            caption = Ansi(answer.View());
    }
    // A split column names the report period in its caption. A period from 1 March to 31 May 2024
    // appends " с 01.03.2024 по 31.05.2024".
    if (split) {
        char text[96];
        std::snprintf(text, sizeof text, " %02d.%02d.%02d %s %02d.%02d.%04d", m_t.PeriodStart.wDay,
                      m_t.PeriodStart.wMonth, m_t.PeriodStart.wYear, Ansi(u"по").c_str(), m_t.PeriodEnd.wDay,
                      m_t.PeriodEnd.wMonth, m_t.PeriodEnd.wYear);
        caption += " " + Ansi(u"с") + text;
    }
    // A split column is made with width 0; the width from the options goes to its period cells
    // instead.
    m_report.m_columns.emplace_back(caption, kFormatCenter, split ? 0 : options.width, captionHeight,
                                    split ? AllThinBorders() : CaptionBorders(), m_scaleX, m_scaleY);
    CReportCell& cell = m_report.m_columns.back();
    cell.children.clear();
    cell.decimals = options.decimals;
    // The period captions become child 0 of a split column, ahead of the data rows. BuildJobs and
    // AddTotals count on this when they index rows: data row 1 is child 1 here, but child 0 in an
    // unsplit column.
    if (split)
        AddPeriodCaptions(m_t, options.periodTotal, cell, options.width, kRowHeight, m_scaleX, m_scaleY);
    return m_report.m_columns.size() - 1;
}

// Turns a job's day map into its cell. Unsplit, it is one value summed over the report period.
// Split, it is a container with a child per period and, if asked for, the row total last: periods
// of 10, 20 and 5 give children 10, 20, 5 and 35.
CReportCell CReportRun::ComputedCell(const DayMap& map, const SColumnOptions& options, bool split,
                                     uint8_t groupFlag) const
{
    if (!split) {
        CReportCell cell(kFormatCenter, options.decimals, options.width, kRowHeight, SumReportPeriod(map, m_t),
                         AllThinBorders(), m_scaleX, m_scaleY);
        cell.decimals = options.decimals;
        cell.groupFlag = groupFlag;
        return cell;
    }
    // The container has no text or value of its own and is built with scale 1.0; the real scales
    // go to its children.
    CReportCell container(std::string(), kFormatCenter, options.width, kRowHeight, CaptionBorders(), 1.0, 1.0);
    container.groupFlag = groupFlag;
    double total = 0;
    for (const SReportPeriod& period : m_periods) {
        const double value = SumDays(map, period.start, period.end);
        total += value;
        container.children.emplace_back(kFormatCenter, options.decimals, options.width, kRowHeight, value,
                                        AllThinBorders(), m_scaleX, m_scaleY);
        container.children.back().decimals = options.decimals;
        container.children.back().groupFlag = groupFlag;
    }
    // The total depends on both the column's option and the template's RowTotals.
    if (options.periodTotal && m_t.RowTotals) {
        container.children.emplace_back(kFormatCenter, options.decimals, options.width, kRowHeight, total,
                                        AllThinBorders(), m_scaleX, m_scaleY);
        container.children.back().decimals = options.decimals;
        container.children.back().groupFlag = groupFlag;
    }
    return container;
}

// Appends the closing row, so it must run after the column's last data row. Group rows are left
// out of the sum because the rows of their jobs are counted already: a group showing 30 over jobs
// of 10 and 20 totals 30, not 60.
void CReportRun::AddTotals(CReportCell& column, const SColumnOptions& options, bool split, uint16_t id,
                           uint16_t nameID)
{
    if (!split) {
        if (options.total) {
            double sum = 0;
            for (const CReportCell& row : column.children)
                if (!row.groupFlag)
                    sum += row.GetValue();
            // In a jobs report these two columns hold counts, so the total is written as
            // whole-number text, like the rows from CountCell: a sum of 12.0 becomes "12".
            if (m_t.RowKind == RK_JOBS && (id == 119 || id == 120)) {
                column.children.emplace_back(std::to_string(int64_t(sum)), kFormatCenter, options.width, kRowHeight,
                                             TotalBorders(), m_scaleX, m_scaleY);
            } else {
                column.children.emplace_back(kFormatCenter, options.decimals, options.width, kRowHeight, sum,
                                             TotalBorders(), m_scaleX, m_scaleY);
                column.children.back().decimals = options.decimals;
            }
        } else if (id == nameID) {
            column.children.emplace_back(Ansi(u"Итого"), kFormatLeft, options.width, kRowHeight, TotalBorders(),
                                         m_scaleX, m_scaleY);
        } else {
            column.children.emplace_back(std::string(), kFormatCenter, options.width, kRowHeight, TotalBorders(),
                                         m_scaleX, m_scaleY);
        }
        return;
    }
    // The caption row sets the number of cells: three periods and a row total give four. A column
    // with no children gets an empty container.
    const size_t positions = column.children.empty() ? 0 : column.children.front().children.size();
    CReportCell container(std::string(), kFormatCenter, options.width, kRowHeight, AllThinBorders(), 1.0, 1.0);
    for (size_t p = 0; p < positions; ++p) {
        if (!options.total) {
            container.children.emplace_back(std::string(), kFormatCenter, options.width, kRowHeight, TotalBorders(),
                                            m_scaleX, m_scaleY);
            continue;
        }
        double sum = 0;
        // Starts at 1 to skip the caption row. The size test lets a row with fewer cells than
        // captions add nothing at the missing positions.
        for (size_t r = 1; r < column.children.size(); ++r) {
            const CReportCell& row = column.children[r];
            if (!row.groupFlag && p < row.children.size())
                sum += row.children[p].GetValue();
        }
        container.children.emplace_back(kFormatCenter, options.decimals, options.width, kRowHeight, sum,
                                        TotalBorders(), m_scaleX, m_scaleY);
        container.children.back().decimals = options.decimals;
    }
    column.children.push_back(std::move(container));
}

// Ids not listed keep the defaults of SColumnOptions. Here split means that the column may be
// split; BuildJobs also requires a splitting interval.
SColumnOptions CReportRun::JobColumnOptions(uint16_t id)
{
    SColumnOptions o;
    switch (id) {
    case 101:
    case 137:
        o.width = kCodeWidth;
        break;
    case 102:
    case 132:
    case 186:
        o.width = kNameWidth;
        break;
    case 103:
    case 123:
    case 138:
    case 142:
    case 157:
    case 158:
    case 166:
    case 168:
        o.decimals = 6;
        break;
    case 119:
    case 120:
    case 141:
    case 143:
    case 156:
        o.total = true;
        break;
    default:
        // Relies on the numeric order of the CC_ constants. A new id placed inside either range
        // becomes totalled and splittable without further change here.
        if ((id >= CC_COST && id <= CC_BASE_COST) || (id >= CC_PERFORMED_WORKS_COST && id <= CC_BASE_VOLUME))
            o.total = o.split = o.periodTotal = true;
        break;
    }
    return o;
}

// Reads the base plan on first use and keeps it for the run. A plan without one fails the report
// only if some job refers to a base line. The returned pointer is not counted; m_basePlan holds
// the reference.
ILine* CReportRun::BasePlan()
{
    if (m_basePlanRead)
        return m_basePlan.Get();
    kv::ComPtr<IProperty> property;
    if (FAILED(m_report.m_master->GetPropertyByName(u"БазовыйПлан", property.GetAddressOf())) || !property ||
        FAILED(property->GetDataSet(m_basePlan.GetAddressOf())) || !m_basePlan)
        throw SRunFailure{E_FAIL};
    m_basePlanRead = true;
    return m_basePlan.Get();
}

CReportCell CReportRun::CountCell(uint16_t id, ILine* job, const SColumnOptions& options, uint32_t align) const
{
    // Stays 0 if the cell cannot be read, so the row then shows "0".
    int value = 0;
    osgard::GetCellIntByID(job, id, &value);
    return CReportCell(std::to_string(value), align, options.width, kRowHeight, AllThinBorders(), m_scaleX, m_scaleY);
}

// Adds one job's values for a computed column to the map, day by day. When a date, calendar or
// data object that a case tests for is missing, the case returns early and the days not yet added
// are simply absent. BuildJobs still makes a cell from such a map, so the row is kept.
void CReportRun::FillJobDayMap(uint16_t id, ILine* job, IPlanJobLine* jobLine, DayMap& map)
{
    auto eachSubLine = [&](const GUID& type, const std::function<void(ILine*)>& apply) {
        LineList subs;
        osgard::ListSubLines(job, type, 1, subs);
        for (const auto& sub : subs)
            if (sub)
                apply(sub.Get());
    };
    // The job's base-plan line, or null when it has none.
    auto baseLine = [&]() -> kv::ComPtr<ILine> {
        GUID baseID{};
        // An all-zero id counts as no base line. The test comes before BasePlan(), which throws
        // when the document has no base plan, so jobs without a base line do not force that read.
        if (FAILED(jobLine->GetBaseLineID(&baseID)) || SameGuid(baseID, GUID{}))
            return nullptr;
        ILine* basePlan = BasePlan();
        kv::ComPtr<ILine> line;
        if (FAILED(basePlan->GetSubLine(baseID, line.GetAddressOf())))
            return nullptr;
        return line;
    };

    switch (id) {
    case CC_COST: {
        kv::ComPtr<_IData> data;
        kv::ComPtr<IDaysCostDistribution> days;
        // A job whose day distribution cannot be obtained leaves the map empty. The amounts
        // themselves are worked out below from the job's sub lines and additional costs.
        if (FAILED(jobLine->GetDaysCostDistribution(data.GetAddressOf())) || !data ||
            data->QueryInterface(IDaysCostDistribution::iid, days.PutVoid()) != S_OK)
            return;
        std::optional<CJobCalendar> calendar = CalendarOf(job);
        SYSTEMTIME startTime{}, finishTime{};
        jobLine->GetStartDate(&startTime);
        jobLine->GetFinishDate(&finishTime);
        if (!calendar || !SystemTimeIsSet(&startTime) || !SystemTimeIsSet(&finishTime))
            return;
        LineList subs;
        osgard::ListSubLines(job, GUID{}, 1, subs);
        // The two parts use different spans: resources are costed over the slice from WalkDays,
        // additional costs over the stretch from this day to the next.
        WalkDays(*calendar, PastMidnight(DateFromSystemTime(startTime)), DateFromSystemTime(finishTime),
                 [&](const SPlanDate& day, const SPlanDate& from, const SPlanDate& to) {
                     AddToDay(map, day,
                              ResourcesCostInSlice(m_context, from, to, subs) +
                                  AdditionalCostInSlice(m_context, job, day, NextDay(day)));
                 });
        return;
    }
    case CC_MATERIALS_COST:
    case CC_MACHINES_COST:
    case CC_WAGES: {
        // Wages come from the cost lines; the other two ids read the lines of their own resource
        // type.
        const GUID& type = id == CC_MATERIALS_COST  ? m_report.m_materialType
                           : id == CC_MACHINES_COST ? m_report.m_machineType
                                                    : m_report.m_costType;
        eachSubLine(type, [&](ILine* sub) { ResourceCostByDay(m_context, job, sub, map, true); });
        return;
    }
    case CC_LABOUR:
    case CC_MACHINE_HOURS:
        // Labour is the quantity on the cost lines and machine hours the quantity on the machine
        // lines, not their cost.
        eachSubLine(id == CC_LABOUR ? m_report.m_costType : m_report.m_machineType,
                    [&](ILine* sub) { ResourceQuantityByDay(map, job, m_context, sub, true); });
        return;
    case CC_ADDITIONAL_COST: {
        kv::ComPtr<ICalendarSettings> settings = JobCalendarSettings(job);
        std::optional<CJobCalendar> calendar = CalendarOf(job);
        if (!calendar)
            return;
        // An additional cost is charged whole on the job's start or finish day, or spread by
        // working time. The dates come from the job, since the sub line supplies just the amount
        // and the charging mode. With the needed date unset, nothing is added.
        eachSubLine(m_report.m_additionalCostType, [&](ILine* sub) {
            double cost = 0;
            int charging = 0;
            osgard::GetCellDouble(sub, u"Cost", &cost);
            osgard::GetCellInt(sub, u"CostCharging", &charging);
            const std::optional<SPlanDate> start = LineDate(job, u"StartDate");
            const std::optional<SPlanDate> finish = LineDate(job, u"FinishDate");
            if (charging == CC_AT_START && start)
                AddToDay(map, DateMakeDay(start->year, start->month, start->day), cost);
            else if (charging == CC_AT_FINISH && finish)
                AddToDay(map, DateMakeDay(finish->year, finish->month, finish->day), cost);
            if (charging != CC_SPREAD || !start || !finish)
                return;
            const SPlanDate from = PastMidnight(*start);
            const int64_t jobMinutes = WorkingMinutes(m_context.form, from, *finish, job, settings.Get());
            // Guards the division below; a job without working time gets no spread cost.
            if (jobMinutes <= 0)
                return;
            WalkDays(*calendar, from, *finish, [&](const SPlanDate& day, const SPlanDate&, const SPlanDate&) {
                const int64_t dayMinutes = WorkingMinutes(m_context.form, day, NextDay(day), job, settings.Get());
                // Each day takes the share of its working minutes: a cost of 1200 over 2400 job
                // minutes puts 240 on a day of 480.
                AddToDay(map, day, cost * double(dayMinutes) / double(jobMinutes));
            });
        });
        return;
    }
    // Combines the job's own calendar with the dates and price distribution of its base line, so
    // the cost falls on the days of the base plan even if the job has since moved.
    case CC_BASE_COST: {
        kv::ComPtr<ILine> base = baseLine();
        std::optional<CJobCalendar> calendar = CalendarOf(job);
        kv::ComPtr<_IData> data;
        kv::ComPtr<ISumPriceDistribution> sums;
        if (!base || !calendar || FAILED(osgard::GetCellData(base.Get(), u"SumPriceDistribution", data.GetAddressOf())) ||
            !data || data->QueryInterface(ISumPriceDistribution::iid, sums.PutVoid()) != S_OK || !sums)
            return;
        const std::optional<SPlanDate> start = LineDate(base.Get(), u"StartDate");
        const std::optional<SPlanDate> finish = LineDate(base.Get(), u"FinishDate");
        if (!start || !finish)
            return;
        // The form is handed over before the walk, as GetCost is called for each slice inside it.
        // A slice whose cost cannot be read is skipped and the rest still count.
        sums->SetForm(m_context.form);
        WalkDays(*calendar, PastMidnight(*start), *finish,
                 [&](const SPlanDate& day, const SPlanDate& from, const SPlanDate& to) {
                     double cost = 0;
                     if (SUCCEEDED(sums->GetCost(base.Get(), RunSystemTime(from), RunSystemTime(to), &cost)))
                         AddToDay(map, day, cost);
                 });
        return;
    }
    case CC_PERFORMED_WORKS_COST:
        PerformedCostByDay(m_context, job, map);
        return;
    case CC_VOLUME:
        DistributeVolumeByDay(JobCalendarSettings(job).Get(), map, m_context, job, false);
        return;
    case CC_PERFORMED_VOLUME: {
        kv::ComPtr<ICalendarSettings> settings = JobCalendarSettings(job);
        std::optional<CJobCalendar> calendar = CalendarOf(job);
        SYSTEMTIME startTime{}, finishTime{}, performedTime{};
        jobLine->GetStartDate(&startTime);
        jobLine->GetFinishDate(&finishTime);
        jobLine->GetPerformedFinishDate(&performedTime);
        if (!calendar || !SystemTimeIsSet(&startTime) || !SystemTimeIsSet(&performedTime))
            return;
        const SPlanDate start = DateFromSystemTime(startTime);
        SPlanDate performed = DateFromSystemTime(performedTime);
        // A job performed up to its very start would give an empty range, so the end moves on.
        if (!DateNotEqual(start, performed))
            DateAddMinute(performed);
        double volume = 0;
        jobLine->GetVolume(&volume);
        const int64_t planned =
            WorkingMinutes(m_context.form, start, DateFromSystemTime(finishTime), job, settings.Get());
        // Volume per planned working minute, applied to the minutes actually performed: 100 units
        // over 2000 planned minutes give 0.05, so a day of 480 minutes adds 24. With no planned
        // time the rate is 0 instead of a division by zero.
        const double rate = planned > 0 ? volume / double(planned) : 0.0;
        WalkDays(*calendar, start, performed, [&](const SPlanDate& day, const SPlanDate& from, const SPlanDate& to) {
            AddToDay(map, day, double(WorkingMinutes(m_context.form, from, to, job, settings.Get())) * rate);
        });
        return;
    }
    case CC_BASE_VOLUME: {
        // Spreads the base line's volume with the job's calendar settings. Without a base line the
        // map stays empty.
        kv::ComPtr<ILine> base = baseLine();
        if (base)
            DistributeVolumeByDay(JobCalendarSettings(job).Get(), map, m_context, base.Get(), true);
        return;
    }
    default:
        return;
    }
}

// Makes a full pass over the jobs for each column, rebuilding the group records every time. Groups
// have to precede their jobs in m_jobs: a job is matched against groups already met, so one listed
// earlier would add nothing to its group.
HRESULT CReportRun::BuildJobs()
{
    for (const ReportColumn& column : m_t.Columns) {
        Step();
        const uint16_t id = column.ColumnID;
        const SColumnOptions options = JobColumnOptions(id);
        const bool split = options.split && m_splitting;
        const size_t index = AddColumn(column, m_jobCaptions.Get(), options, split, kRowHeight);
        std::vector<SGroupRecord> groups;
        size_t rows = 0;
        for (size_t position = 0; position < m_jobs.size(); ++position) {
            ILine* job = m_jobs[position].Get();
            kv::ComPtr<IPlanJobLine> jobLine = ReportedJob(position);
            if (!jobLine)
                continue;
            // Raised before the cell is appended, so it is the 1-based number of the row being
            // built.
            ++rows;
            int subJobs = 0;
            job->GetSubLineCount(m_report.m_jobType, &subJobs, 1);
            GUID jobID{};
            job->GetID(&jobID);
            std::vector<size_t> ancestors;
            // Each group lists its jobs at every level, so a nested job finds all its reported
            // groups directly. With group A holding group B and B holding job C, a value of 10 in
            // C goes once to A and once to B.
            for (const SGroupRecord& group : groups)
                for (const GUID& sub : group.subJobs)
                    if (SameGuid(sub, jobID)) {
                        ancestors.push_back(group.row);
                        break;
                    }
            const uint8_t groupFlag = subJobs > 0 ? 1 : 0;
            if (subJobs > 0) {
                SGroupRecord record;
                record.row = rows;
                LineList all;
                // Depth 0 asks for jobs at every level, which the ancestor search above depends
                // on.
                osgard::ListSubLines(job, m_report.m_jobType, 0, all);
                for (const auto& sub : all) {
                    GUID subID{};
                    if (sub && SUCCEEDED(sub->GetID(&subID)))
                        record.subJobs.push_back(subID);
                }
                groups.push_back(std::move(record));
            }
            CReportCell& target = m_report.m_columns[index];
            // Columns below this id show what the line stores, so nothing is added up into the
            // groups.
            if (id < kFirstComputedColumn) {
                const uint32_t align = (id == 102 || id == 132 || id == 186) ? kFormatLeft : kFormatCenter;
                target.children.push_back(id == 119 || id == 120 ? CountCell(id, job, options, align)
                                                                 : LineCell(id, job, options, align));
                target.children.back().groupFlag = groupFlag;
                continue;
            }
            DayMap map;
            FillJobDayMap(id, job, jobLine.Get(), map);
            CReportCell cell = ComputedCell(map, options, split, groupFlag);
            // Must come before the cell is moved into the column. The ancestors' cells exist by
            // now, because their rows were finished in earlier passes of the loop.
            for (size_t ancestorRow : ancestors) {
                if (!split) {
                    target.children.at(ancestorRow - 1).AddValue(cell.GetValue());
                    continue;
                }
                // No "- 1" here: child 0 holds the period captions, so the first data row is child
                // 1. The loop covers the row total too, which keeps a group's total equal to the
                // sum of its periods.
                CReportCell& container = target.children.at(ancestorRow);
                for (size_t p = 0; p < cell.children.size() && p < container.children.size(); ++p)
                    container.children[p].AddValue(cell.children[p].GetValue());
            }
            target.children.push_back(std::move(cell));
        }
        // An empty result shows in the first column, so later ones are not started. That column
        // stays in m_columns on return.
        if (rows == 0)
            return E_INVALIDARG;
        if (m_t.ColumnTotals)
            AddTotals(m_report.m_columns[index], options, split, id, 102);
    }
    return S_OK;
}

// The form pointer is not counted, so the context must not outlive the report's hold on the form.
// The ids are copies of whatever was looked up last.
SReportContext CGenerateReport::Context() const
{
    SReportContext context;
    context.form = m_form.Get();
    context.jobType = m_jobType;
    context.materialType = m_materialType;
    context.machineType = m_machineType;
    context.costType = m_costType;
    context.additionalCostType = m_additionalCostType;
    return context;
}

// The boundary where exceptions become result codes; being noexcept, it must let none through.
// Success includes the value 1 from Run, so a caller that needs a filled table cannot rely on
// SUCCEEDED alone.
HRESULT CGenerateReport::BuildReport() noexcept
{
    if (!m_form)
        return E_FAIL;
    try {
        CReportRun run(*this);
        return run.Run();
    } catch (const SRunFailure& failure) {
        return failure.hr;
    } catch (const std::bad_alloc&) {
        // The last handler also takes the out-of-range exception that at() throws in BuildJobs if
        // a group row is missing.
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

}  // namespace reports
