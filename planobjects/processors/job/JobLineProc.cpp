#include "processors/job/JobLineProc.h"

#include "workingdays/CalendarDayScope.h"
#include "processors/job/JobProcHelpers.h"
#include "processors/job/JobRules.h"

#include "common/NumberText.h"
#include "helpers/Numeric.h"
#include "recalc/CellAccess.h"
#include "recalc/NetworkSchedule.h"
#include "recalc/PlanRecalcEngine.h"

#include "idl/Calendar.h"
#include "idl/Host.h"
#include "idl/QMJobLineLibrary.h"
#include "idl/ResourceData.h"

#include <kvcom/module.h>
#include <kvcom/variant.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace osgard::jobproc {

std::u16string NumberText(long long value)
{
    std::u16string text;
    common::AppendWholeNumber(text, value);
    return text;
}

std::u16string DaysText(int days)
{
    std::u16string text;
    common::AppendWholeNumber(text, days);
    text += u" дн";
    return text;
}

BSTR DaysBstr(int days, kv::Bstr& scratch)
{
    // Floats of a large plan run to years: the table covers eleven of them.
    constexpr int kShared = 4096;
    // One table for the process, made on first use and only read after; it
    // lives as long as the process.
    static const std::vector<kv::Bstr>* const shared = [] {
        auto* texts = new std::vector<kv::Bstr>;
        texts->reserve(kShared);
        for (int d = 0; d < kShared; ++d)
            texts->emplace_back(DaysText(d));
        return texts;
    }();
    if (days >= 0 && days < kShared)
        return (*shared)[size_t(days)].Get();
    scratch = DaysText(days);
    return scratch.Get();
}


GUID LineGuid(ILine* line)
{
    GUID id{};
    if (line)
        line->GetID(&id);
    return id;
}

SPlanDate JobDate(IPlanJobLine* job, HRESULT (IPlanJobLine::*get)(SYSTEMTIME*) noexcept)
{
    SYSTEMTIME st{};
    if (job)
        (job->*get)(&st);
    return DateFromSystemTime(st);
}


int IsOuterJob(IPlanJobLine* job)
{
    LONG outer = 0;
    if (!job || FAILED(job->IsOuterJob(&outer)))
        return 0;
    return outer;
}

int IsOuterJobObject(IUnknown* object) { return IsOuterJob(Query<IPlanJobLine>(object)); }

bool GetFormStartDateData(IForm* form, _IData** data)
{
    kv::ComPtr<_IData> d;
    if (!form || !GetFormPropertyData(form, u"StartDate", d.GetAddressOf()) || !d)
        return false;
    if (data)
        *data = d.Detach();
    return true;
}

namespace {

// The "РаботыРесурсы" roots of every master of the form.
HRESULT JobRoots(IForm* form, std::vector<kv::ComPtr<ILine>>& roots)
{
    CAUUID ids{};
    const HRESULT hr = form->GetMasterIDs(&ids);
    if (FAILED(hr))
        return hr;
    for (ULONG i = 0; i < ids.cElems; ++i) {
        kv::ComPtr<IMaster> master;
        kv::ComPtr<IProperty> prop;
        kv::ComPtr<ILine> set;
        if (FAILED(form->GetMaster(ids.pElems[i], master.GetAddressOf())) || !master ||
            FAILED(master->GetPropertyByName(u"РаботыРесурсы", prop.GetAddressOf())) || !prop ||
            FAILED(prop->GetDataSet(set.GetAddressOf())) || !set)
            continue;
        roots.push_back(set);
    }
    CoTaskMemFree(ids.pElems);
    return S_OK;
}

HRESULT WalkRootJobs(IForm* form, int firstLevel, void (*visit)(IPlanJobLine*, void*), void* ctx)
{
    if (!form)
        return E_POINTER;
    try {
        std::vector<kv::ComPtr<ILine>> roots;
        const HRESULT hr = JobRoots(form, roots);
        if (FAILED(hr))
            return hr;
        for (const auto& root : roots) {
            GUID type{};
            root->GetType(&type);
            for (const auto& sub : SubLines(root, type, firstLevel))
                if (auto job = Query<IPlanJobLine>(sub))
                    visit(job, ctx);
        }
    } catch (...) {
        return E_FAIL;
    }
    return S_OK;
}

}  // namespace

HRESULT SumFirstLevelJobCost(IForm* form, double* total)
{
    if (!total)
        return E_POINTER;
    *total = 0;
    return WalkRootJobs(
        form, 1,
        [](IPlanJobLine* job, void* ctx) {
            double cost = 0;
            if (SUCCEEDED(job->GetCost(&cost)))
                *static_cast<double*>(ctx) += cost;
        },
        total);
}

HRESULT UpdateContractPriceShares(IForm* form)
{
    double total = 0;
    HRESULT hr = SumFirstLevelJobCost(form, &total);
    if (FAILED(hr) || !(total > 0))
        return hr;
    return WalkRootJobs(
        form, 0,
        [](IPlanJobLine* job, void* ctx) {
            double cost = 0;
            if (SUCCEEDED(job->GetCost(&cost)))
                job->SetContractPriceShare(cost / *static_cast<double*>(ctx) * 100);
        },
        &total);
}

bool SJobSummary::ReadFrom(IPlanJobLine* job)
{
    if (!job)
        return false;
    SJobSummary s;
    SYSTEMTIME d{};
    job->GetVolume(&s.Volume);
    if (SUCCEEDED(job->GetDurationTime(&d)))
        s.DurationDays = 30 * d.wMonth + 7 * d.wDayOfWeek + d.wDay;
    job->GetStartDate(&s.Start);
    job->GetFinishDate(&s.Finish);
    job->GetDurationCalcType(&s.DurationCalcType);
    *this = s;
    return true;
}

bool SJobSummary::ReadChangedJobSummary(CPlanRecalcEngine* engine)
{
    if (!engine || !engine->Root(RT_JOBS))
        return false;
    const LineKind kind = engine->Change().lineKind;
    if (kind != LineKind::Job && kind != LineKind::Material && kind != LineKind::Machine)
        return false;
    kv::ComPtr<ILine> line;
    if (!(line = engine->FindLine(RT_JOBS, engine->Change().line)))
        return false;
    kv::ComPtr<IPlanJobLine> job;
    if (kind == LineKind::Job)
        job = Query<IPlanJobLine>(line);
    else
        FindOwnerJob(line, job.GetAddressOf());
    return ReadFrom(job);
}

// --- the processor

HRESULT CJobLineProc::Attach(CPlanRecalcEngine* engine)
{
    if (!engine)
        return E_FAIL;
    m_pEngine = engine;
    // Another plan's links and calendar days.
    m_JobLinks.Invalidate();
    m_bLastFloatMarked = false;
    m_WorkingDays.Clear();
    return S_OK;
}

void CJobLineProc::SetCurrentJob(IPlanJobLine* job) { m_pJob = job; }
IPlanJobLine* CJobLineProc::CurrentJob() const noexcept { return m_pJob.Get(); }
void CJobLineProc::ReleaseJob() { m_pJob = nullptr; }

kv::ComPtr<ILine> CJobLineProc::JobsRootLine(const GUID& id) const
{
    if (m_FinishLines.active)
        if (const kv::ComPtr<ILine>* known = m_FinishLines.lines.Find(id))
            return *known;
    kv::ComPtr<ILine> line;
    if (m_pEngine && m_pEngine->Root(RT_JOBS))
        line = m_pEngine->FindLine(RT_JOBS, id);
    if (m_FinishLines.active) {
        try {
            *m_FinishLines.lines.TryEmplace(id).first = line;
        } catch (const std::bad_alloc&) {
            // Not kept: looked up again next time.
        }
    }
    return line;
}

kv::ComPtr<ILine> CJobLineProc::BasePlanLine(IPlanJobLine* job) const
{
    GUID base{};
    kv::ComPtr<ILine> line;
    if (!job || !m_pEngine || !m_pEngine->Root(RT_BASE_PLAN) || FAILED(job->GetBaseLineID(&base)) ||
        base == GUID_NULL)
        return line;
    line = m_pEngine->FindLine(RT_BASE_PLAN, base);
    return line;
}

inline bool CJobLineProc::IsJobCell(int index) const
{
    const int id = m_pEngine->JobCells()[index];
    return id >= 0 && id == m_pEngine->Change().cell;
}

HRESULT FindJobByBaseLine(CPlanRecalcEngine* engine, ILine* baseLine, IPlanJobLine** job)
{
    if (!baseLine || !job)
        return E_INVALIDARG;
    *job = nullptr;
    const GUID id = LineGuid(baseLine);
    if (!engine)
        return S_OK;
    for (const auto& line : SubLines(engine->Root(RT_JOBS), engine->LineType(LT_JOB), 0)) {
        auto j = Query<IPlanJobLine>(line);
        GUID base{};
        if (j && SUCCEEDED(j->GetBaseLineID(&base)) && base == id) {
            *job = j.Detach();
            break;
        }
    }
    return S_OK;
}

HRESULT CJobLineProc::FindJobByBaseLine(ILine* baseLine, IPlanJobLine** job)
{
    return jobproc::FindJobByBaseLine(m_pEngine, baseLine, job);
}

int CJobLineProc::Prepare()
{
    if (!m_pEngine)
        return E_FAIL;
    CPlanRecalcEngine& e = *m_pEngine;
    int result = 1;
    m_pPreparedLine = nullptr;
    RestorePerformedFinishDates();
    // Lines removed or moved may take costs off the first level or bring
    // them there; a cell change does not (a job's cost is written by this
    // processor alone, which forgets the sum as it writes one), nor does a
    // line coming in (the share update looks at its cost).
    if (e.Change().kind != EK_LINE_INSERTED && e.Change().kind != EK_CELL_CHANGED)
        m_nSharesIdleStep = 0;

    // Every group is marked while the flags stand; marked once, the groups
    // stay in the set until the finish step empties it, so one pass serves
    // every change of the call.
    if (!e.Regrouping() && !e.StartDateRead()) {
        m_bAllGroupsMarked = false;
    } else if (!m_bAllGroupsMarked) {
        for (const auto& line : SubLines(e.Root(RT_JOBS), e.LineType(LT_JOB), 0)) {
            kv::ComPtr<IPlanJobLine> owner;
            if (FindOwnerJob(line, owner.GetAddressOf()))
                m_GroupJobs.Add(LineGuid(owner));
        }
        m_bAllGroupsMarked = true;
    }

    const LineKind kind = e.Change().lineKind;
    const int item = e.Change().kind;
    if (kind == LineKind::BaseJob || kind == LineKind::Cost || kind == LineKind::ExtraCost)
        return 0;

    if (kind == LineKind::Machine && item == EK_CELL_CHANGED && e.MachineCells()[HC_Duration] >= 0 &&
        e.Change().cell == e.MachineCells()[HC_Duration]) {
        SJobSummary summary;
        summary.ReadChangedJobSummary(&e);
        auto machine = JobsRootLine(e.Change().line);
        if (!machine)
            return E_FAIL;
        if (summary.DurationCalcType == DCT_FromResources) {
            FindOwnerJob(machine, m_pJob.ReleaseAndGetAddressOf());
            CalcDurationFromResources(0, 1);
            ReleaseJob();
        }
    }

    if (kind == LineKind::Machine && item == EK_CELL_CHANGED && e.MachineCells()[HC_Name] >= 0 &&
        e.Change().cell == e.MachineCells()[HC_Name]) {
        const HRESULT hr = UnlinkRenamedMachine();
        if (FAILED(hr))
            return hr;
    }

    if ((kind == LineKind::Machine || kind == LineKind::Material) && e.Change().dataSet == DataSet::Jobs &&
        (item == EK_FORM_PROPERTY || item == EK_CELL_CHANGED || item == EK_LINE_INSERTED ||
         item == EK_LINE_REMOVED)) {
        result = 0;
        if (item == EK_LINE_INSERTED || item == EK_LINE_REMOVED) {
            auto line = JobsRootLine(item == EK_LINE_INSERTED ? e.Change().line : e.Change().removedFrom);
            if (!line)
                return 0;
            RebuildDistribution(line);
        }
    }

    // A link line moved changes the order of its job's links, which decides
    // between links that leave the same room.
    if (kind == LineKind::Link && e.Change().dataSet == DataSet::Links &&
        (item == EK_CELL_CHANGED || item == EK_LINE_INSERTED || item == EK_LINE_REMOVED || item == EK_LINE_MOVED ||
         item == EK_LINE_CHANGED))
        result = 0;

    if (kind == LineKind::Job) {
        if (item == EK_CELL_CHANGED)
            result = PrepareJobCell();
        else if (item == EK_FORM_PROPERTY)
            result = PrepareFormProperty();
        else if (item == EK_LINE_INSERTED || item == EK_LINE_REMOVED || item == EK_LINE_MOVED ||
                 item == EK_LINE_CHANGED)
            result = 0;
    }
    ReleaseJob();
    if (result != 0)
        m_pPreparedLine = nullptr;
    return result;
}

namespace {

kv::ComPtr<IUnknown> MakeGuidData(const GUID& id)
{
    kv::ComPtr<_IData> data;
    if (FAILED(CoCreateInstance(CLSID_GuidData, nullptr, CLSCTX_ALL, _IData::iid, data.PutVoid())) || !data)
        return {};
    auto guid = Query<IGuidData>(data);
    if (!guid || FAILED(guid->SetGUID(id)))
        return {};
    return kv::ComPtr<IUnknown>(data.Get());
}

}  // namespace

// A machine sub-line that takes another name no longer belongs to the
// project's machine resources of the old name.
HRESULT CJobLineProc::UnlinkRenamedMachine()
{
    CPlanRecalcEngine& e = *m_pEngine;
    auto machine = JobsRootLine(e.Change().line);
    kv::ComPtr<IPlanJobLine> owner;
    if (!machine || !FindOwnerJob(machine, owner.GetAddressOf()))
        return E_FAIL;
    std::u16string name;
    GetCellText(machine, u"Name", name);
    auto jobId = MakeGuidData(LineGuid(owner));
    auto lineId = MakeGuidData(e.Change().line);
    if (!jobId || !lineId)
        return E_FAIL;
    for (const auto& resource : SubLines(e.Root(RT_MACHINES), GUID_NULL, 1)) {
        kv::ComPtr<_IData> data;
        if (FAILED(GetCellData(resource, u"JobsGUID", data.GetAddressOf())))
            continue;
        auto list = Query<IJobLinkList>(data);
        int index = -1;
        if (!list || FAILED(list->Find(jobId, lineId, &index)) || index < 0)
            continue;
        std::u16string resourceName;
        GetCellText(resource, u"Name", resourceName);
        if (resourceName != name)
            list->RemoveAt(index, 0);
    }
    return S_OK;
}

int CJobLineProc::PrepareFormProperty()
{
    AggregateMarkedGroups();
    for (const auto& entry : m_pEngine->LeafJobs()) {
        auto job = Query<IPlanJobLine>(entry);
        if (!job)
            return E_FAIL;
        m_pJob = job;
        if (!IsOuterJob(job)) {
            int t = 0;
            job->GetDurationCalcType(&t);
            if (t == DCT_Entered)
                FormatDurationText();
            else if (t == DCT_FromProduction)
                CalcDurationFromProduction();
            else if (t == DCT_FromResources)
                CalcDurationFromResources(0, 1);
        }
        ReleaseJob();
    }
    return 1;
}

int CJobLineProc::PrepareJobCell()
{
    CPlanRecalcEngine& e = *m_pEngine;
    auto line = e.FindChangedLine(RT_JOBS);
    if (!line)
        return E_FAIL;
    m_pJob = e.FindChangedJob();
    if (!m_pJob)
        return E_FAIL;
    IPlanJobLine* job = m_pJob.Get();
    int result = 0;
    const bool group = SubLineCount(line, e.LineType(LT_JOB), 1) > 0;
    m_pPreparedLine = line;
    m_PreparedID = e.Change().line;
    m_bPreparedGroup = group;

    if (group) {
        // A group keeps no values of its own that its sub-jobs sum up.
        if (IsJobCell(JC_Volume))
            job->SetVolume(0.0);
        else if (IsJobCell(JC_Production))
            job->SetProduction(0.0);
        else if (IsJobCell(JC_Labour))
            job->SetLabour(0.0);
        else if (IsJobCell(JC_LabourMach))
            job->SetLabourMach(0.0);
        else if (IsJobCell(JC_Critical))
            job->SetCritical(0);
        else if (IsJobCell(JC_ReportDate))
            e.AddPerformanceJob(e.Change().line);
        ReleaseJob();
        for (int c : {JC_BrigadesQuantity, JC_MachinesQuantity, JC_StartDate, JC_Duration, JC_FinishDate,
                      JC_BaseStartDate, JC_BaseFinishDate, JC_BaseDuration, JC_BaseLineID})
            if (IsJobCell(c))
                return 0;
        if (e.JobCells()[JC_Slack] != -1 && e.JobCells()[JC_TotalSlack] != -1)
            for (int c : {JC_StartDateEarly, JC_FinishDateEarly, JC_StartDateLate, JC_FinishDateLate})
                if (IsJobCell(c))
                    return 0;
        return 1;
    }

    const bool outer = IsOuterJob(job) != 0;
    if (IsJobCell(JC_Critical) || IsJobCell(JC_MileStone)) {
        LONG mile = 0, critical = 0;
        job->GetMileStone(&mile);
        job->GetCritical(&critical);
        const std::u16string_view text = WorkTypeFor(mile, critical);
        kv::Bstr b(std::u16string(text).c_str());
        job->SetWorkType(b);
    }
    if (IsJobCell(JC_ReportDate) || IsJobCell(JC_BaseLineID))
        e.AddPerformanceJob(e.Change().line);
    if (IsJobCell(JC_StartDate) || IsJobCell(JC_FinishDate))
        e.SetDateEditMark(1);
    if (IsJobCell(JC_MachinesQuantity) && !outer) {
        int n = 0;
        if (SUCCEEDED(job->GetMachinesQuantity(&n)) && n >= 1 &&
            SubLineCount(line, e.LineType(LT_MACHINE), 1) == 0)
            job->SetMachinesQuantity(0);
    }
    if (IsJobCell(JC_Volume) || IsJobCell(JC_PerformedVolume) || IsJobCell(JC_VolumeCalcType)) {
        double volume = 0, performed = 0;
        job->GetVolume(&volume);
        job->GetPerformedVolume(&performed);
        job->SetPerformedVolume(volume < performed ? volume : performed);
    }
    if (IsJobCell(JC_CompletionPer)) {
        double p = 0;
        job->GetCompletionPer(&p);
        job->SetCompletionPer(ClampCompletion(p));
    }
    if (IsJobCell(JC_PerformedFinishDate)) {
        SYSTEMTIME st{};
        job->GetPerformedFinishDate(&st);
        if (st.wDayOfWeek != 0xFFFF) {
            ReleaseJob();
            return 1;
        }
        const SPlanDate d = DateFromSystemTime(st);
        SYSTEMTIME day{};
        day.wYear = d.year;
        day.wMonth = d.month;
        day.wDay = d.day;
        job->SetPerformedFinishDate(day);
    }
    if (IsJobCell(JC_Cost) || IsJobCell(JC_PerformedCost)) {
        double cost = 0, performed = 0;
        job->GetCost(&cost);
        job->GetPerformedCost(&performed);
        job->SetPerformedCost(cost < performed ? cost : performed);
    }
    if (IsJobCell(JC_Duration)) {
        SYSTEMTIME d{};
        if (SUCCEEDED(job->GetDurationTime(&d)) && d.wDay == 0)
            job->SetDurationCalcType(DCT_Entered);
        int t = 0;
        job->GetDurationCalcType(&t);
        if (t != DCT_FromProduction)
            CalcProductionFromDuration();
        if (t != DCT_FromResources)
            CalcCrewsFromDuration();
        if (!m_bDurationsConverted) {
            m_bDurationsConverted = 1;
            if (t == DCT_Entered)
                FormatDurationText();
            else if (t == DCT_FromProduction)
                CalcDurationFromProduction();
        }
        e.SetDateEditMark(2);
        e.SetDurationEdited(true);
    }
    if (IsJobCell(JC_MachinesQuantity) && !m_bMachinesQuantity && !outer)
        SpreadMachinesQuantity(job);
    if (IsJobCell(JC_DurationCalcType) && !outer)
        WriteResourceDates(job);
    if (IsJobCell(JC_Labour)) {
        double v = 0;
        job->GetLabour(&v);
        if (v < 0) {
            job->SetLabour(0.0);
            result = E_FAIL;
        }
    }
    if (IsJobCell(JC_LabourMach)) {
        double v = 0;
        job->GetLabourMach(&v);
        if (v < 0) {
            job->SetLabourMach(0.0);
            result = E_FAIL;
        }
    }
    if (IsJobCell(JC_Volume) && !outer) {
        double v = 0;
        job->GetVolume(&v);
        if (v < 0) {
            job->SetVolume(0.0);
            result = E_FAIL;
        }
        CalcMachineLabour(job);
    }
    if (IsJobCell(JC_StartDateEarly) && e.CalendarChanged() && !outer)
        WriteCalendarSettings();
    ReleaseJob();
    return result;
}

void CJobLineProc::SpreadMachinesQuantity(IPlanJobLine* job)
{
    CPlanRecalcEngine& e = *m_pEngine;
    int n = 1;
    if (FAILED(job->GetMachinesQuantity(&n)))
        n = 1;
    const int amountCell = e.MachineCells()[HC_Amount];
    for (const auto& machine : SubLines(job, e.LineType(LT_MACHINE), 1)) {
        int present = 0;
        if (amountCell >= 0 && SUCCEEDED(GetCellIntByID(machine, amountCell, &present)) && present == n) {
            // The same value raises no change of its own: announce it so that
            // the machine's handling runs all the same.
            machine->OnCellDataChanged(ULONG(amountCell));
        } else {
            PutCellInt(machine, u"Amount", n);
        }
    }
}

void CJobLineProc::WriteResourceDates(IPlanJobLine* job)
{
    CPlanRecalcEngine& e = *m_pEngine;
    int t = 0;
    job->GetDurationCalcType(&t);
    if (t != DCT_FromProduction && t != DCT_FromResources && t != DCT_Entered)
        return;
    SYSTEMTIME s{}, f{};
    job->GetStartDate(&s);
    job->GetFinishDate(&f);
    const int days = CountWorkingDaysFromStart(job, f);
    const bool whole = t != DCT_FromResources;
    auto write = [&](LineTypeIndex lt, int startCell, int startOffset, int finishCell, int finishOffset, bool all) {
        for (const auto& line : SubLines(job, e.LineType(lt), 1)) {
            PutCellDateByID(line, startCell, &s);
            PutCellIntByID(line, startOffset, 0);
            if (all) {
                PutCellDateByID(line, finishCell, &f);
                PutCellIntByID(line, finishOffset, days);
            }
        }
    };
    write(LT_COST, e.CostCells()[CC_StartDate], e.CostCells()[CC_StartDateOffset], e.CostCells()[CC_FinishDate],
          e.CostCells()[CC_FinishDateOffset], whole);
    write(LT_MACHINE, e.MachineCells()[HC_StartDate], e.MachineCells()[HC_StartOffset],
          e.MachineCells()[HC_FinishDate], e.MachineCells()[HC_FinishOffset], whole);
    write(LT_MATERIAL, e.MaterialCells()[MC_StartDate], e.MaterialCells()[MC_StartOffset],
          e.MaterialCells()[MC_FinishDate], e.MaterialCells()[MC_FinishOffset], true);
}

HRESULT CJobLineProc::RecalcChangedJobsPerformance()
{
    if (!m_pEngine)
        return E_FAIL;
    const std::vector<GUID> jobs = m_pEngine->ChangedJobs();
    for (const GUID& id : jobs) {
        auto job = Query<IPlanJobLine>(JobsRootLine(id));
        if (!job)
            continue;
        m_pJob = job;
        int type = 0;
        job->GetVolumeCalcType(&type);
        HRESULT hr = S_OK;
        if (type == VCT_FromVolume)
            hr = PerformanceFromVolume();
        else if (type == VCT_FromPercent)
            hr = PerformanceFromPercent();
        else if (type == VCT_FromCost)
            hr = PerformanceFromCost();
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

int CJobLineProc::PerformedMinutesFromPercent(ICalendarSettings* calendar)
{
    IPlanJobLine* job = m_pJob.Get();
    if (!job)
        return 0;
    double p = 0;
    job->GetCompletionPer(&p);
    // Nothing done is no minutes, whatever the job's working time.
    if (p == 0)
        return 0;
    const int total = CountWorkingMinutes(JobDate(job, &IPlanJobLine::GetStartDate),
                                          JobDate(job, &IPlanJobLine::GetFinishDate), LineGuid(job), calendar);
    return int(RoundTo(total * p / 100, 0));
}

HRESULT CJobLineProc::PerformanceFromPercent()
{
    IPlanJobLine* job = m_pJob.Get();
    if (!job || IsOuterJob(job))
        return S_OK;
    SYSTEMTIME d{};
    HRESULT hr = job->GetDurationTime(&d);
    if (FAILED(hr))
        return hr;
    double p = 0;
    job->GetCompletionPer(&p);
    if (d.wDay == 0) {
        if (p > 0)
            SetCompleted();
        else
            SetNotStarted();
        return S_OK;
    }
    kv::ComPtr<IUnknown> unk;
    hr = job->GetCalendar(unk.GetAddressOf());
    if (FAILED(hr))
        return hr;
    if (!unk)
        return E_FAIL;
    auto calendar = Query<ICalendarSettings>(unk);
    if (!calendar)
        return S_OK;
    const int m = PerformedMinutesFromPercent(calendar);
    if (m == 0 || IsNearlyEqual(p, 0)) {
        SetNotStarted();
        return S_OK;
    }
    const SPlanDate date =
        AddWorkingMinutesFromStart(calendar, LineGuid(job), JobDate(job, &IPlanJobLine::GetStartDate), m);
    job->SetPerformedFinishDate(ToSystemTime(date));
    job->SetPerformedMinutes(m);
    if (IsNearlyEqual(p, 100)) {
        SetCompleted();
    } else {
        job->SetPerformedCost(RoundTo(PerformedCostAsOf(job, date, calendar), 2));
        CalcPerformedDurationTo(date, calendar);
        double v = 0;
        PerformedVolumeForMinutes(calendar, m, &v);
        job->SetPerformedVolume(RoundTo(v, 6));
        WriteResidualValues();
    }
    RollUpAbove(job);
    return S_OK;
}

void CJobLineProc::RollUpAbove(IPlanJobLine* job)
{
    int level = 0;
    if (FAILED(job->GetLevel(&level)) || level <= 0)
        return;
    kv::ComPtr<IUnknown> host;
    if (SUCCEEDED(job->GetHost(host.GetAddressOf())))
        if (auto group = Query<ILine>(host); group && Query<IPlanJobLine>(host))
            RecalcJobAndAncestors(group);
}

HRESULT CJobLineProc::CurrentCalendar(kv::ComPtr<ICalendarSettings>& calendar)
{
    kv::ComPtr<IUnknown> unk;
    const HRESULT hr = m_pJob->GetCalendar(unk.GetAddressOf());
    if (FAILED(hr))
        return hr;
    if (!unk)
        return E_FAIL;
    calendar = Query<ICalendarSettings>(unk);
    return calendar ? S_OK : S_FALSE;
}

HRESULT CJobLineProc::VolumePerWorkingMinute(double* rate)
{
    IPlanJobLine* job = m_pJob.Get();
    if (!job || !rate)
        return E_INVALIDARG;
    *rate = 0;
    kv::ComPtr<IUnknown> unk;
    const HRESULT hr = job->GetCalendar(unk.GetAddressOf());
    if (FAILED(hr))
        return hr;
    auto cal = Query<ICalendarSettings>(unk);
    if (!cal)
        return E_FAIL;
    const int a = CountWorkingMinutes(JobDate(job, &IPlanJobLine::GetStartDate),
                                      JobDate(job, &IPlanJobLine::GetFinishDate), LineGuid(job), cal);
    double volume = 0;
    job->GetVolume(&volume);
    // A job without working time performs nothing per minute.
    *rate = a > 0 ? volume / a : 0;
    return S_OK;
}

double CJobLineProc::PerformedCostAsOf(IPlanJobLine* job, const SPlanDate& date, ICalendarSettings* calendar)
{
    if (!job || IsOuterJob(job) || !calendar || !m_pEngine)
        return 0;
    const SPlanDate start = JobDate(job, &IPlanJobLine::GetStartDate);
    const SYSTEMTIME s = ToSystemTime(start), d = ToSystemTime(date);
    double sum = 0;
    for (const auto& sub : SubLines(job, GUID_NULL, 1))
        sum += GetDistributionPeriodCost(sub, s, d);
    return sum + GetUsersCostInPeriod(job, start, date);
}

HRESULT CJobLineProc::PerformanceFromVolume()
{
    IPlanJobLine* job = m_pJob.Get();
    if (!job || IsOuterJob(job))
        return S_OK;
    SYSTEMTIME d{};
    HRESULT hr = job->GetDurationTime(&d);
    if (FAILED(hr))
        return hr;
    if (d.wDay == 0) {
        double v = 0;
        job->GetPerformedVolume(&v);
        if (v > 0)
            SetCompleted();
        else
            SetNotStarted();
        return S_OK;
    }
    kv::ComPtr<ICalendarSettings> calendar;
    hr = CurrentCalendar(calendar);
    if (hr != S_OK)
        return FAILED(hr) ? hr : S_OK;
    const int m = PerformedMinutesFromPercent(calendar);
    if (m == 0) {
        SetNotStarted();
        return S_OK;
    }
    const SPlanDate date =
        AddWorkingMinutesFromStart(calendar, LineGuid(job), JobDate(job, &IPlanJobLine::GetStartDate), m);
    job->SetPerformedFinishDate(ToSystemTime(date));
    job->SetPerformedMinutes(m);
    job->SetPerformedCost(RoundTo(PerformedCostAsOf(job, date, calendar), 2));
    CalcPerformedDurationTo(date, calendar);
    WriteResidualValues();
    RollUpAbove(job);
    return S_OK;
}

HRESULT CJobLineProc::BuildJobResourceList()
{
    m_Resources.clear();
    if (!m_pEngine || !m_pJob)
        return E_FAIL;
    auto cal = JobCalendar(m_pJob);
    if (!cal)
        return E_FAIL;
    return BuildJobResources(*m_pEngine, m_pJob, cal, m_Resources, false);
}

HRESULT CJobLineProc::PerformedMinutesFromCost(ICalendarSettings* calendar, int* minutes)
{
    IPlanJobLine* job = m_pJob.Get();
    if (!job || !calendar || !minutes)
        return E_INVALIDARG;
    *minutes = 0;
    double performed = 0, cost = 0;
    HRESULT hr = job->GetPerformedCost(&performed);
    if (SUCCEEDED(hr))
        hr = job->GetCost(&cost);
    if (FAILED(hr))
        return hr;
    const GUID id = LineGuid(job);
    const SPlanDate start = JobDate(job, &IPlanJobLine::GetStartDate);
    const SPlanDate finish = JobDate(job, &IPlanJobLine::GetFinishDate);
    if (IsNearlyEqual(RoundTo(performed, 2), RoundTo(cost, 2))) {
        *minutes = CountWorkingMinutes(start, finish, id, calendar);
        return S_OK;
    }
    bool reachedEnd = false;
    CCostDistributor walk(calendar, id);
    *minutes = walk.MinutesToReachCost(m_Resources, start, finish, performed, reachedEnd);
    if (reachedEnd)
        job->SetPerformedCost(cost);
    return S_OK;
}

HRESULT CJobLineProc::PerformanceFromCost()
{
    IPlanJobLine* job = m_pJob.Get();
    if (!job || IsOuterJob(job))
        return S_OK;
    kv::Bstr text;
    job->GetDuration(&text);
    if (LeadingInt(text.View()) == 0) {
        double c = 0;
        job->GetPerformedCost(&c);
        if (c > 0)
            SetCompleted();
        else
            SetNotStarted();
        return S_OK;
    }
    kv::ComPtr<ICalendarSettings> calendar;
    HRESULT hr = CurrentCalendar(calendar);
    if (hr != S_OK)
        return FAILED(hr) ? hr : S_OK;
    BuildJobResourceList();
    int m = 0;
    hr = PerformedMinutesFromCost(calendar, &m);
    if (FAILED(hr))
        return hr;
    if (m == 0) {
        SetNotStarted();
        return S_OK;
    }
    const SPlanDate date =
        AddWorkingMinutesFromStart(calendar, LineGuid(job), JobDate(job, &IPlanJobLine::GetStartDate), m);
    job->SetPerformedFinishDate(ToSystemTime(date));
    job->SetPerformedMinutes(m);
    if (DateLessOrEqual(JobDate(job, &IPlanJobLine::GetFinishDate), date)) {
        SetCompleted();
        return S_OK;
    }
    CalcCompletionFromMinutes(m);
    CalcPerformedDurationTo(date, calendar);
    double v = 0;
    PerformedVolumeForMinutes(calendar, m, &v);
    job->SetPerformedVolume(RoundTo(v, 6));
    WriteResidualValues();
    RollUpAbove(job);
    return S_OK;
}

int CJobLineProc::PerformedMinutesFromFinishDate(ICalendarSettings* calendar)
{
    IPlanJobLine* job = m_pJob.Get();
    const GUID id = LineGuid(job);
    const SPlanDate start = JobDate(job, &IPlanJobLine::GetStartDate);
    const int total = CountWorkingMinutes(start, JobDate(job, &IPlanJobLine::GetFinishDate), id, calendar);
    const int done = CountWorkingMinutes(start, JobDate(job, &IPlanJobLine::GetPerformedFinishDate), id, calendar);
    // A job without working time has no share to give.
    job->SetCompletionPer(total > 0 ? done * 100.0 / total : 0.0);
    return done;
}

HRESULT CJobLineProc::PerformanceFromFinishDate()
{
    IPlanJobLine* job = m_pJob.Get();
    if (!job || IsOuterJob(job))
        return S_OK;
    SYSTEMTIME d{};
    HRESULT hr = job->GetDurationTime(&d);
    if (FAILED(hr))
        return hr;
    if (d.wDay == 0) {
        SetCompleted();
        return S_OK;
    }
    kv::ComPtr<ICalendarSettings> calendar;
    hr = CurrentCalendar(calendar);
    if (hr != S_OK)
        return FAILED(hr) ? hr : S_OK;
    const int m = PerformedMinutesFromFinishDate(calendar);
    double p = 0;
    job->GetCompletionPer(&p);
    if (m == 0 || IsNearlyEqual(p, 0)) {
        SetNotStarted();
        return S_OK;
    }
    const GUID id = LineGuid(job);
    const SPlanDate start = JobDate(job, &IPlanJobLine::GetStartDate);
    const SPlanDate date = AddWorkingMinutesFromStart(calendar, id, start, m);
    job->SetPerformedFinishDate(ToSystemTime(date));
    job->SetPerformedMinutes(m);
    if (IsNearlyEqual(p, 100)) {
        SetCompleted();
        return S_OK;
    }
    BuildJobResourceList();
    CCostDistributor walk(calendar, id);
    job->SetPerformedCost(RoundTo(walk.ResourceCostUpTo(m_Resources, start, m), 2));
    CalcPerformedDurationTo(date, calendar);
    double v = 0;
    PerformedVolumeForMinutes(calendar, m, &v);
    job->SetPerformedVolume(RoundTo(v, 6));
    WriteResidualValues();
    RollUpAbove(job);
    return S_OK;
}

HRESULT CJobLineProc::PercentOfWorkingTime(ILine* line, ICalendarSettings* calendar, const SPlanDate& date,
                                           double* percent)
{
    if (!line || !calendar || !percent)
        return E_POINTER;
    SYSTEMTIME s{}, f{};
    HRESULT hr = GetCellDate(line, u"StartDate", &s);
    if (SUCCEEDED(hr))
        hr = GetCellDate(line, u"FinishDate", &f);
    if (FAILED(hr))
        return hr;
    const GUID id = LineGuid(line);
    const SPlanDate S = DateFromSystemTime(s);
    const int total = CountWorkingMinutes(S, DateFromSystemTime(f), id, calendar);
    // A job without working time has nothing done of it.
    *percent = total > 0 ? CountWorkingMinutes(S, date, id, calendar) / (total / 100.0) : 0.0;
    return S_OK;
}

HRESULT CJobLineProc::DateAtPercent(ILine* line, ICalendarSettings* calendar, SPlanDate& date, double percent)
{
    if (!line || !calendar)
        return E_POINTER;
    SYSTEMTIME s{}, f{};
    GetCellDate(line, u"StartDate", &s);
    GetCellDate(line, u"FinishDate", &f);
    if (IsUnset(s) || IsUnset(f))
        return 1;
    const GUID id = LineGuid(line);
    const SPlanDate S = DateFromSystemTime(s);
    const int g = RoundUpToInt(CountWorkingMinutes(S, DateFromSystemTime(f), id, calendar) / 100.0 * percent);
    date = S;
    AddWorkingMinutes(calendar, id, date, g);
    return S_OK;
}

namespace {

std::vector<kv::ComPtr<IPlanJobLine>> LeafJobs(ILine* group, const GUID& jobType)
{
    std::vector<kv::ComPtr<IPlanJobLine>> out;
    for (const auto& sub : SubLines(group, jobType, 0))
        if (SubLineCount(sub, jobType, 1) == 0)
            if (auto j = Query<IPlanJobLine>(sub))
                out.push_back(j);
    return out;
}

}  // namespace

HRESULT CJobLineProc::JobWorkingMinutes(IPlanJobLine* job, int* minutes, const SPlanDate& start)
{
    if (!job || !minutes)
        return E_INVALIDARG;
    auto cal = JobCalendar(job);
    if (!cal)
        return E_FAIL;
    *minutes = CountWorkingMinutes(start, JobDate(job, &IPlanJobLine::GetFinishDate), LineGuid(job), cal);
    return S_OK;
}

int CJobLineProc::LeafWorkingMinutes(IPlanJobLine* leaf)
{
    kv::ComPtr<IUnknown> unk;
    if (FAILED(leaf->GetCalendar(unk.GetAddressOf())) || !unk)
        return 0;
    auto calendar = unk.As<ICalendarSettings>();
    if (!calendar)
        return 0;
    SYSTEMTIME start{}, finish{};
    leaf->GetStartDate(&start);
    leaf->GetFinishDate(&finish);
    // One stamp is one content of the calendar for every line: the minutes
    // counted under it for the same job and dates are the ones kept.
    uint64_t stamp = 0;
    bool stamped = false;
    if (auto state = unk.As<ICalendarState>())
        stamped = SUCCEEDED(state->GetStateStamp(&stamp));
    const GUID id = LineGuid(leaf);
    SHeldWorking* held = stamped ? m_HeldWorking.Find(id) : nullptr;
    if (held && held->stamp == stamp && std::memcmp(&held->start, &start, sizeof start) == 0 &&
        std::memcmp(&held->finish, &finish, sizeof finish) == 0)
        return held->minutes;
    const int minutes = CountWorkingMinutes(DateFromSystemTime(start), DateFromSystemTime(finish), id, calendar);
    if (stamped)
        *m_HeldWorking.TryEmplace(id).first = SHeldWorking{stamp, start, finish, minutes};
    return minutes;
}

CJobLineProc::SGroupSums CJobLineProc::SumsOf(ILine* group, std::unordered_map<GUID, SGroupSums, GuidHash>& known)
{
    const GUID id = LineGuid(group);
    if (auto at = known.find(id); at != known.end())
        return at->second;
    SGroupSums sums;
    const GUID jobType = m_pEngine->LineType(LT_JOB);
    for (const auto& sub : SubLines(group, jobType, 1)) {
        if (SubLineCount(sub, jobType, 1) > 0) {
            const SGroupSums below = SumsOf(sub, known);
            sums.performedMinutes += below.performedMinutes;
            sums.workingMinutes += below.workingMinutes;
            sums.cost += below.cost;
            sums.performedCost += below.performedCost;
            continue;
        }
        auto leaf = Query<IPlanJobLine>(sub);
        if (!leaf)
            continue;
        int performed = 0;
        leaf->GetPerformedMinutes(&performed);
        const int working = LeafWorkingMinutes(leaf);
        sums.performedMinutes += performed;
        sums.workingMinutes += working;
        double cost = 0, volume = 0, performedCost = 0;
        leaf->GetCost(&cost);
        sums.cost += cost;
        leaf->GetPerformedVolume(&volume);
        if (volume > 0 && SUCCEEDED(leaf->GetPerformedCost(&performedCost)))
            sums.performedCost += performedCost;
    }
    known.emplace(id, sums);
    return sums;
}

HRESULT CJobLineProc::RollUpGroupProgress(IPlanJobLine* group, int* percent)
{
    if (!group || !m_pEngine)
        return E_INVALIDARG;
    std::unordered_map<GUID, SGroupSums, GuidHash> known;
    return WriteGroupProgress(group, SumsOf(group, known), percent);
}

HRESULT CJobLineProc::WriteGroupProgress(IPlanJobLine* group, const SGroupSums& sums, int* percent)
{
    const int64_t performed = sums.performedMinutes, total = sums.workingMinutes;
    const int p = total >= 1 ? int(performed * 100 / total) : 0;
    if (percent)
        *percent = p;
    group->SetCompletionPer(double(p));
    kv::Bstr durationText;
    group->GetDuration(&durationText);
    const int d = LeadingInt(durationText.View());
    const int g = int(RoundTo(double(d) * p / 100, 0));
    auto num = [](int v) {
        const std::string s = std::to_string(v);
        return kv::Bstr(std::u16string(s.begin(), s.end()).c_str());
    };
    group->SetPerformedDuration(num(g));
    group->SetResidualDuration(num(d - g));
    auto cal = JobCalendar(group);
    if (!cal)
        return E_FAIL;
    SPlanDate date = DateMake(1, 1, 1, 0, 0);
    DateAtPercent(group, cal, date, p);
    const SPlanDate S = JobDate(group, &IPlanJobLine::GetStartDate);
    const GUID id = LineGuid(group);
    const int v = CountWorkingMinutes(S, date, id, cal);
    group->SetPerformedMinutes(v);
    group->SetPerformedFinishDate(ToSystemTime(v != 0 ? AddWorkingMinutesFromStart(cal, id, S, v) : S));
    return S_OK;
}

HRESULT CJobLineProc::SetActualDates(ILine* line)
{
    auto job = Query<IPlanJobLine>(line);
    if (!job)
        return E_FAIL;
    double c = 0;
    job->GetCompletionPer(&c);
    const SYSTEMTIME none{};
    if (c > 0) {
        SYSTEMTIME s{};
        job->GetStartDate(&s);
        job->SetActualStartDate(s);
        job->SetActualFinishDate(none);
    }
    if (IsNearlyEqual(c, 100)) {
        SYSTEMTIME f{};
        job->GetFinishDate(&f);
        job->SetActualFinishDate(f);
    }
    if (IsNearlyEqual(c, 0) || c < 0) {
        job->SetActualStartDate(none);
        job->SetActualFinishDate(none);
    }
    return S_OK;
}

HRESULT CJobLineProc::SumLeafPerformedCost(IPlanJobLine* group, double* sum)
{
    if (!group || !sum || !m_pEngine)
        return E_INVALIDARG;
    std::unordered_map<GUID, SGroupSums, GuidHash> known;
    *sum = SumsOf(group, known).performedCost;
    return S_OK;
}

HRESULT CJobLineProc::RollUpGroupCost(IPlanJobLine* group)
{
    if (!group || !m_pEngine)
        return E_INVALIDARG;
    std::unordered_map<GUID, SGroupSums, GuidHash> known;
    WriteGroupCost(group, SumsOf(group, known));
    return S_OK;
}

void CJobLineProc::WriteGroupCost(IPlanJobLine* group, const SGroupSums& sums)
{
    group->SetPerformedCost(RoundTo(sums.performedCost, 2));
    group->SetResidualCost(RoundTo(sums.cost - sums.performedCost, 2));
}

void CJobLineProc::RecalcJobAndAncestors(ILine* line)
{
    auto job = Query<IPlanJobLine>(line);
    // Bounded by the depth of the tree: every step climbs one level. A group
    // already marked had the groups above it marked with it.
    for (int guard = 0; job && guard < 1000; ++guard) {
        if (!m_RollUpGroups.Add(LineGuid(job)))
            break;
        m_RollUpLines.push_back(job);
        int level = 0;
        if (FAILED(job->GetLevel(&level)) || level <= 0)
            break;
        kv::ComPtr<IUnknown> host;
        if (FAILED(job->GetHost(host.GetAddressOf())))
            break;
        job = Query<IPlanJobLine>(host);
    }
}

HRESULT CJobLineProc::RollUpMarkedGroups()
{
    if (m_RollUpLines.empty() || !m_pEngine)
        return S_OK;
    struct SEntry {
        kv::ComPtr<IPlanJobLine> group;
        int level;
    };
    std::vector<SEntry> entries;
    entries.reserve(m_RollUpLines.size());
    for (auto& group : m_RollUpLines) {
        int level = 0;
        group->GetLevel(&level);
        entries.push_back({std::move(group), level});
    }
    m_RollUpLines.clear();
    m_RollUpGroups.clear();
    // Deeper groups first: each group's sums serve the groups above it.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const SEntry& a, const SEntry& b) { return a.level > b.level; });
    std::unordered_map<GUID, SGroupSums, GuidHash> known;
    HRESULT result = S_OK;
    for (const SEntry& entry : entries) {
        IPlanJobLine* group = entry.group.Get();
        const SGroupSums sums = SumsOf(group, known);
        HRESULT hr = WriteGroupProgress(group, sums, nullptr);
        if (SUCCEEDED(hr))
            hr = SetActualDates(group);
        if (SUCCEEDED(hr))
            WriteGroupCost(group, sums);
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
    }
    return result;
}

// --- float

const CJobLinkLists& CJobLineProc::JobLinks()
{
    CPlanRecalcEngine& e = *m_pEngine;
    if (!m_JobLinks.Built())
        m_JobLinks.Build(e.Root(RT_LINKS), e.LineType(LT_LINK), e.LinkCells());
    return m_JobLinks;
}

void CJobLineProc::MarkFloat(const GUID& job, bool predecessors)
{
    const int* J = m_pEngine->JobCells();
    if (J[JC_Slack] == -1 || J[JC_TotalSlack] == -1 || job == GUID_NULL)
        return;
    // A job's float dates come in one after another: marked with its
    // predecessors just before, it and they are still in the set.
    if (predecessors && m_bLastFloatMarked && job == m_LastFloatMarked)
        return;
    m_FloatJobs.Add(job);
    if (!predecessors)
        return;
    const CJobLinkLists& links = JobLinks();
    for (size_t i : links.LinkIndicesTo(job))
        if (const GUID& predecessor = links.Link(i).from; predecessor != GUID_NULL)
            m_FloatJobs.Add(predecessor);
    m_LastFloatMarked = job;
    m_bLastFloatMarked = true;
}

void CJobLineProc::MarkLinkFloat()
{
    CPlanRecalcEngine& e = *m_pEngine;
    const SChange& change = e.Change();
    // The job the link started at before the change, and the one it starts at now.
    if (m_JobLinks.Built())
        if (const SJobLink* before = m_JobLinks.Find(change.line))
            MarkFloat(before->from, false);
    kv::ComPtr<ILine> line = change.kind == EK_LINE_REMOVED ? change.removedLine : kv::ComPtr<ILine>();
    if (!line && e.Root(RT_LINKS))
        line = e.FindLine(RT_LINKS, change.line);
    const SJobLink now = CJobLinkLists::Read(line, e.LinkCells());
    if (line)
        MarkFloat(now.from, false);
    m_bLastFloatMarked = false;
    if (!m_JobLinks.Built())
        return;
    // The lists follow the line's change where they can.
    bool followed = false;
    switch (change.kind) {
    case EK_LINE_INSERTED:
        followed = m_JobLinks.Insert(e.Root(RT_LINKS), e.LineType(LT_LINK), line, change.line, now);
        break;
    case EK_LINE_REMOVED:
        // Link lines below it would leave with it.
        followed = line && SubLineCount(line, e.LineType(LT_LINK), 0) == 0;
        if (followed)
            m_JobLinks.Erase(change.line);
        break;
    case EK_CELL_CHANGED:
        followed = line && m_JobLinks.Update(change.line, now);
        break;
    default:
        break;
    }
    if (!followed)
        m_JobLinks.Invalidate();
}

void CJobLineProc::UpdateMarkedFloat()
{
    if (m_FloatJobs.empty())
        return;
    m_bLastFloatMarked = false;
    const std::vector<GUID> jobs = m_FloatJobs.Take();
    SFloatPass& pass = m_FloatPass;
    struct SEnd {
        SFloatPass& pass;
        ~SEnd()
        {
            pass.active = false;
            pass.jobs.clear();
            pass.index.Clear();
        }
    } end{pass};
    pass.jobs.reserve(jobs.size());
    pass.index.Reserve(jobs.size());
    pass.active = true;
    for (const GUID& id : jobs) {
        m_pJob = FloatPassJob(id).job;
        if (m_pJob)
            CountJobFloat();
    }
    ReleaseJob();
    // The day tables hold the calendar as it was during this recalculation.
    m_WorkingDays.Clear();
}

const CJobLineProc::SFloatPass::SJob& CJobLineProc::FloatPassJob(const GUID& id)
{
    SFloatPass& pass = m_FloatPass;
    if (const size_t* known = pass.index.Find(id))
        return pass.jobs[*known];
    SFloatPass::SJob entry;
    entry.job = Query<IPlanJobLine>(JobsRootLine(id));
    if (entry.job) {
        entry.job->GetStartDate(&entry.start);
        entry.job->GetFinishDate(&entry.finish);
    }
    pass.jobs.push_back(std::move(entry));
    pass.index.TryEmplace(id, pass.jobs.size() - 1);
    return pass.jobs.back();
}

HRESULT CJobLineProc::UpdateJobFloat()
{
    // Outside the finish step nothing tells the lists of links changed since.
    m_JobLinks.Invalidate();
    m_bLastFloatMarked = false;
    m_WorkingDays.Clear();
    const HRESULT hr = CountJobFloat();
    m_WorkingDays.Clear();
    return hr;
}

HRESULT CJobLineProc::CountJobFloat()
{
    IPlanJobLine* job = m_pJob.Get();
    if (!job || !m_pEngine)
        return E_INVALIDARG;
    CPlanRecalcEngine& e = *m_pEngine;
    ICalendarSettings* project = e.Calendar();
    const GUID id = LineGuid(job);
    // A job the schedule has not placed yet has no float to count (an unset
    // date would have every day since the year 1 walked).
    enum { kStart, kFinish, kStartEarly, kStartLate, kFinishEarly, kFinishLate, kDates };
    static constexpr HRESULT (IPlanJobLine::*kGetters[kDates])(SYSTEMTIME*) noexcept = {
        &IPlanJobLine::GetStartDate,      &IPlanJobLine::GetFinishDate,      &IPlanJobLine::GetStartDateEarly,
        &IPlanJobLine::GetStartDateLate,  &IPlanJobLine::GetFinishDateEarly, &IPlanJobLine::GetFinishDateLate};
    SYSTEMTIME dates[kDates]{};
    for (int k = 0; k < kDates; ++k) {
        (job->*kGetters[k])(&dates[k]);
        if (!SystemTimeIsSet(&dates[k]))
            return S_OK;
    }
    const SPlanDate start = DateFromSystemTime(dates[kStart]);
    const SPlanDate finish = DateFromSystemTime(dates[kFinish]);
    const SPlanDate afterFinish = PlusDays(finish, 1);
    // Within a recalculation step the step's tables serve every walk of the
    // calendar; outside one the processor keeps its own.
    CWorkingDayTables* stepTables = CCalendarDayScope::Tables();
    CWorkingDayTable& days = (stepTables ? *stepTables : m_WorkingDays).For(project, id);

    int total = 0;
    JobSide side{};
    if (FAILED(job->GetSide(&side)) || int(side) != 2) {
        bool rev = false;
        const int m1 = days.WholeDayMinutes(DateFromSystemTime(dates[kStartEarly]),
                                            DateFromSystemTime(dates[kStartLate]), rev);
        const int m2 = days.WholeDayMinutes(DateFromSystemTime(dates[kFinishEarly]),
                                            DateFromSystemTime(dates[kFinishLate]), rev);
        total = days.DaysForMinutes(afterFinish, std::min(m1, m2));
    }
    kv::Bstr text;
    HRESULT hr = job->SetTotalSlack(DaysBstr(total, text));
    if (FAILED(hr))
        return hr;
    job->SetTotalSlackDays(total);

    const CJobLinkLists& links = JobLinks();
    kv::ComPtr<ICalendarSettings> own;
    bool ownRead = false;
    bool found = false;
    int best = 0, bestDelay = 0;
    bool bestReversed = false;
    for (size_t index : links.LinkIndicesFrom(id)) {
        const SJobLink* link = &links.Link(index);
        if (link->delayState == SJobLink::EDelay::Missing)
            return S_OK;
        if (!ownRead) {
            own = JobCalendar(job);
            ownRead = true;
        }
        // Within the finish step's pass each successor is looked up once.
        bool successor = false;
        SYSTEMTIME ss{}, sf{};
        if (link->toKnown && m_FloatPass.active) {
            const SFloatPass::SJob& next = FloatPassJob(link->to);
            successor = next.job != nullptr;
            ss = next.start;
            sf = next.finish;
        } else if (auto next = Query<IPlanJobLine>(link->toKnown ? JobsRootLine(link->to) : kv::ComPtr<ILine>())) {
            successor = true;
            next->GetStartDate(&ss);
            next->GetFinishDate(&sf);
        }
        if (!own || !successor)
            return S_OK;
        if (!SystemTimeIsSet(&ss) || !SystemTimeIsSet(&sf))
            continue;
        SPlanDate a, b;
        switch (link->type) {
        case LT_BB: a = start, b = DateFromSystemTime(ss); break;
        case LT_BE: a = start, b = DateFromSystemTime(sf); break;
        case LT_EB: a = finish, b = DateFromSystemTime(ss); break;
        case LT_EE: a = finish, b = DateFromSystemTime(sf); break;
        default: return S_OK;
        }
        bool reversed = false;
        const int minutes = CountLinkMinutes(a, b, id, own, reversed);
        // The sign and the delay belong to the link that gives the least room.
        if (!found || minutes < best) {
            best = minutes;
            bestReversed = reversed;
            bestDelay = link->delay;
            found = true;
        }
    }
    int free = total;
    if (found) {
        free = days.DaysForMinutes(afterFinish, best);
        if (bestReversed)
            free = -free;
        free -= bestDelay;
        free = std::min(free, total);
    }
    free = std::max(free, 0);
    hr = job->SetSlack(DaysBstr(free, text));
    if (FAILED(hr))
        return hr;
    job->SetSlackDays(free);
    return S_OK;
}

// --- performance as of the report date

HRESULT CJobLineProc::ReadIsReportDateSet(int* set) const
{
    if (m_ReportDateSet.known) {
        *set = m_ReportDateSet.set;
        return m_ReportDateSet.hr;
    }
    *set = 0;
    kv::ComPtr<_IData> data;
    kv::ComPtr<IForm> form;
    if (m_pEngine)
        form.Attach(m_pEngine->GetForm());
    if (!form || !GetFormPropertyData(form, u"IsReportDateSet", data.GetAddressOf()) || !data)
        return E_FAIL;
    return data->get_Int(set);
}

int CJobLineProc::CopyFormReportDate(IPlanJobLine* job)
{
    kv::ComPtr<IForm> form;
    if (m_pEngine)
        form.Attach(m_pEngine->GetForm());
    kv::ComPtr<_IData> data;
    if (!job || !form || !GetFormPropertyData(form, u"ReportDate", data.GetAddressOf()))
        return 0;
    auto date = Query<IDateTimeData>(data);
    if (!date)
        return 0;
    SYSTEMTIME st{};
    if (date->GetValue(&st) == S_OK && SystemTimeIsSet(&st))
        job->SetReportDate(st);
    return 1;
}

double CJobLineProc::SumPerformedResourceCost(IPlanJobLine* job, const SYSTEMTIME& from, const SYSTEMTIME& to,
                                              const GUID& lineType)
{
    double sum = 0;
    for (const auto& sub : SubLines(job, lineType, 1))
        sum += GetDistributionPeriodCost(sub, from, to);
    return sum;
}

HRESULT CJobLineProc::UpdateReportDateState(IPlanJobLine* job)
{
    if (!job)
        return E_INVALIDARG;
    auto clear = [job] {
        job->SetPerformedWorksActualCost(0.0);
        job->SetReportPerformDuration(0.0);
        return S_OK;
    };
    int set = 0;
    if (FAILED(ReadIsReportDateSet(&set)))
        return E_FAIL;
    if (set == 0)
        return clear();
    auto cal = JobCalendar(job);
    if (!cal)
        return E_FAIL;
    int completion = 0;
    GetCellInt(job, u"CompletionPer", &completion);
    if (completion == 0)
        return clear();
    const GUID id = LineGuid(job);
    int minutes = 0;
    job->GetPerformedMinutes(&minutes);
    const SPlanDate start = JobDate(job, &IPlanJobLine::GetStartDate);
    const SPlanDate performed = AddWorkingMinutesFromStart(cal, id, start, minutes);
    SYSTEMTIME reportSt{};
    job->GetReportDate(&reportSt);
    if (!SystemTimeIsSet(&reportSt))
        return 1;
    SPlanDate report = DateFromSystemTime(reportSt);
    MoveToPreviousWorkingDay(report, cal, id);
    if (DateLess(performed, report)) {
        double cost = 0, percent = 0;
        job->GetPerformedCost(&cost);
        job->GetCompletionPer(&percent);
        job->SetPerformedWorksActualCost(cost);
        job->SetReportPerformDuration(percent);
    } else if (DateGreater(start, report)) {
        clear();
    } else if (DateGreater(report, start) && DateGreater(performed, report)) {
        CPlanRecalcEngine& e = *m_pEngine;
        const SYSTEMTIME s = ToSystemTime(start), r = ToSystemTime(report);
        const double actual = SumPerformedResourceCost(job, s, r, e.LineType(LT_COST)) +
                              SumPerformedResourceCost(job, s, r, e.LineType(LT_MATERIAL)) +
                              SumPerformedResourceCost(job, s, r, e.LineType(LT_MACHINE)) +
                              GetUsersCostInPeriod(job, start, report);
        job->SetPerformedWorksActualCost(actual);
        double share = 0;
        PercentOfWorkingTime(job, cal, report, &share);
        job->SetReportPerformDuration(share);
    }
    return S_OK;
}

HRESULT CJobLineProc::RollUpGroupPerformance(ILine* group)
{
    if (!group || !m_pEngine)
        return E_INVALIDARG;
    double actual = 0, planned = 0, performed = 0;
    for (const auto& leaf : LeafJobs(group, m_pEngine->LineType(LT_JOB))) {
        double v = 0;
        if (SUCCEEDED(leaf->GetPerformedWorksActualCost(&v)))
            actual += v;
        if (BasePlanLine(leaf)) {
            double p = 0, q = 0;
            leaf->GetPlanedWorksBaseCost(&p);
            leaf->GetPerformedWorksBaseCost(&q);
            planned += p;
            performed += q;
        }
    }
    auto job = Query<IPlanJobLine>(group);
    if (!job)
        return E_INVALIDARG;
    job->SetPerformedWorksActualCost(actual);
    job->SetPlanedWorksBaseCost(planned);
    job->SetPerformedWorksBaseCost(performed);
    return S_OK;
}

// --- the base-plan comparison

HRESULT CJobLineProc::UpdatePlannedBaseCost(IPlanJobLine* job)
{
    if (!job)
        return E_INVALIDARG;
    int set = 0;
    if (FAILED(ReadIsReportDateSet(&set)))
        return E_FAIL;
    auto base = BasePlanLine(job);
    if (!base || set == 0)
        return job->SetPlanedWorksBaseCost(0.0);
    SYSTEMTIME bs{}, bf{}, rep{};
    GetCellDate(base, u"StartDate", &bs);
    GetCellDate(base, u"FinishDate", &bf);
    job->GetReportDate(&rep);
    if (!SystemTimeIsSet(&rep))
        return 1;
    const SPlanDate baseStart = DateFromSystemTime(bs), baseFinish = DateFromSystemTime(bf);
    SPlanDate report = DateFromSystemTime(rep);
    if (DateLess(report, baseStart))
        return job->SetPlanedWorksBaseCost(0.0);
    if (DateGreater(report, baseFinish)) {
        double cost = 0;
        job->GetBaseCost(&cost);
        return job->SetPlanedWorksBaseCost(cost);
    }
    kv::ComPtr<IForm> form;
    form.Attach(m_pEngine->GetForm());
    kv::ComPtr<_IData> calData;
    if (!form || !GetFormPropertyData(form, u"Calendar", calData.GetAddressOf()))
        return S_OK;
    auto cal = Query<ICalendarSettings>(calData);
    if (!cal)
        return S_OK;
    MoveToPreviousWorkingDay(report, cal, LineGuid(base));
    SPlanDate end = DateLess(report, baseFinish) ? report : baseFinish;
    SCalendarDay dayRead;
    const SCalendarDay& day = CalendarDayOf(cal, LineGuid(job), end, dayRead);
    if (day.working) {
        int mark = -1;
        for (const SPlacedShift& sh : day.shifts) {
            if (sh.overnight)
                mark = -1;
            else if (sh.finish / 60 < end.hour)
                mark = sh.finish;
        }
        if (mark >= 0)
            end = FromMinutes(ToMinutes(DayStart(end)) + mark);
    }
    kv::ComPtr<_IData> sumData;
    if (FAILED(GetCellData(base, u"SumPriceDistribution", sumData.GetAddressOf())))
        return S_OK;
    auto sum = Query<ISumPriceDistribution>(sumData);
    if (!sum)
        return S_OK;
    sum->SetForm(form);
    double pv = 0;
    const HRESULT hr = sum->SumBetween(form, base, bs, ToSystemTime(end), &pv);
    if (FAILED(hr))
        return hr;
    return job->SetPlanedWorksBaseCost(pv);
}

HRESULT CJobLineProc::UpdatePerformedBaseCost(IPlanJobLine* job)
{
    if (!job)
        return E_INVALIDARG;
    int set = 0;
    if (FAILED(ReadIsReportDateSet(&set)))
        return E_FAIL;
    auto base = BasePlanLine(job);
    auto none = [job] {
        job->SetPerformedWorksBaseVolume(0.0);
        return job->SetPerformedWorksBaseCost(0.0);
    };
    if (!base || set == 0)
        return none();
    const SPlanDate start = JobDate(job, &IPlanJobLine::GetStartDate);
    const SPlanDate finish = JobDate(job, &IPlanJobLine::GetFinishDate);
    double p = 0;
    GetCellDouble(job, u"ReportPerformDuration", &p);
    if (IsNearlyEqual(p, 0) && DateNotEqual(start, finish))
        return none();
    if (!DateNotEqual(start, finish)) {
        double ac = 0, av = 0;
        job->GetPerformedWorksActualCost(&ac);
        job->GetPerformedWorksActualVolume(&av);
        const SPlanDate report = JobDate(job, &IPlanJobLine::GetReportDate);
        if ((IsNearlyEqual(ac, 0) && IsNearlyEqual(av, 0)) || !DateGreater(report, start))
            return none();
        p = 100;
    }
    auto cal = JobCalendar(job);
    if (!cal)
        return E_FAIL;
    SYSTEMTIME bs{}, bf{};
    GetCellDate(base, u"StartDate", &bs);
    GetCellDate(base, u"FinishDate", &bf);
    const SPlanDate baseStart = DateFromSystemTime(bs), baseFinish = DateFromSystemTime(bf);
    const GUID baseId = LineGuid(base);
    SPlanDate D = baseStart;
    DateAtPercent(base, cal, D, p);
    for (int guard = 0; guard <= kMaxIdleDays; ++guard) {
        int type = 0, shiftSet = 0, mark = 0;
        if (FAILED(cal->GetDay(baseId, D.day, D.month, D.year, &type, &shiftSet, &mark)) || type != kDayOff)
            break;
        D = PlusDays(D, 1);
    }
    if (SameDay(D, baseStart))
        D = baseStart;
    double completion = 0;
    job->GetCompletionPer(&completion);
    SPlanDate R = baseStart;
    DateAtPercent(base, cal, R, completion);
    kv::ComPtr<IForm> form;
    form.Attach(m_pEngine->GetForm());
    kv::ComPtr<_IData> sumData;
    if (FAILED(GetCellData(base, u"SumPriceDistribution", sumData.GetAddressOf())))
        return E_FAIL;
    auto sum = Query<ISumPriceDistribution>(sumData);
    if (!sum)
        return E_FAIL;
    sum->SetForm(form);
    SPlanDate end = D;
    double ev = 0;
    if (!DateLess(R, DayStart(D)) && !DateGreater(R, D)) {
        if (!DateGreater(baseFinish, D) && !DateNotEqual(baseFinish, R)) {
            const HRESULT hr = sum->SumAll(form, base, &ev);
            if (FAILED(hr))
                return hr;
            return job->SetPerformedWorksBaseCost(ev);
        }
        end = R;
    }
    const HRESULT hr = sum->SumBetween(form, base, bs, ToSystemTime(end), &ev);
    if (FAILED(hr))
        return hr;
    return job->SetPerformedWorksBaseCost(ev);
}

namespace {

struct SEarned {
    double ev = 0, pv = 0, ac = 0, bac = 0;
};

SEarned ReadEarned(IPlanJobLine* job)
{
    SEarned v;
    job->GetPerformedWorksBaseCost(&v.ev);
    job->GetPlanedWorksBaseCost(&v.pv);
    job->GetPerformedWorksActualCost(&v.ac);
    job->GetBaseCost(&v.bac);
    return v;
}

}  // namespace

HRESULT CJobLineProc::UpdateScheduleVariance(IPlanJobLine* job)
{
    if (!job)
        return E_INVALIDARG;
    const SEarned v = ReadEarned(job);
    return job->SetDeviationFormCalPlan(ScheduleVariance(v.ev, v.pv));
}

HRESULT CJobLineProc::UpdateCostVariance(IPlanJobLine* job)
{
    if (!job)
        return E_INVALIDARG;
    const SEarned v = ReadEarned(job);
    return job->SetDeviationFromCost(CostVariance(v.ev, v.ac));
}

HRESULT CJobLineProc::UpdateCostIndex(IPlanJobLine* job)
{
    if (!job)
        return E_INVALIDARG;
    const SEarned v = ReadEarned(job);
    return job->SetDeviationCostIndex(CostIndex(v.ev, v.ac));
}

HRESULT CJobLineProc::UpdateScheduleIndex(IPlanJobLine* job)
{
    if (!job)
        return E_INVALIDARG;
    const SEarned v = ReadEarned(job);
    return job->SetDeviationCalPlanIndex(ScheduleIndex(v.ev, v.pv));
}

HRESULT CJobLineProc::UpdateEfficiencyKoef(IPlanJobLine* job)
{
    if (!job)
        return E_INVALIDARG;
    int set = 0;
    if (FAILED(ReadIsReportDateSet(&set)))
        return E_FAIL;
    if (set == 0)
        return job->SetEfficiencyKoef(0.0);
    kv::ComPtr<IForm> form;
    form.Attach(m_pEngine->GetForm());
    CAUUID ids{};
    if (!form || FAILED(form->GetMasterIDs(&ids)))
        return E_FAIL;
    const ULONG masters = ids.cElems;
    CoTaskMemFree(ids.pElems);
    if (masters != 1)
        return 1;
    const bool hasLines = SubLineCount(m_pEngine->Root(RT_BASE_PLAN), GUID_NULL, 1) > 0;
    const SEarned v = ReadEarned(job);
    return job->SetEfficiencyKoef(EfficiencyKoef(v.ev, v.bac, v.ac, hasLines));
}

HRESULT CJobLineProc::UpdateEstimateAtCompletion(IPlanJobLine* job)
{
    if (!job)
        return E_INVALIDARG;
    int set = 0;
    if (FAILED(ReadIsReportDateSet(&set)))
        return E_FAIL;
    int minutes = 0;
    job->GetPerformedMinutes(&minutes);
    double cost = 0;
    job->GetCost(&cost);
    const SPlanDate start = JobDate(job, &IPlanJobLine::GetStartDate);
    const SPlanDate report = JobDate(job, &IPlanJobLine::GetReportDate);
    if (minutes != 0 && set != 0 && BasePlanLine(job) && !DateLess(report, start)) {
        const SEarned v = ReadEarned(job);
        double cpi = 0;
        job->GetDeviationCostIndex(&cpi);
        return job->SetPreliminaryEstimateEnd(EstimateAtCompletion(v.ev, v.bac, v.ac, cpi, cost));
    }
    return job->SetPreliminaryEstimateEnd(cost);
}

HRESULT CJobLineProc::UpdateDeviationCompletion(IPlanJobLine* job)
{
    if (!job)
        return E_INVALIDARG;
    int set = 0;
    if (FAILED(ReadIsReportDateSet(&set)))
        return E_FAIL;
    GUID base{};
    job->GetBaseLineID(&base);
    if (set == 0 || base == GUID_NULL)
        return job->SetDeviationCompletion(0.0);
    double bac = 0, estimate = 0;
    job->GetBaseCost(&bac);
    job->GetPreliminaryEstimateEnd(&estimate);
    return job->SetDeviationCompletion(DeviationCompletion(bac, estimate));
}

}  // namespace osgard::jobproc
