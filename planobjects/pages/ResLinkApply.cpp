// Apply of the job resource links page: the record list written back into
// the job lines as ordinary cell writes, so that the recalculation follows.
#include "ResLinkPropPage.h"

#include "common/Guarded.h"
#include "PlanContext.h"

#include "common/Numeric.h"
#include "common/PlanDate.h"
#include "idl/Calendar.h"
#include "idl/ResourceData.h"
#include "recalc/CellAccess.h"
#include "recalc/NetworkSchedule.h"

#include <kvcom/variant.h>

#include <algorithm>

namespace osgard::pages {

namespace {

// Create, initialise, insert as the last sub-line, notify and return the line.
constexpr int kInsertFlags = 435;
constexpr int kInsertLast = 1;

// VarBstrCmp treats a null string and an empty one as equal, so a cell that yields no text matches
// a record field that is empty. Zero flags keep the comparison sensitive to case.
bool SameText(ILine* line, const char16_t* cell, BSTR value)
{
    kv::Bstr text;
    GetCellString(line, cell, &text);
    return VarBstrCmp(text.Get(), value, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ;
}

// Gives 0 if the cell delivers no number, so a missing price compares equal to a price of zero.
double NumberOf(ILine* line, const char16_t* cell)
{
    double value = 0;
    GetCellDouble(line, cell, &value);
    return value;
}

// Whether a sub-line stands for the resource of a record (the matching of
// sub-lines without a known ID).
bool Matches(ILine* subLine, const SResLinkRecord& record)
{
    // User costs are recognised by name and amount of money only. The record's price is compared
    // with the "Cost" cell, which InsertSubLine fills from that same price.
    if (record.kind == RLK_USER_COST)
        return SameText(subLine, u"Name", record.name.Get()) &&
               common::IsNearlyEqual(NumberOf(subLine, u"Cost"), record.price);
    return SameText(subLine, u"Code", record.code.Get()) && SameText(subLine, u"Name", record.name.Get()) &&
           SameText(subLine, u"Unit", record.unit.Get()) &&
           common::IsNearlyEqual(NumberOf(subLine, u"Price"), record.price);
}

// Wraps an ID in a COM object, because the job list of a project resource is searched by objects
// and not by plain GUIDs. The result is null if the object cannot be created, which the caller has
// to check.
kv::ComPtr<IUnknown> GuidObject(const GUID& id)
{
    kv::ComPtr<IGuidData> guid;
    if (SUCCEEDED(CoCreateInstance(CLSID_GuidData, nullptr, CLSCTX_ALL, IGuidData::iid, guid.PutVoid())) && guid)
        guid->SetGUID(id);
    return guid.As<IUnknown>();
}

// Stores the record's start and finish as working-day distances from the start of the job. If the
// line is not a plan job there is no start to count from, and the offset cells stay as they are.
void WriteOffsets(ILine* subLine, ILine* job, const SResLinkRecord& record)
{
    kv::ComPtr<IPlanJobLine> planJob;
    if (!job || FAILED(job->QueryInterface(IPlanJobLine::iid, planJob.PutVoid())) || !planJob)
        return;
    // Labour lines call their offsets by their own names.
    const bool labour = record.kind == RLK_LABOUR;
    PutCellInt(subLine, labour ? u"StartDateOffset" : u"StartOffset", CountWorkingDaysFromStart(planJob, record.start));
    PutCellInt(subLine, labour ? u"FinishDateOffset" : u"FinishOffset",
               CountWorkingDaysFromStart(planJob, record.finish));
}

}  // namespace

// Any kind other than the three named ones, user costs included, gets the user cost type. The
// reference points into the page and is valid only while the page lives.
const GUID& CJobLineResLineLinkPropPage::TypeOf(int kind) const noexcept
{
    switch (kind) {
    case RLK_MATERIAL: return m_materialType;
    case RLK_MACHINE: return m_machineType;
    case RLK_LABOUR: return m_labourType;
    default: return m_userCostType;
    }
}

kv::ComPtr<ILine> CJobLineResLineLinkPropPage::FindSubLine(ILine* job, const SResLinkRecord& record,
                                                          const SResLinkOccurrence& occurrence)
{
    const GUID& type = TypeOf(record.kind);
    // The sub-line this occurrence was loaded from or inserted as.
    if (occurrence.subLineId != GUID_NULL) {
        // The stored ID is trusted only if the line found still has the type of the record's kind;
        // otherwise the search goes on by content. The ID is also what tells two sub-lines with
        // identical contents apart.
        kv::ComPtr<ILine> known;
        GUID knownType{};
        if (SUCCEEDED(job->GetSubLine(occurrence.subLineId, known.GetAddressOf())) && known &&
            SUCCEEDED(known->GetType(&knownType)) && knownType == type)
            return known;
    }
    // The content search returns the first match, so among identical sub-lines their order
    // decides. Null means that the job has no such sub-line.
    for (const kv::ComPtr<ILine>& subLine : SubLinesOf(job, type, true))
        if (Matches(subLine.Get(), record))
            return subLine;
    return nullptr;
}

// Takes the resource out of each job that the record's occurrences name. Occurrences whose job or
// sub-line can no longer be found are skipped.
void CJobLineResLineLinkPropPage::RemoveFromJobs(SResLinkRecord& record)
{
    for (const SResLinkOccurrence& occurrence : record.occurrences) {
        kv::ComPtr<ILine> job = JobLine(occurrence.jobIndex);
        if (!job)
            continue;
        kv::ComPtr<ILine> subLine = FindSubLine(job.Get(), record, occurrence);
        if (!subLine)
            continue;
        kv::ComPtr<IUnknown> host;
        subLine->GetHost(host.GetAddressOf());
        // The unlinking must come before RemoveSubLine, because it reads the sub-line's ID, type
        // and cells to find the project entry. Its result is ignored, so the sub-line is removed
        // even if no such entry exists.
        if (kv::ComPtr<IPlanJobLine> planJob = host.As<IPlanJobLine>())
            UnlinkProjectResource(subLine.Get(), planJob.Get());
        GUID id{};
        subLine->GetID(&id);
        job->RemoveSubLine(id, nullptr);
    }
}

// Brings an existing sub-line up to the record. The order matters: the dates go in first, the
// material duration is then counted from those cells, and the daily spending is divided by that
// duration.
void CJobLineResLineLinkPropPage::UpdateSubLine(ILine* subLine, ILine* job, SResLinkRecord& record,
                                                const SResLinkOccurrence& occurrence, double volume)
{
    if (record.kind == RLK_USER_COST)
        PutCellInt(subLine, u"LinkVolume", record.amount);
    PutCellInt(subLine, u"CostCharging", record.costCharging);
    PutCellInt(subLine, u"UsesProfile", record.usesProfile);
    // With several jobs selected, labour sub-lines keep the dates they have; the other kinds get
    // the dates of their own occurrence in either case.
    if (m_jobs.size() == 1 || record.kind != RLK_LABOUR) {
        PutCellDate(subLine, u"StartDate", &occurrence.start);
        PutCellDate(subLine, u"FinishDate", &occurrence.finish);
    }
    WriteOffsets(subLine, job, record);
    PutCellInt(subLine, u"Amount", record.amount);
    if (record.kind == RLK_MATERIAL) {
        // Reads back the start and finish cells written above, so it must follow them. The record
        // keeps the result, and with several jobs the last one written determines what remains
        // there.
        record.duration = CountResourceWorkDays(subLine, job);
        PutCellDouble(subLine, u"Duration", record.duration);
    }
    kv::ComPtr<IPlanJobLine> planJob;
    if (SUCCEEDED(job->QueryInterface(IPlanJobLine::iid, planJob.PutVoid())) && planJob) {
        // The total need is the rate times the job's volume, spread over the duration: rate 2,
        // volume 30 and 5 days give 12 a day. A duration of 0 gives 0 instead of a division by
        // zero.
        PutCellDouble(subLine, u"Rate", record.rate);
        PutCellDouble(subLine, u"DaySpending",
                      record.duration == 0 ? 0.0 : record.rate * volume / record.duration);
    }
}

// Creates the sub-line and fills it cell by cell. If the insertion fails, the occurrence keeps its
// previous ID and nothing is written.
void CJobLineResLineLinkPropPage::InsertSubLine(ILine* job, SResLinkRecord& record, SResLinkOccurrence& occurrence)
{
    if (record.kind == RLK_USER_COST && m_noUserCostType)
        return;
    kv::ComPtr<ILine> subLine;
    INSERT_SUBLINE_STRUCT insert{};
    insert.iFlags = kInsertFlags;
    insert.guidLineTypeID = TypeOf(record.kind);
    insert.iPos = kInsertLast;
    // The new line is returned straight into the smart pointer, which then holds its reference.
    insert.ppRetLine = subLine.GetAddressOf();
    if (FAILED(job->InsertSubLine(&insert)) || !subLine)
        return;
    // Remembering the new ID lets the next apply find this very line in FindSubLine without
    // comparing contents.
    subLine->GetID(&occurrence.subLineId);
    ILine* line = subLine.Get();
    PutCellString(line, u"Code", record.code.Get());
    PutCellString(line, u"Name", record.name.Get());
    PutCellDouble(line, u"Price", record.price);
    PutCellDouble(line, u"Cost", record.price);
    PutCellDouble(line, u"Rate", record.rate);
    PutCellString(line, u"Unit", record.unit.Get());
    PutCellInt(line, u"CostCharging", record.costCharging);
    PutCellInt(line, u"UsesProfile", record.usesProfile);
    // A resource from the free list has no dates for this job yet, so the dates are cleared before
    // the date cells and the offsets are written from them. The clearing changes the record itself
    // and therefore holds for its later occurrences too.
    if (record.fromFreeList) {
        record.start = SYSTEMTIME{};
        record.finish = SYSTEMTIME{};
    }
    PutCellDate(line, u"StartDate", &record.start);
    PutCellDate(line, u"FinishDate", &record.finish);
    WriteOffsets(line, job, record);
    // The amount goes to a different place for each kind: to the job itself for labour, to
    // "LinkVolume" for user costs and to "Amount" for the others.
    switch (record.kind) {
    case RLK_LABOUR:
        // A labour resource taken from the project's list brings no crews of
        // its own: the job keeps its "BrigadesQuantity".
        if (!record.fromFreeList)
            PutCellInt(job, u"BrigadesQuantity", record.amount);
        break;
    case RLK_USER_COST: PutCellInt(line, u"LinkVolume", record.amount); break;
    default: PutCellInt(line, u"Amount", record.amount); break;
    }
    // A new line starts without duration or daily spending. For a material, the next apply counts
    // the duration in UpdateSubLine and derives the spending from it.
    record.duration = 0;
    PutCellDouble(line, u"DaySpending", 0.0);
}

// Inserts or updates the record in every job it occurs in, depending on whether the record is
// already in the document.
void CJobLineResLineLinkPropPage::WriteRecord(SResLinkRecord& record)
{
    for (SResLinkOccurrence& occurrence : record.occurrences) {
        kv::ComPtr<ILine> job = JobLine(occurrence.jobIndex);
        if (!job)
            continue;
        const double volume = NumberOf(job.Get(), u"Volume");
        if (record.inDocument) {
            if (kv::ComPtr<ILine> subLine = FindSubLine(job.Get(), record, occurrence)) {
                // A sub-line that was matched by content gets its ID stored here, so that later
                // lookups go straight to it.
                subLine->GetID(&occurrence.subLineId);
                UpdateSubLine(subLine.Get(), job.Get(), record, occurrence, volume);
            }
        } else {
            InsertSubLine(job.Get(), record, occurrence);
        }
    }
    // Set only after the loop. Set earlier, it would send the second occurrence of a new record
    // down the update path, and that job would never get its line.
    record.inDocument = true;
}

// Keeps the chosen main resource while its record exists and is active; otherwise the active
// material or machine with the highest rate takes over. An undefined main resource is left
// undefined. If there is no candidate, the index does not change.
void CJobLineResLineLinkPropPage::ChooseMainResource() noexcept
{
    if (m_mainIndex == kUndefinedMain)
        return;
    if (m_mainIndex >= 0 && size_t(m_mainIndex) < m_records.size() && m_records[size_t(m_mainIndex)].active)
        return;
    int best = -1;
    double bestRate = 0;
    for (size_t i = 0; i < m_records.size(); ++i) {
        const SResLinkRecord& record = m_records[i];
        // Only a strictly lower rate is rejected, so a tie goes to the later record: rates 3, 5, 5
        // choose the third one.
        if (!record.active || (record.kind != RLK_MATERIAL && record.kind != RLK_MACHINE) || record.rate < bestRate)
            continue;
        best = int(i);
        bestRate = record.rate;
    }
    if (best >= 0)
        m_mainIndex = best;
}

// Sets the "Main" cell in two passes: first in the jobs that contain the main resource, then in
// the remaining jobs, where the material or machine with the highest rate is marked instead. An
// index outside the record list leaves the marks untouched.
void CJobLineResLineLinkPropPage::WriteMainMarks()
{
    if (m_mainIndex < 0 || size_t(m_mainIndex) >= m_records.size())
        return;
    const SResLinkRecord& main = m_records[size_t(m_mainIndex)];
    // Compares contents and not IDs, so if a job holds identical sub-lines of this kind, all of
    // them are marked.
    auto isMain = [&](ILine* subLine, int kind) {
        return main.kind == kind && SameText(subLine, u"Code", main.code.Get()) &&
               SameText(subLine, u"Name", main.name.Get()) && SameText(subLine, u"Unit", main.unit.Get()) &&
               common::IsNearlyEqual(NumberOf(subLine, u"Price"), main.price);
    };
    std::vector<bool> hasMain(m_jobs.size(), false);
    for (const SResLinkOccurrence& occurrence : main.occurrences) {
        kv::ComPtr<ILine> job = JobLine(occurrence.jobIndex);
        if (!job)
            continue;
        hasMain[size_t(occurrence.jobIndex)] = true;
        // Writing 0 to the other materials and machines matters as much as writing the 1, since it
        // clears the mark of the former main resource.
        for (int kind : {int(RLK_MATERIAL), int(RLK_MACHINE)})
            for (const kv::ComPtr<ILine>& subLine : SubLinesOf(job.Get(), TypeOf(kind), true))
                PutCellInt(subLine.Get(), u"Main", isMain(subLine.Get(), kind) ? 1 : 0);
    }
    // As many occurrences as jobs is taken to mean that each job has the main resource, and the
    // second pass is not needed.
    if (main.occurrences.size() == m_jobs.size())
        return;
    for (size_t j = 0; j < m_jobs.size(); ++j) {
        if (hasMain[j])
            continue;
        kv::ComPtr<ILine> job = JobLine(int(j));
        if (!job)
            continue;
        kv::ComPtr<ILine> best;
        double bestRate = 0;
        for (int kind : {int(RLK_MATERIAL), int(RLK_MACHINE)})
            for (const kv::ComPtr<ILine>& subLine : SubLinesOf(job.Get(), TypeOf(kind), true)) {
                // The old mark is cleared on each line before the best one is known; the single
                // new mark is set after both kinds have been visited.
                PutCellInt(subLine.Get(), u"Main", 0);
                const double rate = NumberOf(subLine.Get(), u"Rate");
                // Starting from 0 with "not less than" lets a line with rate 0 win if there is
                // nothing better. On a tie the line visited last wins, so a machine with rate 4
                // beats a material with rate 4.
                if (rate >= bestRate) {
                    bestRate = rate;
                    best = subLine;
                }
            }
        if (best)
            PutCellInt(best.Get(), u"Main", 1);
    }
}

// Removes the records that were switched off, writes the active ones and then renews the main
// marks. A record that is inactive and was never in the document needs no work.
HRESULT CJobLineResLineLinkPropPage::ApplyChanges() noexcept
{
    if (m_jobs.empty())
        return S_OK;
    // An exception must not leave this noexcept function, as that would end the program. Cells
    // written before it stay written, and the steps after it are skipped.
    try {
        for (SResLinkRecord& record : m_records) {
            if (!record.active) {
                if (record.inDocument)
                    RemoveFromJobs(record);
                continue;
            }
            WriteRecord(record);
        }
        // The choice comes before the marking, which uses its index, and both follow the writing,
        // because the marks are set by comparing cells that WriteRecord has just filled.
        ChooseMainResource();
        WriteMainMarks();
    } catch (...) {
    }
    ReportApplied();
    return S_OK;
}

// Removes the pair of job and sub-line from the job list kept by the matching project resource.
// S_OK means that a pair was really removed; E_FAIL also covers a resource without any project
// entry.
HRESULT CJobLineResLineLinkPropPage::UnlinkProjectResource(ILine* subLine, IPlanJobLine* job) noexcept
{
    if (!subLine || !job)
        return E_FAIL;
    return common::Guarded([&]() -> HRESULT {
        GUID type{};
        subLine->GetType(&type);
        const std::vector<GUID> masters = FormMasterIds(m_form.Get());
        // The project lists are looked up only if the form has exactly one master.
        if (masters.size() != 1)
            return E_FAIL;
        kv::ComPtr<IMaster> master = FormMaster(m_form.Get(), masters.front());
        kv::ComPtr<ILine> projectList;
        // The list is chosen by comparing its line type with that of the sub-line. A kind that
        // matches neither list, such as one with a type of its own, ends in E_FAIL.
        for (const char16_t* set : {u"Машины", u"Материалы"}) {
            kv::ComPtr<ILine> root = MasterDataSet(master.Get(), set);
            GUID rootType{};
            if (root && SUCCEEDED(root->GetType(&rootType)) && rootType == type)
                projectList = root;
        }
        if (!projectList)
            return E_FAIL;
        kv::Bstr name, unit, code;
        GetCellString(subLine, u"Name", &name);
        GetCellString(subLine, u"Unit", &unit);
        GetCellString(subLine, u"Code", &code);
        const double price = NumberOf(subLine, u"Price");
        GUID jobId{}, subId{};
        kv::ComPtr<IPlanJobLine>(job).As<ILine>()->GetID(&jobId);
        subLine->GetID(&subId);
        // Several entries may have the same name, unit, code and price, so the search continues
        // past an entry whose list does not contain the pair.
        for (const kv::ComPtr<ILine>& line : SubLinesOf(projectList.Get(), GUID_NULL, true)) {
            if (!SameText(line.Get(), u"Name", name.Get()) || !SameText(line.Get(), u"Unit", unit.Get()) ||
                !SameText(line.Get(), u"Code", code.Get()) ||
                !common::IsNearlyEqual(NumberOf(line.Get(), u"Price"), price))
                continue;
            kv::ComPtr<_IData> data;
            if (FAILED(GetCellData(line.Get(), u"JobsGUID", data.GetAddressOf())) || !data)
                return E_FAIL;
            kv::ComPtr<IJobsGuidList> list = data.As<IJobsGuidList>();
            if (!list)
                return E_FAIL;
            kv::ComPtr<IUnknown> jobData = GuidObject(jobId), subData = GuidObject(subId);
            if (!jobData || !subData)
                continue;
            int index = -1;
            list->FindPair(jobData.Get(), subData.Get(), &index);
            if (index != -1) {
                list->RemoveAt(index, 0);
                return S_OK;
            }
        }
        return E_FAIL;
    });
}

// Counts the days between the sub-line's start and finish cells on which the job's calendar has
// neither a day off nor a holiday. A missing line, job or calendar gives 0, as does a finish that
// is not later than the start.
int CJobLineResLineLinkPropPage::CountResourceWorkDays(ILine* subLine, ILine* job) noexcept
{
    kv::ComPtr<IPlanJobLine> planJob;
    GUID jobId{};
    kv::ComPtr<IUnknown> calendarObject;
    if (!subLine || !job || FAILED(job->QueryInterface(IPlanJobLine::iid, planJob.PutVoid())) || !planJob ||
        FAILED(job->GetID(&jobId)) || FAILED(planJob->GetCalendar(calendarObject.GetAddressOf())))
        return 0;
    kv::ComPtr<ICalendarSettings> calendar = calendarObject.As<ICalendarSettings>();
    if (!calendar)
        return 0;
    SYSTEMTIME startTime{}, finishTime{};
    GetCellDate(subLine, u"StartDate", &startTime);
    GetCellDate(subLine, u"FinishDate", &finishTime);
    common::SPlanDate day = common::DateFromSystemTime(startTime);
    const common::SPlanDate finish = common::DateFromSystemTime(finishTime);
    int count = 0;
    // The start day is counted, and the loop ends once the running date reaches the finish. With
    // equal times of day, Monday to Friday visits four days, Monday to Thursday.
    while (common::DateGreater(finish, day)) {
        int dayType = 0, shiftSet = 0, mark = 0;
        calendar->GetDay(jobId, day.day, day.month, day.year, &dayType, &shiftSet, &mark);
        if (dayType != CAL_DAY_OFF && dayType != CAL_DAY_HOLIDAY)
            ++count;
        // Stepping through minutes carries over the ends of months and years, so 31 January is
        // followed by 1 February.
        day = common::DateFromMinutes(common::DateToMinutes(day) + common::kMinutesPerDay);
    }
    return count;
}

}  // namespace osgard::pages
