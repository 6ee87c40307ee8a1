// The job-days index of the calendar view.
#include "model/CalJobDays.h"

#include "common/Guarded.h"
#include "model/JobLineCells.h"

#include "idl/Data.h"
#include "idl/QMDocumentLibrary.h"

#include <kvcom/text.h>

namespace orvane {

namespace {

constexpr int64_t kMinutesPerDay = 1440;

// Releases the lines of a collected array and frees it.
struct OwnedLines {
    CAUNK lines{0, nullptr};
    ~OwnedLines()
    {
        // The elements go first, since their pointers live in the array freed below. As a
        // destructor this also covers early returns and exceptions in the callers.
        for (ULONG i = 0; i < lines.cElems; ++i)
            if (lines.pElems[i])
                lines.pElems[i]->Release();
        CoTaskMemFree(lines.pElems);
    }
};

std::string AnsiCell(ILine* line, const char16_t* name)
{
    kv::Bstr text;
    // An unreadable cell gives an empty string, so GetDayJobs still lists the job, only with that
    // part blank.
    if (!ReadCellText(line, name, &text))
        return {};
    return kv::ToAnsi(text.View());
}

}  // namespace

uint32_t CCalJobDays::DayKey(const common::SPlanDate& day) noexcept
{
    const common::SPlanDate first = common::DateMakeDay(day.year, 1, 1);
    const auto dayOfYear = uint32_t(common::DateDiffDays(day, first) + 1);
    // 1 February 2024 is day 32, giving (32 << 16) | 2024 = 2099176. The map therefore sorts by
    // day of the year before year, not chronologically, and the year must fit in 16 bits.
    return (dayOfYear << 16) | uint32_t(day.year);
}

common::SPlanDate CCalJobDays::AskedDay(int year, int month, int day) noexcept
{
    return common::DateMakeDay(year < 1 ? 1 : year, month, day);
}

bool CCalJobDays::CollectJobLines(CAUNK* out) const noexcept
{
    if (!out || !m_form)
        return false;
    // Emptied before anything can fail, so the early exits below leave the caller nothing to
    // release.
    out->cElems = 0;
    out->pElems = nullptr;
    CAUUID masters{0, nullptr};
    if (FAILED(m_form->GetMasterIDs(&masters)))
        return false;
    const bool any = masters.cElems > 0 && masters.pElems;
    // The first ID is copied out before the array is freed; only this master supplies job lines.
    const GUID first = any ? masters.pElems[0] : GUID{};
    CoTaskMemFree(masters.pElems);
    if (!any)
        return false;
    kv::ComPtr<IMaster> master;
    if (FAILED(m_form->GetMaster(first, &master)) || !master)
        return false;
    kv::ComPtr<IProperty> property;
    if (FAILED(master->GetPropertyByName(u"РаботыРесурсы", &property)) || !property)
        return false;
    kv::ComPtr<ILine> dataSet;
    if (FAILED(property->GetDataSet(&dataSet)) || !dataSet)
        return false;
    GUID type{};
    if (FAILED(dataSet->GetType(&type)))
        return false;
    return SUCCEEDED(dataSet->GetSubLines(type, out, 0));
}

void CCalJobDays::Rebuild() noexcept
{
    // Cleared before collecting, so a failed read leaves an empty index, not the days of the
    // previous build.
    m_days.clear();
    OwnedLines collected;
    if (!CollectJobLines(&collected.lines))
        return;
    for (ULONG i = 0; i < collected.lines.cElems; ++i) {
        IUnknown* element = collected.lines.pElems[i];
        kv::ComPtr<ILine> line;
        if (!element || FAILED(element->QueryInterface(ILine::iid, line.PutVoid())) || !line)
            continue;
        SYSTEMTIME start{};
        SYSTEMTIME finish{};
        if (!ReadCellDate(line.Get(), u"StartDate", &start) || !ReadCellDate(line.Get(), u"FinishDate", &finish))
            continue;
        const int64_t last = common::DateToMinutes(DayOf(finish));
        // Both end days are included: a job from 3 to 5 March marks three days, and one finishing
        // before its start day marks none. Jobs sharing a day write the same key, so the index
        // tells whether a day is covered, not by how many jobs.
        for (int64_t m = common::DateToMinutes(DayOf(start)); m <= last; m += kMinutesPerDay) {
            try {
                m_days[DayKey(common::DateFromMinutes(m))] = 1;
            } catch (...) {
                // Inserting can throw and must not leave a noexcept method. Days marked so far
                // stay, so the index may then be incomplete.
                return;
            }
        }
    }
}

HRESULT CCalJobDays::IsCovered(int year, int month, int day, int* out) const noexcept
{
    if (!out)
        return E_INVALIDARG;
    if (!m_form)
        return E_FAIL;
    // Only the index is searched, which keeps this cheap for each drawn day; until Rebuild has
    // run, every day answers 0.
    const auto found = m_days.find(DayKey(AskedDay(year, month, day)));
    *out = found == m_days.end() ? 0 : found->second;
    return S_OK;
}

HRESULT CCalJobDays::GetDayJobs(std::vector<std::string>* out, int year, int month, int day,
                                const std::function<bool(ILine*)>& keep) const noexcept
{
    // Reads the form's lines afresh instead of using the index, so after an edit the list can
    // differ from IsCovered until the next Rebuild. Unreadable lines give E_FAIL even when out is
    // null, because that check comes second.
    OwnedLines collected;
    if (!CollectJobLines(&collected.lines))
        return E_FAIL;
    if (!out)
        return E_INVALIDARG;
    const common::SPlanDate asked = AskedDay(year, month, day);
    KV_TRY(common::Guarded([&] {
        for (ULONG i = 0; i < collected.lines.cElems; ++i) {
            IUnknown* element = collected.lines.pElems[i];
            kv::ComPtr<ILine> line;
            if (!element || FAILED(element->QueryInterface(ILine::iid, line.PutVoid())) || !line)
                continue;
            // The filter is called only for jobs that cover the day.
            if (!JobCoversDay(line.Get(), asked) || (keep && !keep(line.Get())))
                continue;
            // Entries are added behind whatever the vector already holds; clear it first if a
            // fresh list is wanted.
            out->push_back(AnsiCell(line.Get(), u"Number") + ". " + AnsiCell(line.Get(), u"Name"));
        }
        return S_OK;
    }, E_OUTOFMEMORY));
    return S_OK;
}

}  // namespace orvane
