// The commands of the job resource links page that change its record list:
// adding, adding from the project's own lists, removing and editing. None
// of them touches the job lines; Apply writes the result.
#include "ResLinkPropPage.h"

#include "AddResourceDlg.h"
#include "FreeResourcesWnd.h"
#include "PlanContext.h"
#include "UsersCostDlg.h"

#include "common/Numeric.h"
#include "recalc/CellAccess.h"

#include <kvcom/text.h>
#include <kvwin/commctrl.h>

#include <cstdio>

namespace osgard::pages {

namespace {

// The masks here carry one bit per dialog field, eleven in all. 0x7FF less 0x7DF is 0x20, the
// quantity; 0x7FF less 0x6FF is 0x100, the usage profile; 0x1FF drops the two top bits, 0x200 and
// 0x400, the dates.
constexpr unsigned kMaterialShown = 0x7DF;  // all but the quantity
constexpr unsigned kMachineShown = 0x6FF;   // all but the usage profile
constexpr unsigned kAllFields = 0x7FF;
constexpr unsigned kNoDates = 0x1FF;

// Gives the lParam of the selected row, which RefreshLists sets to the record's index in
// m_records, or -1 when no row is selected. The row number cannot stand in for it: rows are
// sorted, and inactive records have no row.
int SelectedParam(HWND list) noexcept
{
    const int at = int(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
    if (at < 0)
        return -1;
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = at;
    SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    return int(item.lParam);
}

// The enable mask of a machine or labour dialog by the job's way of
// computing its duration.
unsigned EnableByDurationCalc(int calcType, unsigned forTwo)
{
    // Types 0 and 3 lock the quantity (0x7DF) and type 1 locks both dates. Type 2 depends on the
    // resource, so the caller supplies that mask. A type outside 0 to 3 leaves every field open.
    switch (calcType) {
    case 0:
    case 3: return 0x7DF;
    case 1: return kNoDates;
    case 2: return forTwo;
    default: return kAllFields;
    }
}

}  // namespace

// Fetches the job line afresh on each call. The result is null for an index outside m_jobs,
// without a jobs root, or when the line cannot be fetched, so callers must test it.
kv::ComPtr<ILine> CJobLineResLineLinkPropPage::JobLine(int jobIndex) const noexcept
{
    kv::ComPtr<ILine> job;
    if (m_jobsRoot && jobIndex >= 0 && size_t(jobIndex) < m_jobs.size())
        m_jobsRoot->GetSubLine(m_jobs[size_t(jobIndex)], job.GetAddressOf());
    return job;
}

// True means that the job line was found, not that both dates were read: the results of the two
// cell reads are not looked at.
bool CJobLineResLineLinkPropPage::JobDates(int jobIndex, SYSTEMTIME& start, SYSTEMTIME& finish) const noexcept
{
    kv::ComPtr<ILine> job = JobLine(jobIndex);
    if (!job)
        return false;
    GetCellDate(job.Get(), u"StartDate", &start);
    GetCellDate(job.Get(), u"FinishDate", &finish);
    return true;
}

// One occurrence per job with the job's current dates; a job line that
// cannot be fetched gives unset dates.
std::vector<SResLinkOccurrence> CJobLineResLineLinkPropPage::OccurrencesFromJobs() const
{
    std::vector<SResLinkOccurrence> occurrences;
    for (size_t j = 0; j < m_jobs.size(); ++j) {
        SResLinkOccurrence occurrence;
        occurrence.jobIndex = int(j);
        // The result is ignored on purpose of keeping one entry per job: the position in the
        // vector equals jobIndex, even for a job whose line is missing.
        JobDates(int(j), occurrence.start, occurrence.finish);
        occurrences.push_back(occurrence);
    }
    return occurrences;
}

// Matching records are switched off, not erased, because m_mainIndex and the lParam of each list
// row are positions in m_records and would shift. Callers run this before they push the new
// record, which would otherwise match itself and be switched off too.
void CJobLineResLineLinkPropPage::DeactivateMatching(int kind, const SResLinkRecord& like, bool withRate)
{
    const ResourceKey key{kind, like.code.Get(), like.name.Get(), like.unit.Get(), like.price, like.rate};
    for (SResLinkRecord& record : m_records)
        if (withRate ? IsSameResourceAndRate(record, key) : IsSameResource(record, key))
            record.active = false;
}

// Run after every change of m_records or m_mainIndex. The lists come first, since UpdateButtons
// reads the row counts and selections of the rebuilt lists.
void CJobLineResLineLinkPropPage::Changed()
{
    RefreshLists();
    UpdateButtons();
    Pulse();
}

void CJobLineResLineLinkPropPage::AddResource(int kind)
{
    if (!m_jobsRoot)
        return;
    const bool several = m_jobs.size() >= 2;
    // The show mask decides which fields appear and the enable mask which of them can be edited.
    // With two or more jobs there is no common pair of dates to enter, so the dates are locked.
    unsigned show = kind == RLK_MATERIAL ? kMaterialShown : kMachineShown;
    unsigned enable = several ? kNoDates : kAllFields;
    SYSTEMTIME start{}, finish{};
    int calcType = 0;
    if (m_jobs.size() == 1) {
        kv::ComPtr<ILine> job = JobLine(0);
        if (!job)
            return;
        GetCellDate(job.Get(), u"StartDate", &start);
        GetCellDate(job.Get(), u"FinishDate", &finish);
        // Read only for a single job. With several jobs calcType stays 0, so a machine loses the
        // quantity as well as the dates: 0x1FF without 0x20 gives 0x1DF.
        if (kind == RLK_MACHINE)
            GetCellInt(job.Get(), u"DurationCalcType", &calcType);
    }
    if (kind == RLK_MACHINE) {
        // For type 2 the quantity is locked only while the page holds no records at all; inactive
        // records count too, as they stay in the vector.
        if (calcType == 0 || calcType == 3 || (calcType == 2 && m_records.empty()))
            enable &= ~unsigned(ARF_QUANTITY);
        else if (calcType == 1)
            enable &= ~unsigned(ARF_START | ARF_FINISH);
    }
    CAddOwneMaterialDlg dialog(m_hWnd, kind, show, enable);
    dialog.SetDateRange(start, finish);
    if (dialog.Run() != IDOK)
        return;
    SResLinkRecord record = dialog.Record();
    record.kind = kind;
    record.active = true;
    record.inDocument = false;
    // The rate takes part in the match here, so the same resource with another rate stays active
    // beside the new one.
    DeactivateMatching(kind, record, true);
    // With several jobs each occurrence takes its own job's dates. With one job it takes the dates
    // entered in the dialog. The empty GUID stands where a loaded occurrence holds its sub-line's
    // id.
    if (several)
        record.occurrences = OccurrencesFromJobs();
    else
        record.occurrences = {SResLinkOccurrence{record.start, record.finish, 0, GUID{}}};
    m_records.push_back(std::move(record));
    Changed();
}

void CJobLineResLineLinkPropPage::AddExpense()
{
    SResLinkRecord record;
    record.kind = RLK_USER_COST;
    record.amount = 0;
    CUsersCost dialog(record, m_hWnd);
    if (dialog.Run() != IDOK)
        return;
    record = dialog.Record();
    record.kind = RLK_USER_COST;
    record.active = true;
    record.inDocument = false;
    // Expenses are matched without the rate, the same comparison LoadSubLine uses to merge them on
    // loading.
    DeactivateMatching(RLK_USER_COST, record, false);
    // Every job gets the same dates from the dialog's record, unlike resources added to several
    // jobs, which take each job's own dates.
    for (size_t j = 0; j < m_jobs.size(); ++j)
        record.occurrences.push_back({record.start, record.finish, int(j), GUID{}});
    m_records.push_back(std::move(record));
    Changed();
}

// Builds the offer from the project's own list of the kind, lets the user mark entries in a
// window, then turns each marked entry into a record used in all jobs of the page. A kind other
// than labour or machine is treated as material.
void CJobLineResLineLinkPropPage::AddFreeResources(int kind)
{
    if (!m_jobsRoot)
        return;
    const ILine* root = nullptr;
    GUID type{};
    switch (kind) {
    case RLK_LABOUR: root = m_labourRoot.Get(), type = m_labourType; break;
    case RLK_MACHINE: root = m_machinesRoot.Get(), type = m_machineType; break;
    default: root = m_materialsRoot.Get(), type = m_materialType; break;
    }
    if (!root)
        return;
    std::vector<SFreeResource> offered;
    for (const kv::ComPtr<ILine>& line : SubLinesOf(const_cast<ILine*>(root), type, true)) {
        SFreeResource free;
        free.kind = kind;
        GetCellString(line.Get(), u"Code", &free.code);
        GetCellString(line.Get(), u"Name", &free.name);
        GetCellString(line.Get(), u"Unit", &free.unit);
        GetCellDouble(line.Get(), u"Price", &free.price);
        // A list line has no rate here, so the key carries 0 and the comparison without rate is
        // used.
        const ResourceKey key{kind, free.code.Get(), free.name.Get(), free.unit.Get(), free.price, 0};
        bool onPage = false;
        for (const SResLinkRecord& record : m_records)
            onPage = onPage || IsSameResource(record, key);
        // Entries already on the page are left out, and so are those lacking a code, name or unit
        // or having a price of practically zero.
        if (onPage || free.code.View().empty() || free.name.View().empty() || free.unit.View().empty() ||
            common::IsNearlyEqual(free.price, 0.0))
            continue;
        offered.push_back(std::move(free));
    }
    // The window gets the vector's address, and the selected flags read below are in that same
    // vector, so it must stay in place until the window has closed.
    CJobLineResLineWnd window(&offered);
    if (window.Run() != IDOK)
        return;
    bool added = false;
    for (const SFreeResource& free : offered) {
        if (!free.selected)
            continue;
        SResLinkRecord record;
        record.kind = kind;
        record.code = free.code;
        record.name = free.name;
        record.unit = free.unit;
        record.price = free.price;
        record.fromFreeList = true;
        DeactivateMatching(kind, record, false);
        record.occurrences = OccurrencesFromJobs();
        m_records.push_back(std::move(record));
        added = true;
    }
    // The lists are rebuilt once for the whole batch, and not at all if nothing was marked.
    if (added)
        Changed();
}

void CJobLineResLineLinkPropPage::RemoveSelected(int kind)
{
    const int index = SelectedParam(ListOf(kind));
    if (index < 0 || size_t(index) >= m_records.size())
        return;
    SResLinkRecord& record = m_records[size_t(index)];
    if (!record.active || record.kind != kind)
        return;
    record.active = false;
    Changed();
}

// Ends in one of two ways. A machine or material with unchanged identity is updated in place;
// otherwise the old record is switched off and a new one appended, which also takes over the jobs
// of matching records.
void CJobLineResLineLinkPropPage::EditRecord(int kind, int index)
{
    if (index < 0 || size_t(index) >= m_records.size() || !m_jobsRoot)
        return;
    // A copy, because the comparisons below need the values from before the edit and the
    // occurrences are still used after the dialog.
    const SResLinkRecord old = m_records[size_t(index)];
    if (!old.active || old.kind != kind)
        return;
    SResLinkRecord edited;
    if (kind == RLK_USER_COST) {
        CUsersCost dialog(old, m_hWnd);
        if (dialog.Run() != IDOK)
            return;
        edited = dialog.Record();
    } else {
        if (old.occurrences.empty())
            return;
        // The dates and the duration type shown come from the first job that uses the resource,
        // even if it is used in several.
        kv::ComPtr<ILine> job = JobLine(old.occurrences.front().jobIndex);
        if (!job)
            return;
        SYSTEMTIME start{}, finish{};
        int calcType = 0;
        GetCellDate(job.Get(), u"StartDate", &start);
        GetCellDate(job.Get(), u"FinishDate", &finish);
        GetCellInt(job.Get(), u"DurationCalcType", &calcType);
        unsigned show = kMachineShown, enable = kAllFields;
        if (kind == RLK_LABOUR)
            enable = EnableByDurationCalc(calcType, kAllFields);
        else if (kind == RLK_MACHINE)
            enable = EnableByDurationCalc(calcType, index == m_mainIndex ? 0x7DF : kAllFields);
        else
            show = kMaterialShown;
        CAddOwneMaterialDlg dialog(m_hWnd, kind, show, enable);
        dialog.SetDateRange(start, finish);
        dialog.SetRecord(old);
        if (dialog.Run() != IDOK)
            return;
        edited = dialog.Record();
    }
    // The kind is restored before the comparison, so that it can never count as an edit by itself.
    edited.kind = old.kind;
    if (IsSameRecord(old, edited))
        return;
    SResLinkRecord& record = m_records[size_t(index)];
    if ((kind == RLK_MACHINE || kind == RLK_MATERIAL) && IsSameIdentity(old, edited)) {
        // The record keeps its place, its inDocument flag and the sub-line ids of its occurrences.
        // The one pair of dates entered replaces the dates of every occurrence, even where jobs
        // had different ones.
        for (SResLinkOccurrence& occurrence : record.occurrences) {
            occurrence.start = edited.start;
            occurrence.finish = edited.finish;
        }
        record.rate = edited.rate;
        record.costCharging = edited.costCharging;
        record.start = edited.start;
        record.finish = edited.finish;
        // Only the field the dialog offers for the kind is taken over: quantity and duration for
        // machines, the usage profile for materials.
        if (kind == RLK_MACHINE) {
            record.duration = edited.duration;
            record.amount = edited.amount;
        } else {
            record.usesProfile = edited.usesProfile;
        }
        record.fromFreeList = false;
        Changed();
        return;
    }
    edited.occurrences = old.occurrences;
    edited.active = true;
    edited.inDocument = false;
    edited.fromFreeList = false;
    const ResourceKey key{kind, edited.code.Get(), edited.name.Get(), edited.unit.Get(), edited.price, edited.rate};
    for (SResLinkRecord& other : m_records) {
        const bool same = kind == RLK_USER_COST ? IsSameResource(other, key) : IsSameResourceAndRate(other, key);
        if (!same)
            continue;
        // Records equal to the edited one are folded into it. If the edited record is used in jobs
        // 0 and 1 and a match in jobs 1 and 2, the result covers 0, 1 and 2, and job 1 keeps the
        // edited record's own occurrence.
        other.active = false;
        for (const SResLinkOccurrence& occurrence : other.occurrences) {
            bool known = false;
            for (const SResLinkOccurrence& have : edited.occurrences)
                known = known || have.jobIndex == occurrence.jobIndex;
            if (!known)
                edited.occurrences.push_back(occurrence);
        }
    }
    m_records[size_t(index)].active = false;
    m_records.push_back(std::move(edited));
    // The main mark follows the resource to its new place: with five records and main index 2, the
    // replacement is pushed at 5 and m_mainIndex becomes 5.
    if (index == m_mainIndex && (kind == RLK_MACHINE || kind == RLK_MATERIAL))
        m_mainIndex = int(m_records.size() - 1);
    Changed();
}

void CJobLineResLineLinkPropPage::MakeMain(int kind)
{
    const int index = SelectedParam(ListOf(kind));
    if (index < 0 || size_t(index) >= m_records.size())
        return;
    const SResLinkRecord& record = m_records[size_t(index)];
    if (!record.active || record.kind != kind)
        return;
    // A resource missing from some jobs can be main only where it is used, so the user confirms
    // first; any answer but Yes leaves m_mainIndex as it was.
    if (record.occurrences.size() != m_jobs.size()) {
        // Cyrillic letters take two bytes in UTF-8, so these 200 or so characters need nearly 400
        // bytes. A text too long for the buffer would be cut by snprintf.
        char text[512];
        std::snprintf(text, sizeof text,
                      "Данный ресурс задействован только в %d из %d работ(ах). Основным он будет сделан только в "
                      "использующих его работах. В остальных - основным будет выбран ресурс с максимальной нормой "
                      "расхода. Продолжить?",
                      int(record.occurrences.size()), int(m_jobs.size()));
        if (MessageBoxW(m_hWnd, kv::FromUtf8(text).c_str(), u"Внимание", MB_ICONQUESTION | MB_YESNO) != IDYES)
            return;
    }
    m_mainIndex = index;
    Changed();
}

// Called for WM_COMMAND and also directly by ShowMainMenu with the chosen menu id. False means the
// id is not handled here, and ProcessWindowMessage then reflects the message.
bool CJobLineResLineLinkPropPage::OnCommand(WORD id)
{
    switch (id) {
    case IDC_ADD_MACHINE: AddResource(RLK_MACHINE); return true;
    case IDC_ADD_MATERIAL: AddResource(RLK_MATERIAL); return true;
    case IDC_ADD_EXPENSE: AddExpense(); return true;
    case IDC_FREE_LABOUR: AddFreeResources(RLK_LABOUR); return true;
    case IDC_FREE_MACHINES: AddFreeResources(RLK_MACHINE); return true;
    case IDC_FREE_MATERIALS: AddFreeResources(RLK_MATERIAL); return true;
    case IDC_REMOVE_MACHINE: RemoveSelected(RLK_MACHINE); return true;
    case IDC_REMOVE_MATERIAL: RemoveSelected(RLK_MATERIAL); return true;
    case IDC_REMOVE_EXPENSE: RemoveSelected(RLK_USER_COST); return true;
    case ID_MAIN_MATERIAL: MakeMain(RLK_MATERIAL); return true;
    case ID_MAIN_MACHINE: MakeMain(RLK_MACHINE); return true;
    default: return false;
    }
}

}  // namespace osgard::pages
