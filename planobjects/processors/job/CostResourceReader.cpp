// The reader: a job's resource lines read into the inputs of its resource
// list, and the list made from them.
#include "processors/job/CostResourceReader.h"

#include "processors/job/JobLineProc.h"
#include "processors/job/JobProcHelpers.h"

#include "helpers/Numeric.h"
#include "recalc/CellAccess.h"
#include "recalc/EngineFaces.h"
#include "recalc/SubLines.h"

#include "idl/Calendar.h"
#include "idl/Host.h"
#include "idl/QMJobLineLibrary.h"
#include "idl/ResourceData.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace osgard::jobproc {

namespace {

std::u16string Text(ILine* line, const char16_t* cell)
{
    std::u16string s;
    GetCellText(line, cell, s);
    return s;
}

int Int(ILine* line, const char16_t* cell, int fallback)
{
    int v = fallback;
    if (FAILED(GetCellInt(line, cell, &v)))
        return fallback;
    return v;
}

// The same by the cell's ID where the engine resolved one (-1), the name
// asked when that fails (it may find what the ID does not).
int IntByID(ILine* line, int id, const char16_t* cell, int fallback)
{
    int v = fallback;
    if (id < 0 || FAILED(GetCellIntByID(line, id, &v)))
        return Int(line, cell, fallback);
    return v;
}

double Double(ILine* line, const char16_t* cell)
{
    double v = 0;
    GetCellDouble(line, cell, &v);
    return v;
}

double DoubleByID(ILine* line, int id, const char16_t* cell)
{
    double v = 0;
    if (id < 0 || FAILED(GetCellDoubleByID(line, id, &v)))
        return Double(line, cell);
    return v;
}

// The date of a cell (1 January of year 1 when it holds none); `set` tells
// whether it holds one.
SPlanDate CellDate(ILine* line, const char16_t* cell, bool& set)
{
    SYSTEMTIME st{};
    set = SUCCEEDED(GetCellDate(line, cell, &st)) && SystemTimeIsSet(&st);
    return DateFromSystemTime(st);
}

// The date of a cell, or `unset` when the cell holds none.
SPlanDate CellDateByIDOr(ILine* line, int id, const SPlanDate& unset)
{
    SYSTEMTIME st{};
    if (FAILED(GetCellDateByID(line, id, &st)) || !SystemTimeIsSet(&st))
        return unset;
    return DateFromSystemTime(st);
}

// The distribution of a cell, by its ID as IntByID reads.
kv::ComPtr<IDaysCostDistribution> Distribution(ILine* line, int id, const char16_t* cell,
                                               std::vector<kv::ComPtr<IDaysCostDistribution>>* taken)
{
    kv::ComPtr<_IData> data;
    if ((id < 0 || FAILED(GetCellDataByID(line, id, data.GetAddressOf()))) &&
        FAILED(GetCellData(line, cell, data.ReleaseAndGetAddressOf())))
        return {};
    auto d = Query<IDaysCostDistribution>(data);
    if (d && taken)
        taken->push_back(d);
    else if (d)
        d->Clear();
    return d;
}

}  // namespace

namespace {

constexpr const char16_t* kResourceCellNames[SResourceCellIDs::kCells] = {
    u"Price", u"Rate", u"CostCharging", u"StartDate", u"FinishDate", u"UsesProfile", u"DaysCostDistribution",
    u"DaysSpendingDistribution", u"CostTotal",
};

// The reads of one resource line: by the cell IDs of its type through the
// values the line offers (asked for once), by name where the ID gives
// nothing, as the reads by name above answer.
class CResourceLineReader {
public:
    // `known`, where given, is the type the line told its walk (its GetType).
    CResourceLineReader(ILine* line, SResourceCellIDs::SType* type, const GUID* known = nullptr) : m_pLine(line)
    {
        if (line->QueryInterface(IID_ICellValues, m_pValues.PutVoid()) != S_OK)
            m_pValues = nullptr;
        if (!type || !m_pValues)
            return;
        GUID lineType{};
        if (known)
            lineType = *known;
        else if (FAILED(line->GetType(&lineType)))
            return;
        m_pIDs = type->For(m_pValues.Get(), lineType, kResourceCellNames);
    }
    ICellValues* Values() const noexcept { return m_pValues.Get(); }

    double Double(SResourceCellIDs::Cell cell) const
    {
        double v = 0;
        if (const int id = ID(cell); id >= 0 && SUCCEEDED(m_pValues->ReadCellDouble(id, &v)))
            return v;
        return osgard::jobproc::Double(m_pLine, kResourceCellNames[cell]);
    }
    int Int(SResourceCellIDs::Cell cell, int fallback) const
    {
        int v = fallback;
        if (const int id = ID(cell); id >= 0 && SUCCEEDED(m_pValues->ReadCellInt(id, &v)))
            return v;
        return osgard::jobproc::Int(m_pLine, kResourceCellNames[cell], fallback);
    }
    SPlanDate Date(SResourceCellIDs::Cell cell, bool& set) const
    {
        SYSTEMTIME st{};
        if (const int id = ID(cell); id >= 0 && SUCCEEDED(m_pValues->ReadCellDate(id, &st))) {
            set = SystemTimeIsSet(&st);
            return DateFromSystemTime(st);
        }
        return CellDate(m_pLine, kResourceCellNames[cell], set);
    }
    kv::ComPtr<IDaysCostDistribution> Distribution(SResourceCellIDs::Cell cell,
                                                   std::vector<kv::ComPtr<IDaysCostDistribution>>* taken) const
    {
        kv::ComPtr<_IData> data;
        if (const int id = ID(cell); id >= 0 && SUCCEEDED(m_pValues->ReadCellData(id, data.GetAddressOf())))
            return Take(Query<IDaysCostDistribution>(data), taken);
        return osgard::jobproc::Distribution(m_pLine, -1, kResourceCellNames[cell], taken);
    }
    // The engine's reads of a labour line's cells by ID (see IntByID).
    int IntByID(int id, const char16_t* cell, int fallback) const
    {
        int v = fallback;
        const HRESULT hr = id >= 0 && m_pValues ? m_pValues->ReadCellInt(id, &v) : E_NOTIMPL;
        if (SUCCEEDED(hr))
            return v;
        if (hr == E_NOTIMPL)
            return osgard::jobproc::IntByID(m_pLine, id, cell, fallback);
        return osgard::jobproc::Int(m_pLine, cell, fallback);
    }
    double DoubleByID(int id, const char16_t* cell) const
    {
        double v = 0;
        const HRESULT hr = id >= 0 && m_pValues ? m_pValues->ReadCellDouble(id, &v) : E_NOTIMPL;
        if (SUCCEEDED(hr))
            return v;
        if (hr == E_NOTIMPL)
            return osgard::jobproc::DoubleByID(m_pLine, id, cell);
        return osgard::jobproc::Double(m_pLine, cell);
    }
    SPlanDate DateByIDOr(int id, const SPlanDate& unset) const
    {
        SYSTEMTIME st{};
        const HRESULT hr = m_pValues ? m_pValues->ReadCellDate(id, &st) : E_NOTIMPL;
        if (hr == E_NOTIMPL)
            return CellDateByIDOr(m_pLine, id, unset);
        return FAILED(hr) || !SystemTimeIsSet(&st) ? unset : DateFromSystemTime(st);
    }
    kv::ComPtr<IDaysCostDistribution> DistributionByID(int id, const char16_t* cell,
                                                       std::vector<kv::ComPtr<IDaysCostDistribution>>* taken) const
    {
        kv::ComPtr<_IData> data;
        if (id >= 0 && m_pValues && SUCCEEDED(m_pValues->ReadCellData(id, data.GetAddressOf())))
            return Take(Query<IDaysCostDistribution>(data), taken);
        return osgard::jobproc::Distribution(m_pLine, id, cell, taken);
    }
    void Texts(SResourceInput& in, bool extra) const
    {
        in.Name = Text(m_pLine, u"Name");
        if (extra) {
            in.Code = in.Unit = u"Допзатраты";
            in.Price = Text(m_pLine, u"CostTotal");
            return;
        }
        in.Code = Text(m_pLine, u"Code");
        in.Unit = Text(m_pLine, u"Unit");
        in.Price = Text(m_pLine, u"Price");
    }

private:
    int ID(SResourceCellIDs::Cell cell) const noexcept { return m_pIDs ? m_pIDs[cell] : -1; }
    static kv::ComPtr<IDaysCostDistribution> Take(kv::ComPtr<IDaysCostDistribution> d,
                                                  std::vector<kv::ComPtr<IDaysCostDistribution>>* taken)
    {
        if (d && taken)
            taken->push_back(d);
        else if (d)
            d->Clear();
        return d;
    }

    ILine* m_pLine;
    kv::ComPtr<ICellValues> m_pValues;
    const int* m_pIDs = nullptr;
};

// The material, machine and additional cost lines below a job (`types`, in
// that order), each list as ListSubLines gives it for its type: from one walk
// of every line below the job where the job offers a walk of its own (a walk
// through the job's list may visit lines that are no lines, whose type only
// the walk of that type tells), else from a walk of each type. True when
// each line listed told its type (GetType) as its list's.
bool ListResourceLines(ILine* job, CSubLineWalks& walks, const GUID (&types)[3],
                       std::vector<kv::ComPtr<ILine>> (&lists)[3])
{
    const bool typed = types[0] != GUID_NULL && types[1] != GUID_NULL && types[2] != GUID_NULL;
    if (!typed || !walks.Offered()) {
        for (size_t k = 0; k < 3; ++k)
            ListSubLines(job, types[k], 0, lists[k]);
        return false;
    }
    for (auto& list : lists)
        list.clear();
    bool outOfMemory = false;
    HRESULT hr = walks.Visit(GUID_NULL, 0, [&](ILine* line) noexcept {
        GUID type{};
        if (line)
            line->GetType(&type);
        for (size_t k = 0; k < 3; ++k) {
            if (type != types[k])
                continue;
            try {
                lists[k].emplace_back(line);
            } catch (const std::bad_alloc&) {
                outOfMemory = true;
                return false;
            }
            break;
        }
        return true;
    });
    if (outOfMemory || FAILED(hr))
        for (auto& list : lists)
            list.clear();
    return true;
}

}  // namespace

HRESULT ReadJobResources(const SRecalcFaces& e, IPlanJobLine* job, SJobResourceInputs& in, bool distributing,
                         std::vector<kv::ComPtr<IDaysCostDistribution>>* taken, bool texts, SResourceCellIDs* ids)
{
    in.count = 0;
    if (!job)
        return E_INVALIDARG;
    // JobDate of the start and the finish.
    SYSTEMTIME jobStart{}, jobFinish{};
    job->GetStartDate(&jobStart);
    job->GetFinishDate(&jobFinish);
    in.start = DateFromSystemTime(jobStart);
    in.finish = DateFromSystemTime(jobFinish);
    in.volume = in.wage = 0;
    in.calcType = in.brigades = 0;
    job->GetVolume(&in.volume);
    job->GetCostWage(&in.wage);
    job->GetDurationCalcType(&in.calcType);
    job->GetBrigadesQuantity(&in.brigades);
    auto add = [&](SResourceInput::Kind kind) -> SResourceInput& {
        if (in.count == in.lines.size())
            in.lines.emplace_back();
        SResourceInput& r = in.lines[in.count++];
        r.kind = kind;
        r.startSet = r.finishSet = false;
        r.charging = r.amount = 0;
        r.profile = -1;
        r.rate = r.price = r.total = 0;
        r.start = r.finish = SPlanDate{};
        r.Name.clear(), r.Code.clear(), r.Unit.clear(), r.Price.clear();
        r.costTarget = r.spendingTarget = nullptr;
        return r;
    };

    // Labour: the last "Затраты" line, or the first one charged at a single moment.
    const int* cc = e.plan->CostCells();
    std::vector<kv::ComPtr<ILine>>& costs = in.costLines;
    // The list keeps its room from job to job; nothing when the walk fails.
    CSubLineWalks walks(job);
    ListSubLines(job, walks, e.plan->LineType(LT_COST), 1, costs);
    // The lines stay the plan's: none is held on to the next job.
    struct SLetGo {
        SJobResourceInputs& in;
        ~SLetGo()
        {
            in.costLines.clear();
            for (auto& list : in.resourceLines)
                list.clear();
        }
    } letGo{in};
    for (const auto& line : costs) {
        SResourceInput& r = add(SResourceInput::Labour);
        const CResourceLineReader read(line, nullptr);
        if (texts)
            read.Texts(r, false);
        r.charging = read.IntByID(cc[CC_CostCharging], u"CostCharging", -1);
        if (distributing) {
            r.costTarget = read.DistributionByID(cc[CC_DaysCostDistribution], u"DaysCostDistribution", taken);
            r.spendingTarget =
                read.DistributionByID(cc[CC_DaysSpendingDistribution], u"DaysSpendingDistribution", taken);
        }
        // A labour line without a period of its own works through the job's.
        r.start = read.DateByIDOr(cc[CC_StartDate], in.start);
        r.finish = read.DateByIDOr(cc[CC_FinishDate], in.finish);
        r.rate = read.DoubleByID(cc[CC_Rate], u"Rate");
        if (r.charging == CH_AT_START || r.charging == CH_AT_FINISH)
            break;
    }
    // A job whose lines below it, at every level, are the labour lines just
    // read has no materials, machines or additional costs to look for.
    int below = -1;
    if (SUCCEEDED(job->GetSubLineCount(GUID_NULL, &below, 0)) && below >= 0 && size_t(below) == costs.size())
        return S_OK;

    SResourceCellIDs local;
    if (!ids)
        ids = &local;
    const GUID types[3] = {e.plan->LineType(LT_MATERIAL), e.plan->LineType(LT_MACHINE),
                           e.plan->LineType(LT_EXTRA_COST)};
    const bool typeTold = ListResourceLines(job, walks, types, in.resourceLines);
    const auto& [materials, machines, extras] = in.resourceLines;
    const size_t n = std::max({materials.size(), machines.size(), extras.size()});
    using C = SResourceCellIDs;
    auto materialOrMachine = [&](ILine* line, bool machine) {
        SResourceInput& r = add(machine ? SResourceInput::Machine : SResourceInput::Material);
        const CResourceLineReader read(line, machine ? &ids->machine : &ids->material,
                                       typeTold ? &types[machine ? 1 : 0] : nullptr);
        if (texts)
            read.Texts(r, false);
        if (distributing) {
            r.costTarget = read.Distribution(C::CostDays, taken);
            r.spendingTarget = read.Distribution(C::SpendingDays, taken);
        }
        r.price = read.Double(C::Price);
        r.rate = read.Double(C::Rate);
        r.charging = read.Int(C::CostCharging, -1);
        r.start = read.Date(C::StartDate, r.startSet);
        r.finish = read.Date(C::FinishDate, r.finishSet);
        if (machine && in.calcType == DCT_FromResources) {
            const int id = e.plan->MachineCells()[HC_Amount];
            const HRESULT hr = read.Values() ? read.Values()->ReadCellInt(id, &r.amount) : E_NOTIMPL;
            if (hr == E_NOTIMPL)
                GetCellIntByID(line, id, &r.amount);
        }
        // Progress in cost knows the profile of a spread material only.
        if (!machine && (distributing || r.charging == CH_SPREAD))
            r.profile = read.Int(C::UsesProfile, -1);
    };
    for (size_t i = 0; i < n; ++i) {
        if (i < materials.size() && materials[i])
            materialOrMachine(materials[i], false);
        if (i < machines.size() && machines[i])
            materialOrMachine(machines[i], true);
        if (i < extras.size() && extras[i]) {
            SResourceInput& r = add(SResourceInput::Extra);
            const CResourceLineReader read(extras[i], &ids->extra, typeTold ? &types[2] : nullptr);
            if (texts)
                read.Texts(r, true);
            r.charging = read.Int(C::CostCharging, 0);
            if (distributing)
                r.costTarget = read.Distribution(C::CostDays, taken);
            r.total = read.Double(C::CostTotal);
        }
    }
    return S_OK;
}

void ListJobResources(SJobResourceInputs& in, ICalendarSettings* calendar, const GUID& id,
                      DistribResourceList& list, bool distributing)
{
    CCostDistributor distributor(calendar, id);
    const SPlanDate jobStart = in.start, jobFinish = in.finish;
    const double volume = in.volume;
    const bool jobHasLength = DateNotEqual(jobStart, jobFinish);
    // The entry is new, its texts empty: only texts read are moved (the
    // cost spreading reads none but for a base-plan line's map).
    auto take = [](SResourceInput& from, SDistribResource& r) {
        auto text = [](std::u16string& to, std::u16string& read) {
            if (!read.empty())
                to = std::move(read);
        };
        text(r.Name, from.Name);
        text(r.Code, from.Code);
        text(r.Unit, from.Unit);
        text(r.Price, from.Price);
        r.costTarget = std::move(from.costTarget);
        r.spendingTarget = std::move(from.spendingTarget);
    };
    // The resources mostly share a period (the job's): its working minutes
    // are counted once.
    uint64_t countedFrom = UINT64_MAX, countedTo = UINT64_MAX;
    int counted = 0;
    auto workingMinutes = [&](const SPlanDate& from, const SPlanDate& to) {
        const uint64_t f = DateOrderKey(from), t = DateOrderKey(to);
        if (f != countedFrom || t != countedTo) {
            counted = CountWorkingMinutes(from, to, id, calendar);
            countedFrom = f, countedTo = t;
        }
        return counted;
    };
    const auto inputs = std::span(in.lines).first(in.count);
    // The labour lines make one entry, of the last one read.
    size_t labour = 0;
    while (labour < inputs.size() && inputs[labour].kind == SResourceInput::Labour)
        ++labour;
    if (labour > 0) {
        SResourceInput& line = inputs[labour - 1];
        SDistribEntry& entry = list.emplace_back();
        SDistribResource& r = entry.res;
        take(line, r);
        r.charging = line.charging;
        r.hasSpending = true;
        r.start = line.start;
        r.finish = line.finish;
        const double rate = line.rate;
        // A job without brigades keeps the line's own finish.
        if (in.calcType == DCT_FromResources && in.brigades != 0) {
            r.finish = r.start;
            AddWorkingMinutes(calendar, id, r.finish, RoundUpToInt(rate * volume * 60 / in.brigades));
        }
        const int minutes = jobHasLength ? workingMinutes(r.start, r.finish) : 1;
        r.quantityPerMinute = minutes != 0 ? rate * volume / minutes : 0;
        entry.amount = (r.charging == CH_AT_START || r.charging == CH_AT_FINISH) ? in.wage
                       : minutes != 0                                            ? in.wage / minutes
                                                                                 : 0;
    }
    for (SResourceInput& line : inputs.subspan(labour)) {
        SDistribEntry& entry = list.emplace_back();
        SDistribResource& r = entry.res;
        take(line, r);
        r.charging = line.charging;
        if (line.kind == SResourceInput::Extra) {
            const double total = line.total;
            if (r.charging == CH_AT_START || r.charging == CH_AT_FINISH) {
                r.start = jobStart, r.finish = jobFinish;
                // Progress in cost sees a single charge as a moment.
                if (!distributing)
                    r.start = r.finish = r.charging == CH_AT_START ? jobStart : jobFinish;
                entry.amount = total;
            } else if (r.charging == CH_SPREAD) {
                r.start = jobStart, r.finish = jobFinish;
                const int minutes = workingMinutes(jobStart, jobFinish);
                entry.amount = minutes != 0 ? total / minutes : total;
            }
            continue;
        }
        const bool machine = line.kind == SResourceInput::Machine;
        r.hasSpending = true;
        const double price = line.price, rate = line.rate;
        r.start = line.start;
        r.finish = line.finish;
        // No machines: the line's own finish stands.
        if (machine && in.calcType == DCT_FromResources && line.amount != 0) {
            r.finish = r.start;
            AddWorkingMinutes(calendar, id, r.finish, RoundUpToInt(volume * rate * 60 / line.amount));
        }
        if (!machine && (distributing || r.charging == CH_SPREAD)) {
            r.profile = line.profile;
            if (line.startSet && line.finishSet)
                distributor.BuildProfileSegments(r.start, workingMinutes(r.start, r.finish), r.segments);
        }
        const int minutes = DateNotEqual(r.start, r.finish) ? workingMinutes(r.start, r.finish) : 1;
        r.quantityPerMinute = minutes >= 1 ? volume * rate / minutes : 0;
        entry.amount = (r.charging == CH_AT_START || r.charging == CH_AT_FINISH) ? volume * rate * price
                                                                                 : r.quantityPerMinute * price;
    }
}

HRESULT BuildJobResources(const SRecalcFaces& e, IPlanJobLine* job, ICalendarSettings* calendar,
                          DistribResourceList& list, bool distributing,
                          std::vector<kv::ComPtr<IDaysCostDistribution>>* taken, bool texts)
{
    if (!job || !calendar)
        return E_INVALIDARG;
    SJobResourceInputs in;
    const HRESULT hr = ReadJobResources(e, job, in, distributing, taken, texts);
    if (FAILED(hr))
        return hr;
    ListJobResources(in, calendar, LineGuid(job), list, distributing);
    return S_OK;
}

}  // namespace osgard::jobproc
