// What the machine and the material processors share about resource lines:
// the identity of a resource kind, the job-link lists of the resource lines,
// the calculations of a resource line's totals, dates and base-plan
// deviations, and the small plan functions they both need.
#pragma once

#include "common/FlatMap.h"
#include "helpers/PlanDate.h"
#include "recalc/CellAccess.h"
#include "recalc/JobLines.h"
#include "recalc/MasterObject.h"

#include "idl/ResourceData.h"

#include <kvcom/ptr.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct ILine;
struct IForm;
struct IPlanJobLine;
struct ICalendarSettings;
struct ITimeDivisionData;

namespace osgard::resproc {

// ---------------------------------------------------------------------------
// Small shared functions

// The line sets of the processors: GUIDs without duplicates in the order of
// first insertion, with a flat index so that a plan of many lines neither
// searches the whole set nor allocates for every line it adds.
class CGuidSet {
public:
    bool Add(const GUID& id)
    {
        if (!m_Index.TryEmplace(id).second)
            return false;
        m_Items.push_back(id);
        return true;
    }
    void Clear()
    {
        m_Items.clear();
        m_Index.Clear();
    }
    void Assign(std::vector<GUID> items)
    {
        m_Items = std::move(items);
        m_Index.Clear();
        m_Index.Reserve(m_Items.size());
        for (const GUID& id : m_Items)
            m_Index.TryEmplace(id);
    }
    bool empty() const { return m_Items.empty(); }
    bool Contains(const GUID& id) const { return m_Index.Find(id) != nullptr; }
    size_t size() const { return m_Items.size(); }
    std::vector<GUID>::const_iterator begin() const { return m_Items.begin(); }
    std::vector<GUID>::const_iterator end() const { return m_Items.end(); }

private:
    std::vector<GUID> m_Items;
    common::FlatMap<GUID, char, GuidHash> m_Index;
};
// The owner job of a line (FindOwnerJob); null when none.
kv::ComPtr<IPlanJobLine> OwnerJob(ILine* line);

// Lines found below a root by their IDs (FindLine) with their owner jobs
// (OwnerJob), kept from one call to the next: while the trees of lines read
// the serial they read when a line was found (kv::SharedSerial::LineTrees),
// the same ID finds the same line under the same hosts, and its list holds
// it. Only a line found with its job is kept.
class CFoundLines {
public:
    // `line` null when the root holds none of the ID; `job` null then or
    // when the line has no owner job.
    void Find(ILine* root, const GUID& id, kv::ComPtr<ILine>& line, kv::ComPtr<IPlanJobLine>& job);
    // The same lent where a line and its job were found before and no tree
    // changed since (the trees hold them; the caller must change no tree
    // while it uses them), else held in `heldLine` and `heldJob`.
    void FindLent(ILine* root, const GUID& id, ILine*& line, IPlanJobLine*& job, kv::ComPtr<ILine>& heldLine,
                  kv::ComPtr<IPlanJobLine>& heldJob);
    void Clear() noexcept
    {
        m_Found.Clear();
        m_pRoot = nullptr;
    }

private:
    struct SFound {
        ILine* line = nullptr;
        IPlanJobLine* job = nullptr;
    };
    common::FlatMap<GUID, SFound, GuidHash> m_Found;
    uint64_t m_nSerial = 0;
    const ILine* m_pRoot = nullptr;  // compared only
};
// The line's direct host when it is a job; null otherwise.
kv::ComPtr<IPlanJobLine> GetDirectHostJob(ILine* line);
// The job a removed line belonged to: its host when it still answers, else
// the job with the former holder's ID under `jobsRoot`.
kv::ComPtr<IPlanJobLine> FormerHostJob(ILine* removed, ILine* jobsRoot, const GUID& formerHolder);
// The line with that ID at any depth under `root`; null when none.
kv::ComPtr<ILine> FindLine(ILine* root, const GUID& id);
// The lines of a type (the null GUID: every type) under `root`.
std::vector<kv::ComPtr<ILine>> SubLinesOf(ILine* root, const GUID& type, bool firstLevelOnly);

// Whether the form property "StartDate" holds a date (absolute spending dates).
int ProjectStartIsSet(IForm* form);

// The spending of a resource or sub-line: its time division in the cell; null without one.
kv::ComPtr<ITimeDivisionData> SpendingOf(ILine* line, int cell);
// The same through the cells reader a step already holds for the line.
kv::ComPtr<ITimeDivisionData> SpendingOf(const CLineCells& cells, int cell);

// The job of the engine's current change, read once for a step.
struct SJobContext {
    double volume = 0;
    int days = 0;
    SYSTEMTIME start{}, finish{};
    int calcType = 0;
};
// Fills the context from a job; false (context cleared, type -1) without one.
bool LoadJobContext(SJobContext& context, IPlanJobLine* job);

// Moves a resource period to the job's shifts: the start to the first shift's
// start of its day, the finish to the last shift's end (for a job whose
// period follows its work, type 1, only when a shift runs over midnight),
// keeping the finish inside the job.
void FitResourcePeriodToShifts(ILine* line, SYSTEMTIME& start, IPlanJobLine* job, SYSTEMTIME& finish);
// The crews (machines, brigades) a line needs to do its job's volume at its
// rate (hours a unit) within its period, the period's working minutes counted
// by `count` on the job's calendar: rounded up, 1 without a working minute.
using WorkingMinutesCount = int (*)(ICalendarSettings*, const GUID&, const SPlanDate&, const SPlanDate&);
int CrewsForPeriod(ILine* line, IPlanJobLine* job, int rateCell, int startCell, int finishCell,
                   WorkingMinutesCount count);
// The same, the line's cells read through the reader a step holds for it.
int CrewsForPeriod(const CLineCells& cells, IPlanJobLine* job, int rateCell, int startCell, int finishCell,
                   WorkingMinutesCount count);
// Moves a date to the start of the first shift (start mode) or the end of the
// last shift (finish mode) of its day.
void FitDateToJobShift(SYSTEMTIME& date, IPlanJobLine* job, bool startMode);

// ---------------------------------------------------------------------------
// Resource kinds

// The identity of a resource kind as its cells render it. Key only orders
// records; two records with the same key may still differ.
struct SResourceRecord {
    SResourceRecord() = default;
    SResourceRecord(const char16_t* code, const char16_t* name, const char16_t* unit, const char16_t* price);
    SResourceRecord(std::u16string_view code, std::u16string_view name, std::u16string_view unit,
                    std::u16string_view price);
    std::u16string Code, Name, Unit, Price, Key;
};

// Code, Name, Unit and the price text equal code unit by code unit.
bool ResourceRecordMatches(const SResourceRecord& record, const SResourceRecord& pattern);
// The record of a line, its texts read through the cell IDs (code, name, unit, price).
SResourceRecord ReadResourceRecord(ILine* line, const int cells[4]);
// Adds the record unless a matching one is in the set; the index of the matching one.
size_t AddResourceRecord(std::vector<SResourceRecord>& set, const SResourceRecord& record);

// The value rule: names, codes and units equal under the user's locale (case
// counts) and nearly equal prices.
struct SResourceValue {
    kv::Bstr name, unit, code;
    double price = 0;
};
SResourceValue ReadResourceValue(ILine* line);
// The same read through the IDs of the cells "Code", "Name", "Unit" and
// "Price" where all four are known (none is -1), else by the names.
SResourceValue ReadResourceValue(ILine* line, const int cells[4]);
bool ResourceValueMatches(const SResourceValue& a, const SResourceValue& b);
// A value as ReadResourceValue reads it, its texts seen where the line holds
// them: valid until the line is written, so compared at once and not kept.
struct SResourceValueView {
    std::u16string_view name, unit, code;
    double price = 0;
};
// ReadResourceValue(line, cells) with no copy of a text the line holds; a
// text it does not hold (or all of them, read by the names) is read into `held`.
SResourceValueView ViewResourceValue(ILine* line, const int cells[4], SResourceValue& held);
bool ResourceValueMatches(const SResourceValue& a, const SResourceValueView& b);

// What the link operations need of the processor that calls them.
struct SResourceSide {
    ILine* jobsRoot = nullptr;       // "РаботыРесурсы"
    ILine* resourceRoot = nullptr;   // "Машины" or "Материалы"
    IForm* form = nullptr;
    int totalPriceCell = -1;
    // The IDs of the cells "Code", "Name", "Unit" and "Price" of the
    // family's lines; -1: read by name.
    int valueCells[4] = {-1, -1, -1, -1};
    // The ID of the sub-lines' cell "QuantityDistribution"; -1: read by name.
    int distributionCell = -1;
};

// Adds the pair (job, sub-line) to the job list of the sub-line's resource
// line; S_FALSE when the pair is listed already.
HRESULT LinkResourceToJob(const SResourceSide& side, ILine* job, ILine* subLine);
HRESULT UnlinkResourceFromJob(const SResourceSide& side, ILine* job, ILine* subLine);
void ZeroOrphanTotalPrice(const SResourceSide& side, ILine* resourceLine);
void UpdateResourceTotalPrice(const SResourceSide& side, ILine* resourceLine);
// Writes a total worked out as UpdateResourceTotalPrice works it out.
void PutResourceTotalPrice(const SResourceSide& side, ILine* resourceLine, double total);
// Copies a text or price cell of a resource line down to the sub-lines of its job-link list.
void PropagateResourceText(const SResourceSide& side, ILine* resourceLine, int cell);
void PropagateResourcePrice(const SResourceSide& side, ILine* resourceLine, int cell);
// The resolved (job, sub-line) pairs of a resource line's job-link list, in
// list order; pairs whose job or sub-line is gone are left out.
struct SJobPair {
    kv::ComPtr<ILine> job, sub;
};
std::vector<SJobPair> ResolveJobPairs(ILine* jobsRoot, ILine* resourceLine, int* listCount = nullptr);
// The total cost of a resource line's pairs that are the same resource by the value rule.
// The cells of the value rule are read through `valueCells` (see ReadResourceValue), the
// distributions through `distributionCell` where it is known (not -1).
double SumResourceCost(ILine* jobsRoot, IForm* form, ILine* resourceLine, const int valueCells[4] = nullptr,
                       int distributionCell = -1);

// ---------------------------------------------------------------------------
// Resource-line calculations

// Stores a number through the cell's number format; nothing without one.
void PutCellNumber(ILine* line, const char16_t* cell, int displayDecimals, int decimals, double value);
// The first first-level line under `dataSetRoot` that is the same resource as
// `line` (value rule); null when none.
kv::ComPtr<ILine> FindSameResourceLine(ILine* line, ILine* dataSetRoot);

// FindSameResourceLine for the lookups of one recalculation step, which ask
// for the same sub-lines again and again: the first-level lines of the data
// set are read once with their values, and the answer for each sub-line is
// kept. A step that inserts or removes a line of the data set, or rewrites
// the texts or the price of one, calls Drop(); one that inserts, removes or
// rewrites a sub-line, Forget() with the sub-line's ID.
class CSameResourceIndex {
public:
    // `step` numbers the step (CCalendarDayScope::StepSerial); with 0 nothing is kept.
    // `valueCells` are the IDs through which `line` is read (ReadResourceValue),
    // null to read it by the cells' names.
    kv::ComPtr<ILine> Find(ILine* line, ILine* dataSetRoot, unsigned long long step,
                           const int valueCells[4] = nullptr);
    void Forget(const GUID& line) { m_Found.Erase(line); }
    // Whether answers of this step under `dataSetRoot` are kept.
    bool Keeps(ILine* dataSetRoot, unsigned long long step) const noexcept
    {
        return step != 0 && step == m_nStep && dataSetRoot == m_pRoot && !m_Found.Empty();
    }
    // The answer kept for `line` in this step under `dataSetRoot`, as Find
    // gave it (null: none); false when none is kept.
    bool Known(const GUID& line, ILine* dataSetRoot, unsigned long long step, ILine*& answer) const
    {
        if (!Keeps(dataSetRoot, step))
            return false;
        const kv::ComPtr<ILine>* known = m_Found.Find(line);
        if (!known)
            return false;
        answer = known->Get();
        return true;
    }
    void Drop() noexcept
    {
        m_Lines.clear();
        m_Found.Clear();
        m_bListed = false;
        m_pRoot = nullptr;
        m_nStep = 0;
    }

private:
    struct SEntry {
        kv::ComPtr<ILine> line;
        SResourceValue value;
    };
    std::vector<SEntry> m_Lines;
    bool m_bListed = false;
    // By sub-line (null: none); flat, as a step asks it for every moved job's sub-lines.
    common::FlatMap<GUID, kv::ComPtr<ILine>, GuidHash> m_Found;
    ILine* m_pRoot = nullptr;  // compared only
    unsigned long long m_nStep = 0;
};

class CResourceHelper {
public:
    // What the calculations read of the plan; set by the owning processor.
    ILine* jobsRoot = nullptr;
    IForm* form = nullptr;
    ICalendarSettings* calendar = nullptr;
    // The owning processor's answers of the step for the sub-lines of its
    // type, under the family's data set `resourceRoot` (null: none).
    const CSameResourceIndex* sameResource = nullptr;
    ILine* resourceRoot = nullptr;
    // Whether sub-lines are the same resource as the line whose total price
    // is being worked out, by the value rule through the family's own cells,
    // as the caller read them in the same step with nothing written between
    // (null: none known); a sub-line not in it is read.
    using SValueMatches = common::FlatMap<ILine*, bool, std::hash<ILine*>>;
    const SValueMatches* valueMatches = nullptr;

    void CalcQuantities(ILine* line) const;
    void CalcRemainedQuantity(ILine* line) const;
    void SetBaseQuantity(ILine* line) const;
    void CalcQuantityDeviation(ILine* line) const;
    void CalcIncreaseQuantityAvailability(ILine* line) const;
    double CalcSubLineCost(ILine* subLine) const;
    void CalcCosts(ILine* line) const;
    void SetBaseCost(ILine* line) const;
    void CalcCostDeviation(ILine* line) const;
    void CalcRemainedCost(ILine* line) const;
    void CalcStartDate(ILine* line) const;
    void CalcFinishDate(ILine* line) const;
    void SetBaseDates(ILine* line) const;
    void CalcStartDateDeviation(ILine* line) const;
    void CalcFinishDateDeviation(ILine* line) const;
    void ClearBasePlan(ILine* line) const;

    // The IDs through which the sums read a pair's cells: a job line of
    // `jobType` and a sub-line of `subType` are read through them where they
    // are known (not -1), any other line by the cells' names.
    struct SPairCells {
        GUID jobType{}, subType{};
        int completion = -1, performedFinish = -1;               // the job's
        int start = -1, finish = -1, price = -1, distribution = -1;  // the sub-line's
        int code = -1, name = -1, unit = -1;                          // the sub-line's
    };
    SPairCells cells;

    // The pairs of a resource line resolved once for the steps of one
    // recalculation from its full pass to its finish, which change no pairs,
    // no job lists and no resource texts: until DropPairs, the calculations
    // on a held line use the pairs resolved when it was first held.
    void HoldPairs(ILine* line);
    void DropPairs() noexcept;
    // Forgets the resolutions HoldPairs keeps from one recalculation to the
    // next (see SKeptPairs).
    void ForgetKeptPairs() noexcept
    {
        m_KeptPairs.clear();
        m_pKeptRoot = nullptr;
        ++m_nKeptGeneration;
    }
    // The facts of the held pairs are read again by the next sums (a finish
    // step reads the dates and prices that the steps before it left), each
    // with the sub-line's period until told otherwise.
    void ForgetFacts() noexcept;
    // Whether the facts of a held line, when next read, take the sub-lines'
    // periods (a start is taken anyway where the job has some completion):
    // a step that works out no period of the line tells them not to. A line's
    // period is read from its facts only where they took it.
    void ReadPeriodInFacts(ILine* line, bool read) noexcept;
    // Whether the quantity sums of a held line work out its cost sums in the
    // same walk of its pairs, for the cost step of the same finish step to
    // write (a line in both sets); told again at each finish step.
    void SumCostsWithQuantities(ILine* line, bool sum) noexcept;
    // SumResourceCost of a line: for a held line, the pairs that are the same
    // resource and their distributions are found once, their costs read anew.
    double ResourceCost(ILine* line, const int valueCells[4], int distributionCell) const;

    // What the quantity and cost sums read of a pair that has a distribution:
    // the job's completion and, when that is not nil, its performed finish
    // (else left unset: the sums take no part done), the sub-line's start and
    // price, and the sub-line's distribution set to the form; with them the
    // sub-line's finish, so that the period of a held line whose every pair
    // has facts is read from them. A held line's facts leave the start (where
    // no part done counts) and the finish unset when told to (ReadPeriodInFacts).
    struct SPairFacts {
        ILine* sub = nullptr;  // kept alive by the pairs the facts were read from
        // Held by the record of a held line's pairs, else by `own`.
        IQuantityDistribution* q = nullptr;
        kv::ComPtr<IQuantityDistribution> own;
        double completion = 0, price = 0;
        SYSTEMTIME performed{}, start{}, finish{};
    };

private:
    // The held pairs of a held line, else the line's pairs resolved into `own`.
    const std::vector<SJobPair>& PairsOf(ILine* line, std::vector<SJobPair>& own) const;
    // The facts of the pairs of a line: read once for a held line (the sums
    // of a finish step write only the resource lines), else read into `own`
    // from the pairs resolved into `ownPairs`.
    const std::vector<SPairFacts>& FactsOf(ILine* line, std::vector<SJobPair>& ownPairs,
                                           std::vector<SPairFacts>& own) const;

    struct SHeldPairs;
    // `held`: the record of the pairs when they are held, else null.
    std::vector<SPairFacts> ReadPairFacts(const std::vector<SJobPair>& pairs, SHeldPairs* held) const;
    bool IsJob(ILine* line) const;
    bool IsSub(ILine* line) const;

    struct SCosted {
        ILine* sub = nullptr;  // kept alive by the held pairs
        kv::ComPtr<IQuantityDistribution> q;
    };
    // What the sums find of a held pair once for all the steps that read it:
    // whether its sub-line is of the family's type, and that sub-line's
    // distribution through the family's cell. The steps from the full pass to
    // the finish step write no distribution cell, and a change item between
    // drops the pairs.
    // With them the sub-line's cells reader, asked of the sub-line once for
    // the total price's read of the distribution and the facts' reads after
    // it (the pairs keep the sub-line alive).
    struct SPairKnown {
        kv::ComPtr<IQuantityDistribution> q;
        std::optional<CLineCells> cells;  // made at the first ask
        signed char sub = -1;  // -1 until asked
        bool qRead = false;
    };
    struct SKeptPairs;
    struct SHeldPairs {
        kv::ComPtr<ILine> line;  // kept alive: its address is the key
        std::vector<SJobPair> pairs;
        // The resolution these pairs were taken from, while the kept
        // resolutions are as they were then (m_nKeptGeneration); else null.
        SKeptPairs* kept = nullptr;
        uint64_t keptGeneration = 0;
        std::vector<SPairKnown> known;  // by pair
        bool factsRead = false;
        bool periodWanted = true;  // ReadPeriodInFacts
        bool factsHavePeriod = false;
        std::vector<SPairFacts> facts;
        // The cost sums worked out beside the quantity sums from these facts
        // (SumCostsWithQuantities), the part done and the whole.
        bool costsWanted = false;
        bool costsSummed = false;
        double costDone = 0, costWhole = 0;
        // The pairs that are the same resource as the line, with a distribution, in pair order.
        bool costedRead = false;
        std::vector<SCosted> costed;
    };
    mutable std::unordered_map<ILine*, SHeldPairs> m_Held;
    // IsSub of a held pair's sub-line, asked once.
    bool HeldIsSub(SHeldPairs& held, size_t pair) const;
    // The distribution of a held pair whose sub-line is of the family's type,
    // read through the family's cell once and set to the form at each ask, as
    // a read would set it.
    IQuantityDistribution* HeldDistribution(SHeldPairs& held, size_t pair) const;
    // The cells reader of a held pair's sub-line, made at the first ask.
    const CLineCells& HeldCells(SHeldPairs& held, size_t pair) const;

    // The pairs HoldPairs last resolved of each resource line, with the IDs
    // its list named then. A resolution reads the list's IDs and finds lines
    // by ID and hosts below `jobsRoot`: while the trees of lines read the
    // serial they read then (kv::SharedSerial::LineTrees) and the list names
    // the same IDs, it gives the same lines, which their lists hold.
    // With them, by pair, the distribution a held pair's sub-line answered
    // through the family's cell in an earlier recalculation and the line's
    // stamp after that read (0: none kept): while the sub-line answers the
    // same stamp, no cell object of it was made, replaced or dropped, and
    // the cell's object is still that distribution.
    struct SKeptDistribution {
        kv::ComPtr<IQuantityDistribution> q;
        uint64_t stamp = 0;
        int cell = -1;
    };
    struct SKeptPairs {
        std::vector<GUID> ids;  // job, sub-line, by pair in list order
        std::vector<std::pair<ILine*, ILine*>> pairs;  // job, sub-line
        std::vector<SKeptDistribution> distributions;  // by pair
    };
    std::unordered_map<const ILine*, SKeptPairs> m_KeptPairs;
    uint64_t m_nKeptSerial = 0;
    const ILine* m_pKeptRoot = nullptr;
    // Moved at every change of m_KeptPairs but an entry's insertion.
    uint64_t m_nKeptGeneration = 1;
    // ResolveJobPairs(jobsRoot, line), from m_KeptPairs where it stands;
    // `kept`, when given, is set to the entry the pairs stand in (else null).
    std::vector<SJobPair> ResolvePairs(ILine* line, SKeptPairs** kept = nullptr);

    void CalcPeriodEnd(ILine* line, bool start) const;
    void CalcDeviation(ILine* line, const char16_t* current, const char16_t* base, const char16_t* out) const;
    void Difference(ILine* line, const char16_t* a, const char16_t* b, const char16_t* out, int decimals) const;
};

// The deviation text of a signed count of days.
std::u16string DaysText(int days);
inline constexpr const char16_t* kNotSetText = u"Не задан";

}  // namespace osgard::resproc
