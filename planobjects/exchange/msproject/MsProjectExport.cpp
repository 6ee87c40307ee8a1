/*
 * Exports a plan form to a Microsoft Project file by driving the application through automation
 * calls. Run calls Prepare, which starts the application and collects the plan's data sets, line
 * types, calendar and dates, and then Save, which writes start date, project calendar, resources,
 * jobs, peak units, links and progress in that order. Maps shared by these steps carry resource
 * and task IDs from the step that creates an object to the later ones that refer to it. On success
 * and on failure alike, Run tells an application it has created to quit.
 */
#include "exchange/msproject/MsProjectExport.h"

#include "common/Numeric.h"
#include "common/files/SafeFile.h"
#include "exchange/StatusText.h"
#include "exchange/Automation.h"
#include "exchange/msproject/MsProjectCalendar.h"
#include "idl/QMDocumentLibrary.h"
#include "idl/QMJobLineLibrary.h"
#include "recalc/CellAccess.h"
#include "recalc/PlanRecalcEngine.h"

#include <kvcom/module.h>
#include <kvcom/text.h>
#include <kvwin/windows.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>

namespace osgard {

namespace {

constexpr CLSID kProjectApplication = kv::MakeGuid("36D27C48-A1E8-11D3-BA55-00C04F72F325");
constexpr size_t kMaxText = 254;
constexpr const char16_t* kErrCreate = u"Ошибка создания документа MSProject.";

// Texts handed to MS Project: names get ',' for ';', and
// every text is cut to its first 254 characters.
std::u16string Cut(std::u16string text)
{
    if (text.size() > kMaxText)
        text.resize(kMaxText);
    return text;
}
std::u16string NameText(std::u16string text)
{
    for (char16_t& c : text)
        if (c == u';')
            c = u',';
    return Cut(std::move(text));
}

// Unlike CellReal, a failed read gives what the read left in the value
// rather than 0.
double Real(ILine* line, const char16_t* cell)
{
    double value = 0;
    GetCellDouble(line, cell, &value);
    return value;
}

// Keeps the day and drops the time by copying only year, month and day before the conversion.
double DatePart(const SYSTEMTIME& st)
{
    SYSTEMTIME day{};
    day.wYear = st.wYear;
    day.wMonth = st.wMonth;
    day.wDay = st.wDay;
    DATE date = 0;
    SystemTimeToVariantTime(&day, &date);
    return std::floor(date);
}

// Code, name, unit and price: two lines with the same key are one resource.
using ResourceKey = std::tuple<std::u16string, std::u16string, std::u16string, double>;
// The ID that MS Project gave the resource and the largest units a single job has asked of it. The
// second grows while jobs are exported and is written by ExportMaxUnits; for materials it stays 0.
struct ResourceEntry {
    int id = 0;
    double maxUnits = 0;
};

// The MS Project step a failing call belongs to, for the user's message.
struct Step {
    std::u16string name;
};

// Holds the state of a single export. The import/export state and the form are borrowed and must
// outlive the object.
class CMsProjectExport {
public:
    CMsProjectExport(ImportExportState& state, IForm* form) : m_state(state), m_form(form) {}

    void Run(const std::string& path);

private:
    void Prepare();
    void Save(const std::string& path);
    GUID LineType(const char16_t* name) const;
    void ReadProjectDates();
    void ExportResources(ILine* root, bool machines);
    int AddResource(ILine* line, bool machines);
    int WalkJobs(ILine* parent, int levelChange);
    void ExportJob(ILine* job, IDispatch* task);
    void Assign(int resourceId, int taskId, double units, double work, double cost, bool withCost);
    void ExportLinks();
    void ExportProgress();
    void ExportMaxUnits();
    [[noreturn]] void Fail(const std::u16string& step, HRESULT hr) const;

    ImportExportState& m_state;
    IForm* m_form;
    kv::ComPtr<IDispatch> m_application, m_project, m_tasks, m_resources;
    kv::ComPtr<ICalendarSettings> m_calendar;
    // Roots of the plan's data sets. Prepare fills all four or throws, so the later steps use them
    // without a null check.
    kv::ComPtr<ILine> m_jobs, m_machines, m_materials, m_links;
    GUID m_jobType{}, m_machineType{}, m_materialType{}, m_costType{}, m_extraCostType{};
    // Tells only that a start date is set; the finish date may still be all zeros.
    bool m_hasDates = false;
    SYSTEMTIME m_start{}, m_finish{};
    std::map<ResourceKey, ResourceEntry> m_machineMap, m_materialMap, m_labourMap;
    // Maps a job's GUID to its task ID. GUID has no ordering of its own, so the bytes are
    // compared; walking the map therefore does not follow the order of the tasks.
    std::map<GUID, int, bool (*)(const GUID&, const GUID&)> m_taskMap{
        [](const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }};
};

// Shows the user which step failed and why, then throws RaisedResult. That type differs from
// AutomationFailure on purpose of the handlers above: a failure deep in WalkJobs passes through
// every outer level without a second message box.
void CMsProjectExport::Fail(const std::u16string& step, HRESULT hr) const
{
    std::u16string reason;
    kv::ComPtr<IErrorInfo> info;
    BSTR description = nullptr;
    // The text the failing server left for this thread is preferred; when there is none or it is
    // empty, the HRESULT is shown instead.
    if (GetErrorInfo(0, info.GetAddressOf()) == S_OK && info && SUCCEEDED(info->GetDescription(&description)) &&
        description && *description)
        reason = description;
    SysFreeString(description);
    if (reason.empty()) {
        // The text takes 26 bytes in UTF-8, as each of the six Cyrillic letters needs two, and 27
        // with the terminator.
        char code[32];
        std::snprintf(code, sizeof code, "Ошибка! (0x%08X)", unsigned(hr));
        reason = kv::FromUtf8(code);
    }
    const std::u16string text =
        u"При экспорте " + step + u" произошла следующая ошибка Microsoft Project: " + reason;
    MessageBoxW(GetActiveWindow(), text.c_str(), u"Ошибка", MB_OK | MB_ICONERROR);
    throw RaisedResult{hr};
}

GUID CMsProjectExport::LineType(const char16_t* name) const
{
    kv::ComPtr<ILineTypeInfo> info;
    GUID id{};
    if (FAILED(m_state.typeManager->GetLineTypeInfoByName(name, info.GetAddressOf())) || !info ||
        FAILED(info->GetTypeID(&id)))
        throw RaisedResult{E_FAIL};
    return id;
}

// Gathers all that Save needs and throws at the first thing that is missing, so Save starts with
// every pointer set. The plan's side is checked before a new project is opened.
void CMsProjectExport::Prepare()
{
    if (FAILED(CoCreateInstance(kProjectApplication, nullptr, CLSCTX_ALL, IDispatch::iid, m_application.PutVoid())) ||
        !m_application)
        throw std::u16string(kErrCreate);
    AutoPut(m_application.Get(), u"Visible", AutoArg(false));
    m_state.ConnectDocument(m_form);

    // Zeroed so that the free below gets a null pointer, which it accepts, when the call fails.
    // Only the first master of the form is used.
    CAUUID ids{};
    kv::ComPtr<IMaster> master;
    if (SUCCEEDED(m_form->GetMasterIDs(&ids)) && ids.cElems > 0)
        m_form->GetMaster(ids.pElems[0], master.GetAddressOf());
    CoTaskMemFree(ids.pElems);
    if (!master)
        throw std::u16string(u"Ошибка при получении расчета формы.");
    // std::addressof gives the address of the member itself, whatever an overloaded & of the smart
    // pointer would do.
    const std::pair<const char16_t*, kv::ComPtr<ILine>*> sets[] = {
        {u"РаботыРесурсы", std::addressof(m_jobs)},
        {u"Машины", std::addressof(m_machines)},
        {u"Материалы", std::addressof(m_materials)},
        {u"Связи", std::addressof(m_links)}};
    for (const auto& [name, root] : sets) {
        kv::ComPtr<IProperty> property;
        if (FAILED(master->GetPropertyByName(name, property.GetAddressOf())) || !property ||
            FAILED(property->GetDataSet(root->GetAddressOf())) || !*root)
            throw RaisedResult{E_FAIL};
    }
    m_jobType = LineType(u"Работа");
    m_machineType = LineType(u"Машина");
    m_materialType = LineType(u"Материал");
    m_costType = LineType(u"Затраты");
    m_extraCostType = LineType(u"Доп_затраты");

    if (!AutoCall(m_application.Get(), u"FileNew").IsTrue())
        throw std::u16string(kErrCreate);
    // FileNew answers only success, so the new project is picked up as the active one.
    m_project = AutoGet(m_application.Get(), u"ActiveProject").Object();
    if (!m_project)
        throw std::u16string(u"Ошибка при получении активного проекта.");
    m_tasks = AutoGet(m_project.Get(), u"Tasks").Object();
    if (!m_tasks)
        throw std::u16string(u"Ошибка при получении набора задач.");
    m_resources = AutoGet(m_project.Get(), u"Resources").Object();
    if (!m_resources)
        throw std::u16string(u"Ошибка при получении набора ресурсов.");
    kv::ComPtr<_IData> calendar;
    if (!GetFormPropertyData(m_form, u"Calendar", calendar.GetAddressOf()) || !calendar ||
        calendar->QueryInterface(ICalendarSettings::iid, m_calendar.PutVoid()) != S_OK)
        throw std::u16string(u"Ошибка при получении календаря проекта.");
    ReadProjectDates();
}

void CMsProjectExport::ReadProjectDates()
{
    // Answers false when the date is simply not set; a missing property or one without date data
    // throws instead.
    auto date = [&](const char16_t* name, const char16_t* missing, SYSTEMTIME* out) -> bool {
        kv::ComPtr<IProperty> property;
        if (FAILED(m_form->GetPropertyByName(name, property.GetAddressOf())) || !property)
            throw std::u16string(u"Ошибка при получении календаря проекта.");
        kv::ComPtr<_IData> data;
        kv::ComPtr<IDateTimeData> value;
        if (FAILED(property->GetDataCell(data.GetAddressOf())) || !data ||
            data->QueryInterface(IDateTimeData::iid, value.PutVoid()) != S_OK)
            throw std::u16string(missing);
        // The host's date answers 1 when a date is set, 0 when it is empty.
        return value->IsSet() == 1 && SUCCEEDED(value->GetValue(out));
    };
    m_hasDates = date(u"StartDate", u"Ошибка при получении даты начала проекта.", &m_start);
    // The answer is not needed: without a finish date m_finish stays zero, and the loop over the
    // holiday years then does not run.
    if (m_hasDates)
        date(u"FinishDate", u"Ошибка при получении даты даты начала проекта.", &m_finish);
}

// Creates a resource for a machine or material line, records its ID under the line's key and
// returns it. A failing call is reported under the resource's name.
int CMsProjectExport::AddResource(ILine* line, bool machines)
{
    const std::u16string name = NameText(CellText(line, u"Name"));
    try {
        kv::ComPtr<IDispatch> resource =
            AutoCall(m_resources.Get(), u"Add", {AutoArg(name), AutoArg::Missing()}).Object();
        AutoPut(resource.Get(), u"Type", AutoArg(machines ? 0 : 1));
        AutoPut(resource.Get(), u"Code", AutoArg(Cut(CellText(line, u"Code"))));
        const std::u16string unit = CellText(line, u"Unit");
        const double price = Real(line, u"Price");
        // The key takes the full texts, not the cut ones sent to MS Project, because ExportJob
        // builds its keys from the full texts too and would not find the entry otherwise.
        const int id = AutoGet(resource.Get(), u"ID").Int();
        (machines ? m_machineMap : m_materialMap)[{CellText(line, u"Code"), CellText(line, u"Name"), unit, price}] = {
            id, 0};
        AutoPut(resource.Get(), u"StandardRate", AutoArg(price));
        AutoPut(resource.Get(), u"Group", AutoArg(std::u16string(machines ? u"Машины" : u"Материалы")));
        if (!machines) {
            // A unit that is refused as a label is tried once more with a dot added, so "т"
            // becomes "т."; a second refusal reaches the outer handler and ends the export.
            try {
                AutoPut(resource.Get(), u"MaterialLabel", AutoArg(Cut(unit)));
            } catch (const AutomationFailure&) {
                AutoPut(resource.Get(), u"MaterialLabel", AutoArg(Cut(unit + u".")));
            }
        }
        return id;
    } catch (const AutomationFailure& f) {
        Fail(name.empty() ? u"ресурса" : name, f.hr);
    }
}

void CMsProjectExport::ExportResources(ILine* root, bool machines)
{
    std::vector<kv::ComPtr<ILine>> lines;
    ListSubLines(root, GUID_NULL, 1, lines);
    for (const auto& line : lines)
        if (line)
            AddResource(line.Get(), machines);
}

// Assigns a resource to a task by their IDs. With `withCost` only the cost is written and the
// units and work passed are ignored; otherwise both of those are written and the cost is ignored.
void CMsProjectExport::Assign(int resourceId, int taskId, double units, double work, double cost, bool withCost)
{
    kv::ComPtr<IDispatch> resource = AutoGet(m_resources.Get(), u"Item", {AutoArg(resourceId)}).Object();
    kv::ComPtr<IDispatch> assignments = AutoGet(resource.Get(), u"Assignments").Object();
    kv::ComPtr<IDispatch> assignment =
        AutoCall(assignments.Get(), u"Add", {AutoArg(taskId), AutoArg(resourceId)}).Object();
    if (withCost) {
        AutoPut(assignment.Get(), u"Cost", AutoArg(cost));
        return;
    }
    AutoPut(assignment.Get(), u"Units", AutoArg(units));
    AutoPut(assignment.Get(), u"Work", AutoArg(work));
}

// Fills in a task that has no child jobs: duration, constraint, the four kinds of resources and,
// last, its own calendar. A line that is not a plan job leaves the task with its name only.
void CMsProjectExport::ExportJob(ILine* line, IDispatch* task)
{
    kv::ComPtr<IPlanJobLine> job;
    if (line->QueryInterface(IPlanJobLine::iid, job.PutVoid()) != S_OK || !job)
        return;
    int calcType = 0;
    job->GetDurationCalcType(&calcType);
    if (calcType == 3) {
        SYSTEMTIME d{};
        job->GetDurationTime(&d);
        AutoPut(task, u"EffortDriven", AutoArg(true));
        // Turns round-the-clock time into minutes of eight-hour days: 3 days are 4320 minutes, and
        // a third of that, 1440, is three days of 480.
        AutoPut(task, u"Duration", AutoArg(double(d.wDay * 1440 + d.wHour * 60 + d.wMinute) / 3));
    }
    JobSide side = JS_EARLY;
    job->GetSide(&side);
    // Indexed by the numeric value of JobSide, so the two orders must be kept in step; side 7, for
    // instance, gives constraint 3. The range check below guards the lookup.
    static const int kConstraint[] = {2, 0, 1, 4, 5, 6, 7, 3};
    if (side < 0 || side > 7)
        throw RaisedResult{E_FAIL};
    AutoPut(task, u"ConstraintType", AutoArg(kConstraint[side]));
    // Only these sides carry a date: a fixed job its start date, the ones from JS_NOT_EARLIER on
    // their constraint date.
    if (side == JS_FIXED || side >= JS_NOT_EARLIER) {
        SYSTEMTIME when{};
        side == JS_FIXED ? job->GetStartDate(&when) : job->GetConstraintDate(&when);
        AutoPut(task, u"ConstraintDate", AutoArg::Date(DatePart(when)));
    }
    const int taskId = AutoGet(task, u"ID").Int();
    double volume = 0;
    job->GetVolume(&volume);

    std::vector<kv::ComPtr<ILine>> subs;
    ListSubLines(line, m_machineType, 1, subs);
    for (const auto& machine : subs) {
        const double daySpending = Real(machine.Get(), u"DaySpending");
        ResourceKey key{CellText(machine.Get(), u"Code"), CellText(machine.Get(), u"Name"),
                        CellText(machine.Get(), u"Unit"), Real(machine.Get(), u"Price")};
        // A machine absent from the machine list is added now. Without this the lookup below would
        // create an entry with ID 0.
        if (!m_machineMap.count(key))
            AddResource(machine.Get(), true);
        ResourceEntry& entry = m_machineMap[key];
        // An eighth of the daily spending gives the units and spending times duration times 60 the
        // work in minutes: 16 a day over 5 days is 2 units and 4800 minutes, the same as 2 units
        // for five days of 480.
        Assign(entry.id, taskId, daySpending * 0.125, daySpending * Real(machine.Get(), u"Duration") * 60, 0, false);
        entry.maxUnits = std::max(entry.maxUnits, daySpending * 0.125);
    }
    ListSubLines(line, m_materialType, 1, subs);
    for (const auto& material : subs) {
        double rate = Real(material.Get(), u"Rate");
        // A rate of -1 counts as no consumption; the material is still assigned, with zero units.
        if (rate == -1)
            rate = 0;
        ResourceKey key{CellText(material.Get(), u"Code"), CellText(material.Get(), u"Name"),
                        CellText(material.Get(), u"Unit"), Real(material.Get(), u"Price")};
        if (!m_materialMap.count(key))
            AddResource(material.Get(), false);
        // Units here are the whole quantity for the job: a rate of 0.5 on a volume of 200 gives
        // 100.
        Assign(m_materialMap[key].id, taskId, rate * volume, 0, 0, false);
    }
    ListSubLines(line, m_costType, 1, subs);
    for (const auto& labour : subs) {
        const double rate = Real(labour.Get(), u"Rate");
        // Skipped as there is no work to assign, and because the price is divided by this rate
        // below.
        if (common::IsNearlyEqual(rate, 0))
            continue;
        const std::u16string code = CellText(labour.Get(), u"Code");
        const bool machinists = code == u"2";
        const double price = Real(labour.Get(), u"Price");
        ResourceKey key{code, CellText(labour.Get(), u"Name"), CellText(labour.Get(), u"Unit"), price};
        if (!m_labourMap.count(key)) {
            // Workers and machinists share one counter, so a first worker is number 1 and a
            // machinist added next is number 2.
            const std::u16string name = Cut((machinists ? u"Машинист " : u"Рабочий ") +
                                            kv::FromUtf8(std::to_string(m_labourMap.size() + 1)));
            kv::ComPtr<IDispatch> resource =
                AutoCall(m_resources.Get(), u"Add", {AutoArg(name), AutoArg::Missing()}).Object();
            AutoPut(resource.Get(), u"Type", AutoArg(0));
            // The line's price covers `rate` hours, so a price of 300 at a rate of 1.5 gives 200
            // an hour.
            AutoPut(resource.Get(), u"StandardRate", AutoArg(price / rate));
            AutoPut(resource.Get(), u"Group", AutoArg(std::u16string(machinists ? u"Машинисты" : u"Рабочие")));
            m_labourMap[key] = {AutoGet(resource.Get(), u"ID").Int(), 0};
        }
        int count = 0;
        machinists ? job->GetMachinesQuantity(&count) : job->GetBrigadesQuantity(&count);
        ResourceEntry& entry = m_labourMap[key];
        // Hours per unit of volume become minutes: 1.5 on a volume of 20 is 30 hours, or 1800.
        Assign(entry.id, taskId, count, rate * volume * 60, 0, false);
        // Keeps the peak of a single job: counts of 2 and then 3 leave 3.
        entry.maxUnits = std::max(entry.maxUnits, double(count));
    }
    ListSubLines(line, m_extraCostType, 1, subs);
    // Each extra cost line gets a resource of its own, with no lookup by key, and is assigned by
    // its cost alone.
    for (const auto& extra : subs) {
        kv::ComPtr<IDispatch> resource =
            AutoCall(m_resources.Get(), u"Add", {AutoArg(Cut(CellText(extra.Get(), u"Name"))), AutoArg::Missing()})
                .Object();
        AutoPut(resource.Get(), u"Type", AutoArg(2));
        AutoPut(resource.Get(), u"Group", AutoArg(std::u16string(u"Дополнительные затраты")));
        Assign(AutoGet(resource.Get(), u"ID").Int(), taskId, 0, 0, Real(extra.Get(), u"Cost"), true);
    }
    MsProjectContext context{m_application.Get(), m_project.Get(), m_calendar.Get(), m_hasDates, m_start, m_finish};
    // A null answer means that the job follows the project calendar, and the task's calendar is
    // then left alone.
    if (kv::ComPtr<IDispatch> own = ExportMsProjectCalendar(context, job.Get())) {
        AutoResult name = AutoGet(own.Get(), u"Name");
        VARIANT copy{};
        VariantCopy(&copy, name.Put());
        AutoPut(task, u"Calendar", AutoArg(std::u16string(copy.vt == VT_BSTR && copy.bstrVal ? copy.bstrVal : u"")));
        VariantClear(&copy);
        // Makes the task follow the job's calendar alone, without the working times of its
        // resources.
        AutoPut(task, u"IgnoreResourceCalendar", AutoArg(true));
    }
}

// Returns how many outline levels the last task written lies below `parent`'s.
int CMsProjectExport::WalkJobs(ILine* parent, int levelChange)
{
    std::vector<kv::ComPtr<ILine>> jobs;
    ListSubLines(parent, m_jobType, 1, jobs);
    int last = 0;
    bool first = true;
    for (const auto& line : jobs) {
        if (!line)
            continue;
        // A new task starts at the level of the one before it, so the first child moves by
        // levelChange and a later sibling moves back by the depth reached. If A holds B and D, and
        // B holds C, then B and C each go in one level and D goes out one.
        const int change = first ? levelChange : -last;
        first = false;
        std::u16string number;
        GetCellText(line.Get(), u"Number", number);
        try {
            kv::ComPtr<IDispatch> task =
                AutoCall(m_tasks.Get(), u"Add", {AutoArg(NameText(CellText(line.Get(), u"Name")))}).Object();
            AutoPut(task.Get(), u"Estimated", AutoArg(false));
            GUID id{};
            line->GetID(&id);
            // Recorded before the children are walked and for parent jobs as well, since links may
            // point to either.
            m_taskMap[id] = AutoGet(task.Get(), u"ID").Int();
            for (int i = 0; i < std::abs(change); ++i)
                AutoCall(task.Get(), change > 0 ? u"OutlineIndent" : u"OutlineOutdent");
            std::vector<kv::ComPtr<ILine>> children;
            ListSubLines(line.Get(), m_jobType, 1, children);
            // A job with children becomes a summary task: it gets a name and a level, while its
            // details come from the children.
            if (!children.empty()) {
                last = WalkJobs(line.Get(), 1) + 1;
                continue;
            }
            ExportJob(line.Get(), task.Get());
            last = 0;
        } catch (const AutomationFailure& f) {
            Fail(number.empty() ? u"работы" : u"работы №" + number, f.hr);
        }
    }
    return last;
}

// Has to run after all jobs, when the peaks are final. A machine from the list that no job uses is
// written with 0.
void CMsProjectExport::ExportMaxUnits()
{
    for (auto* map : {&m_machineMap, &m_labourMap})
        for (const auto& [key, entry] : *map) {
            kv::ComPtr<IDispatch> resource = AutoGet(m_resources.Get(), u"Item", {AutoArg(entry.id)}).Object();
            AutoPut(resource.Get(), u"MaxUnits", AutoArg(entry.maxUnits));
        }
}

// Needs the complete task map, so it runs after WalkJobs. A link with an end that was not exported
// is passed over.
void CMsProjectExport::ExportLinks()
{
    std::vector<kv::ComPtr<ILine>> links;
    ListSubLines(m_links.Get(), GUID_NULL, 1, links);
    for (const auto& link : links) {
        if (!link)
            continue;
        GUID from{}, to{};
        int type = 0;
        GetCellGuid(link.Get(), u"StartJobID", &from);
        GetCellGuid(link.Get(), u"FinishJobID", &to);
        GetCellInt(link.Get(), u"Type", &type);
        std::u16string delay = CellText(link.Get(), u"Delay");
        const auto start = m_taskMap.find(from), finish = m_taskMap.find(to);
        if (start == m_taskMap.end() || finish == m_taskMap.end())
            continue;
        // The two numberings run in opposite directions: 0 becomes 3, 1 becomes 2, and back.
        // Values outside 0 to 3 go through unchanged.
        if (type >= 0 && type <= 3)
            type = 3 - type;
        // The delay is sent as text with the day suffix, 5 as "5д"; an empty one is left out of
        // the call.
        if (!delay.empty())
            delay += u"д";
        // The dependency is added to the task at the finish end and names the start task as its
        // predecessor.
        kv::ComPtr<IDispatch> task = AutoGet(m_tasks.Get(), u"Item", {AutoArg(finish->second)}).Object();
        kv::ComPtr<IDispatch> predecessor = AutoGet(m_tasks.Get(), u"Item", {AutoArg(start->second)}).Object();
        kv::ComPtr<IDispatch> dependencies = AutoGet(task.Get(), u"TaskDependencies").Object();
        AutoCall(dependencies.Get(), u"Add",
                 {AutoArg(predecessor.Get()), AutoArg(type), delay.empty() ? AutoArg::Missing() : AutoArg(delay)});
    }
}

// Writes the completion of jobs without children; summary tasks are passed over.
void CMsProjectExport::ExportProgress()
{
    for (const auto& [id, taskId] : m_taskMap) {
        kv::ComPtr<ILine> line;
        if (FAILED(m_jobs->GetSubLine(id, line.GetAddressOf())) || !line)
            continue;
        int children = 0;
        line->GetSubLineCount(m_jobType, &children, 1);
        kv::ComPtr<IPlanJobLine> job;
        if (children > 0 || line->QueryInterface(IPlanJobLine::iid, job.PutVoid()) != S_OK)
            continue;
        double percent = 0;
        job->GetCompletionPer(&percent);
        kv::ComPtr<IDispatch> task = AutoGet(m_tasks.Get(), u"Item", {AutoArg(taskId)}).Object();
        AutoPut(task.Get(), u"PercentComplete", AutoArg(percent));
    }
}

void CMsProjectExport::Save(const std::string& path)
{
    // Runs the work at once and reports an automation failure under the step's name. Raised texts
    // and RaisedResult pass through untouched.
    auto step = [&](const char16_t* name, auto&& work) {
        try {
            work();
        } catch (const AutomationFailure& f) {
            Fail(name, f.hr);
        }
    };
    step(u"общей информации о проекте", [&] {
        if (m_hasDates) {
            AutoGet(m_project.Get(), u"Index");
            AutoPut(m_project.Get(), u"ProjectStart", AutoArg::Date(DatePart(m_start)));
        }
    });
    MsProjectContext context{m_application.Get(), m_project.Get(), m_calendar.Get(), m_hasDates, m_start, m_finish};
    // Comes before the jobs because their calendars are created as copies of this one.
    step(u"календаря работ", [&] { ExportMsProjectCalendar(context, nullptr); });
    // Resources come before the jobs so that ExportJob finds them by key and only has to add the
    // ones missing from the lists.
    ExportResources(m_machines.Get(), true);
    ExportResources(m_materials.Get(), false);
    WalkJobs(m_jobs.Get(), 0);
    step(u"ресурса", [&] { ExportMaxUnits(); });
    step(u"связей", [&] { ExportLinks(); });
    step(u"выполнения", [&] { ExportProgress(); });

    // MS Project replaces the target only once the new file is complete.
    step(u"общей информации о проекте", [&] { AutoGet(m_project.Get(), u"Summary"); });
    bool saved = false;
    step(u"общей информации о проекте", [&] {
        saved = AutoCall(m_application.Get(), u"FileSaveAs", {AutoArg(kv::FromUtf8(path))}).IsTrue();
    });
    // A refused save may come back as a plain false without an exception, so the answer is checked
    // on its own.
    if (!saved)
        throw std::u16string(u"Ошибка при сохранении документа MSProject");
}

void CMsProjectExport::Run(const std::string& path)
{
    TemporaryStatus status(u"Экспорт...");
    try {
        Prepare();
        Save(path);
    } catch (...) {
        // The application is still empty when creating it failed. An automation failure of Quit is
        // dropped here so that the caller gets the original exception.
        if (m_application) {
            try {
                AutoCall(m_application.Get(), u"Quit", {AutoArg(0)});
            } catch (const AutomationFailure&) {
            }
        }
        throw;
    }
    const bool quit = AutoCall(m_application.Get(), u"Quit", {AutoArg(0)}).IsTrue();
    // By now the file is already saved; the caller still gets an error if the application does not
    // agree to quit.
    if (!quit)
        throw std::u16string(u"Ошибка при закрытии документа MSProject");
}

}  // namespace

// Errors reach the caller as a raised text, as RaisedResult, or as AutomationFailure from calls
// outside a named step, such as those in Prepare.
void ExportToMsProject(ImportExportState& state, IForm* form, const std::string& path)
{
    CMsProjectExport(state, form).Run(path);
}

}  // namespace osgard
