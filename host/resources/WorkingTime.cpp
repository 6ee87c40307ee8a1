/*
 * Works out the working time between two moments and spreads a sum over it. Moments are whole
 * minutes: WorkingSpans asks a calendar for the shifts of each day and returns them clipped,
 * ordered and merged, and SpreadOverCalendar packs them into the CSpanList of a Spread.
 * Spread::Between then answers for a part of the period by its share of working minutes, while
 * Write, Lay and Read carry the spread through the stream. The cell readers fetch a line's values
 * by name, or by cell IDs that CellIDs looks up once and shares between readers for the life of
 * the process.
 */
#include "WorkingTime.h"

#include "common/Guarded.h"
#include "idl/Calendar.h"
#include "idl/CellValues.h"
#include "idl/Host.h"
#include "idl/QMJobLineLibrary.h"

#include <kvcom/ptr.h>
#include <kvcom/variant.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>

namespace kvres {

namespace {

// Longer periods are damaged dates rather than plans.
constexpr int64_t kMaxDays = 200 * 366;

}  // namespace

// Day number times 1440 plus the minute of the day, so 08:30 adds 510; seconds are dropped. An
// all-zero date is a valid "no date" and gives kNoMoment, whereas an impossible one, such as 31
// April, gives nullopt. Callers have to tell the two apart.
std::optional<int64_t> MomentOf(const SYSTEMTIME& t) noexcept
{
    if (t.wYear == 0 && t.wMonth == 0 && t.wDay == 0)
        return kNoMoment;
    if (t.wYear < 1 || t.wYear > 9999 || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1 ||
        t.wDay > common::CivilDaysInMonth(t.wYear, t.wMonth) || t.wHour > 23 || t.wMinute > 59)
        return std::nullopt;
    return DaysFromCivil(t.wYear, t.wMonth, t.wDay) * 1440 + t.wHour * 60 + t.wMinute;
}

// Fills `out` with spans that are in order, apart and inside the period, as CSpanList::Assign and
// Spread::Between need them. It can throw std::bad_alloc, so a noexcept caller has to wrap it in
// Guarded.
HRESULT WorkingSpans(ICalendarSettings* cal, const GUID& id, int64_t from, int64_t to, std::vector<Span>& out)
{
    out.clear();
    if (!cal || from == kNoMoment || to == kNoMoment)
        return E_INVALIDARG;
    // An empty or backward period is no error; it just has no working time.
    if (to <= from)
        return S_OK;
    // Starts a day early, because a night shift of the day before may reach into the period: from
    // Tuesday 02:00, Monday's 22:00 to 06:00 still gives 02:00 to 06:00.
    const int64_t first = common::DayOfMoment(from) - 1, last = common::DayOfMoment(to);
    if (last - first > kMaxDays)
        return E_INVALIDARG;
    // Each day's spans, clipped to the period, in day and shift order.
    struct Clip {
        int64_t from, to;
        std::vector<Span>& out;
        bool outOfMemory = false;
        void Add(int64_t begin, int64_t end)
        {
            // A shift from 480 to 1020 in a period from 600 to 900 is kept as 600 to 900; one
            // wholly outside ends up with b >= e and is dropped.
            const int64_t b = std::max(begin, from), e = std::min(end, to);
            if (b < e)
                out.push_back({b, e});
        }
    } clip{from, to, out};
    kv::ComPtr<ICalendarSpans> spans;
    // A calendar that can walk its days itself is asked once for the whole range; any other is
    // asked day by day below.
    if (cal->QueryInterface(ICalendarSpans::iid, spans.PutVoid()) == S_OK && spans) {
        HRESULT hr = spans->EachDaySpan(
            id, first, last,
            [](void* context, int64_t begin, int64_t end) noexcept {
                Clip& c = *static_cast<Clip*>(context);
                // The callback is noexcept and is called from the calendar's code, so an exception
                // must not leave it. The failure is noted, later spans are ignored, and the
                // exception is thrown again once the walk has returned.
                try {
                    if (!c.outOfMemory)
                        c.Add(begin, end);
                } catch (const std::bad_alloc&) {
                    c.outOfMemory = true;
                }
            },
            &clip);
        // Tested before hr, since the walk can report success although spans were lost.
        if (clip.outOfMemory)
            throw std::bad_alloc();
        if (FAILED(hr))
            return hr;
    } else {
        std::vector<common::WorkSpan> daySpans;
        for (int64_t day = first; day <= last; ++day) {
            int y, m, d;
            CivilFromDays(day, y, m, d);
            // A day whose type the calendar leaves unset counts as a day off. One it cannot answer
            // for is skipped in the same way and does not fail the whole period.
            int type = CAL_DAY_OFF, set = 0, mark = 0;
            if (FAILED(cal->GetDay(id, d, m, y, &type, &set, &mark)) || common::IsNonWorkingDay(type))
                continue;
            SHIFT* shifts = nullptr;
            int count = 0;
            if (FAILED(cal->GetShifts(set, &shifts, &count)))
                continue;
            // A null array or a negative count becomes an empty list of shifts.
            common::PlaceDayShifts(std::span<const SHIFT>(shifts, shifts ? size_t(std::max(count, 0)) : 0), day,
                                   daySpans);
            CoTaskMemFree(shifts);
            for (const common::WorkSpan& s : daySpans)
                clip.Add(s.begin, s.end);
        }
    }
    // Overnight shifts of one day may overlap the next day's: in order, and
    // merged where they touch. Spans of a day walk mostly come in order and
    // apart, and are then left as they are.
    const auto byBegin = [](const Span& a, const Span& b) { return a.begin < b.begin; };
    if (!std::is_sorted(out.begin(), out.end(), byBegin))
        std::sort(out.begin(), out.end(), byBegin);
    // Merges in place: n never runs ahead of i, so no span is overwritten before it is read. 480
    // to 720 followed by 720 to 1020 becomes 480 to 1020; the max keeps the longer end when one
    // span lies inside another.
    size_t n = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        if (n > 0 && out[i].begin <= out[n - 1].end)
            out[n - 1].end = std::max(out[n - 1].end, out[i].end);
        else
            out[n++] = out[i];
    }
    out.resize(n);
    return S_OK;
}

// The first word of the block is the base moment. After it comes one word per span holding two
// 32-bit offsets, or, in a wide list, two words per span holding the full moments. An empty list
// has no block.
CSpanList::CSpanList(const CSpanList& other) : m_size(other.m_size), m_wide(other.m_wide)
{
    if (!other.m_block)
        return;
    const size_t words = 1 + (m_wide ? 2 * size_t(m_size) : size_t(m_size));
    m_block.reset(new int64_t[words]);
    std::memcpy(m_block.get(), other.m_block.get(), words * sizeof(int64_t));
}

CSpanList& CSpanList::operator=(const CSpanList& other)
{
    // The copy is made before this list is touched, so a failed allocation leaves it unchanged.
    if (this != &other)
        *this = CSpanList(other);
    return *this;
}

// The index is not checked. In the narrow form a base of 1000 with offsets 60 and 540 gives the
// span 1060 to 1540.
Span CSpanList::operator[](size_t i) const noexcept
{
    const int64_t* block = m_block.get();
    if (m_wide)
        return {block[1 + 2 * i], block[2 + 2 * i]};
    uint32_t offsets[2];
    std::memcpy(offsets, block + 1 + i, sizeof offsets);
    return {block[0] + offsets[0], block[0] + offsets[1]};
}

void CSpanList::clear() noexcept
{
    m_block.reset();
    m_size = 0;
    m_wide = false;
}

// Needs spans in order and apart: the base and the choice of width look at just the first begin
// and the last end. Offsets that fit 32 bits take half the room of full moments.
void CSpanList::Assign(std::span<const Span> spans)
{
    if (spans.empty()) {
        clear();
        return;
    }
    const int64_t base = spans.front().begin;
    // In order and apart: every moment lies from the first begin to the last
    // end, whose distance is taken without overflow.
    const bool wide = uint64_t(spans.back().end) - uint64_t(base) > UINT32_MAX;
    std::unique_ptr<int64_t[]> block(new int64_t[1 + (wide ? 2 : 1) * spans.size()]);
    block[0] = base;
    for (size_t i = 0; i < spans.size(); ++i) {
        if (wide) {
            block[1 + 2 * i] = spans[i].begin;
            block[2 + 2 * i] = spans[i].end;
        } else {
            const uint32_t offsets[2] = {uint32_t(uint64_t(spans[i].begin) - uint64_t(base)),
                                         uint32_t(uint64_t(spans[i].end) - uint64_t(base))};
            std::memcpy(block.get() + 1 + i, offsets, sizeof offsets);
        }
    }
    // The members change last, when nothing can throw any more.
    m_block = std::move(block);
    m_size = uint32_t(spans.size());
    m_wide = wide;
}

bool CSpanList::operator==(const CSpanList& other) const noexcept
{
    if (m_size != other.m_size)
        return false;
    for (size_t i = 0; i < m_size; ++i)
        if (!((*this)[i] == other[i]))
            return false;
    return true;
}

namespace {

// The spans a spread is worked out in or read into, before its list takes them.
std::vector<Span>& ScratchSpans()
{
    // Keeps its capacity between calls, which spares an allocation for each spread. There is one
    // per thread, so whoever holds the reference must be done with it before anything else on that
    // thread asks for it.
    thread_local std::vector<Span> spans;
    return spans;
}

}  // namespace

// The share of the total that falls between two moments, by working minutes. With a total of 1000
// over 480 to 720 and 780 to 1020, asking for 600 to 900 finds 120 + 120 of 480 minutes and gives
// 500.
double Spread::Between(int64_t from, int64_t to) const noexcept
{
    if (to <= from)
        return 0;
    // Without working time the whole total falls on the start. The end is exclusive, so of two
    // adjoining periods just one gets it.
    if (spans.empty())
        return from <= start && start < to ? total : 0;
    if (from <= spans.front().begin && to >= spans.back().end)
        return total;  // exactly, without rounding
    int64_t all = 0, inside = 0;
    for (size_t i = 0; i < spans.size(); ++i) {
        const Span s = spans[i];
        all += s.end - s.begin;
        const int64_t b = std::max(s.begin, from), e = std::min(s.end, to);
        if (b < e)
            inside += e - b;
    }
    return all ? total * double(inside) / double(all) : 0;
}

void Spread::Write(ByteWriter& w) const
{
    w.Guid(line);
    w.U8(built ? 1 : 0);
    w.F64(total);
    w.F64(price);
    w.I64(start);
    w.I64(finish);
    w.U32(uint32_t(spans.size()));
    for (size_t i = 0; i < spans.size(); ++i) {
        const Span s = spans[i];
        w.I64(s.begin);
        w.I64(s.end);
    }
}

// Writes the same bytes as Write, without a ByteWriter; a field changed in one must change in the
// other and in Read. Returns the length, or 0 with nothing written when the room is too small,
// which Save takes as a sign to try a larger block.
size_t Spread::Lay(uint8_t* out, size_t room) const noexcept
{
    // The fields as ByteWriter writes them on this little-endian machine:
    // the GUID, the flag, two numbers, two moments, the count, the spans.
    static_assert(std::endian::native == std::endian::little && sizeof(GUID) == 16);
    constexpr size_t kHead = 16 + 1 + 4 * 8 + 4;
    const size_t n = spans.size();
    // The first test keeps room - kHead from wrapping around. The head takes 53 bytes, so the 1019
    // that Save offers from its stack room hold up to 60 spans.
    if (room < kHead || (room - kHead) / 16 < n)
        return 0;
    const uint32_t count = uint32_t(n);
    std::memcpy(out, &line, 16);
    out[16] = built ? 1 : 0;
    std::memcpy(out + 17, &total, 8);
    std::memcpy(out + 25, &price, 8);
    std::memcpy(out + 33, &start, 8);
    std::memcpy(out + 41, &finish, 8);
    std::memcpy(out + 49, &count, 4);
    uint8_t* at = out + kHead;
    for (size_t i = 0; i < n; ++i, at += 16) {
        const Span s = spans[i];
        std::memcpy(at, &s.begin, 8);
        std::memcpy(at + 8, &s.end, 8);
    }
    return kHead + n * 16;
}

bool Spread::Read(ByteReader& r)
{
    uint8_t b;
    uint32_t n;
    // A flag other than 0 or 1 is taken as damage, and the count may not exceed what the remaining
    // bytes hold at 16 a span.
    if (!r.Guid(line) || !r.U8(b) || b > 1 || !r.F64(total) || !r.F64(price) || !r.I64(start) || !r.I64(finish) ||
        !r.Count(n, 16))
        return false;
    built = b != 0;
    std::vector<Span>& read = ScratchSpans();
    read.resize(n);
    int64_t previousEnd = INT64_MIN;
    for (Span& s : read) {
        // Refuses empty, backward or overlapping spans, because Assign and Between rely on the
        // order. Spans that merely touch are accepted.
        if (!r.I64(s.begin) || !r.I64(s.end) || s.begin >= s.end || s.begin < previousEnd)
            return false;
        previousEnd = s.end;
    }
    spans.Assign(read);
    return true;
}

namespace {

// True means `data` is set; a missing line, cell or data object gives false.
bool CellData(ILine* line, const char16_t* name, kv::ComPtr<_IData>& data) noexcept
{
    if (!line)
        return false;
    kv::Bstr n(name);
    kv::ComPtr<ICell> cell;
    return SUCCEEDED(line->GetCellByName(n, &cell)) && cell && SUCCEEDED(cell->GetData(&data)) && data;
}

}  // namespace

// On false `out` keeps its value, so a caller can put its default there first.
bool CellDouble(ILine* line, const char16_t* name, double& out) noexcept
{
    kv::ComPtr<_IData> data;
    double v = 0;
    if (!CellData(line, name, data) || FAILED(data->get_Double(&v)) || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

// A date cell that is not set counts as an answer: true with kNoMoment. False means no usable date
// was found, and `out` is then left alone.
bool CellDate(ILine* line, const char16_t* name, int64_t& out) noexcept
{
    kv::ComPtr<_IData> data;
    if (!CellData(line, name, data))
        return false;
    kv::ComPtr<IDateTimeData> date;
    if (data->QueryInterface(IDateTimeData::iid, date.PutVoid()) == S_OK) {
        if (date->IsSet() != 1) {
            out = kNoMoment;
            return true;
        }
        SYSTEMTIME t{};
        if (FAILED(date->GetValue(&t)))
            return false;
        auto m = MomentOf(t);
        if (!m)
            return false;
        out = *m;
        return true;
    }
    // Any other data that gives an OLE date.
    kv::Variant v;
    // The limit on the size keeps the conversion to whole days and minutes well within range.
    if (FAILED(data->get_Value(&v)) || v.vt != VT_DATE || !std::isfinite(v.date) || std::fabs(v.date) > 3e6)
        return false;
    // The whole days count from 30 December 1899 and the rest is rounded to the minute: 1.5 is 31
    // December, 12:00.
    const double days = std::floor(v.date);
    out = (DaysFromCivil(1899, 12, 30) + int64_t(days)) * 1440 + int64_t(std::llround((v.date - days) * 1440));
    return true;
}

namespace {

// Past this many distinct records the readers go by name.
constexpr size_t kMostCellIDRecords = 4096;

// Every record given out, never released: readers of plans still open point at them.
struct SCellIDRecords {
    std::mutex lock;
    std::vector<std::unique_ptr<CellIDs::SRecord>> records;
};

SCellIDRecords& CellIDRecords()
{
    // Allocated and not freed, so the records outlive static destruction. Each is a separate
    // allocation, so its address stays the same when the vector grows.
    static auto* records = new SCellIDRecords;
    return *records;
}

}  // namespace

// Gives the cell IDs of `names` for a line type, with -1 for a name the line does not know. Null
// means that no record could be kept and cells have to be read by name.
const int* CellIDs::For(ICellValues* values, const GUID& lineType, std::span<const char16_t* const> names) noexcept
{
    // The kept record is matched by line type alone, so one CellIDs must be used with a single
    // list of names.
    if (m_record && m_record->type == lineType)
        return m_record->id;
    SRecord found{lineType, {}};
    for (size_t i = 0; i < kMax; ++i)
        if (i >= names.size() || values->FindCellID(names[i], &found.id[i]) != S_OK)
            found.id[i] = -1;
    m_record = nullptr;
    SCellIDRecords& all = CellIDRecords();
    std::lock_guard<std::mutex> hold(all.lock);
    // Readers that found the same IDs for the same type share a record, so the list grows with
    // distinct layouts and not with the number of readers.
    for (const auto& r : all.records)
        if (r->type == found.type && std::equal(std::begin(r->id), std::end(r->id), std::begin(found.id)))
            return (m_record = r.get())->id;
    if (all.records.size() >= kMostCellIDRecords)
        return nullptr;
    try {
        all.records.push_back(std::make_unique<SRecord>(found));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return (m_record = all.records.back().get())->id;
}

CLineCells::CLineCells(ILine* line, CellIDs& ids, std::span<const char16_t* const> names) noexcept
    : m_line(line), m_names(names)
{
    GUID type{};
    // Returning early leaves the IDs unset; Double and Date can still read by name.
    if (!line || names.size() > CellIDs::kMax || line->QueryInterface(ICellValues::iid, m_values.PutVoid()) != S_OK ||
        !m_values || FAILED(line->GetType(&type)))
        return;
    m_ids = ids.For(m_values.Get(), type, names);
}

bool CLineCells::Double(size_t cell, double& out) noexcept
{
    if (const int id = ID(cell); id >= 0) {
        double v = 0;
        // A failed read by ID falls through to the read by name, but a value that was read and is
        // not finite is final.
        if (SUCCEEDED(m_values->ReadCellDouble(id, &v))) {
            if (!std::isfinite(v))
                return false;
            out = v;
            return true;
        }
    }
    return cell < m_names.size() && CellDouble(m_line, m_names[cell], out);
}

bool CLineCells::Date(size_t cell, int64_t& out) noexcept
{
    if (const int id = ID(cell); id >= 0) {
        SYSTEMTIME t{};
        const HRESULT hr = m_values->ReadCellDate(id, &t);
        if (hr == S_FALSE) {  // no date set
            out = kNoMoment;
            return true;
        }
        if (hr == S_OK) {
            auto m = MomentOf(t);
            if (!m)
                return false;
            out = *m;
            return true;
        }
    }
    return cell < m_names.size() && CellDate(m_line, m_names[cell], out);
}

bool CellGuid(ILine* line, const char16_t* name, GUID& out) noexcept
{
    kv::ComPtr<_IData> data;
    kv::ComPtr<IGuidData> id;
    return CellData(line, name, data) && data->QueryInterface(IGuidData::iid, id.PutVoid()) == S_OK &&
           SUCCEEDED(id->GetGUID(&out));
}

// The job's own calendar comes first, then the form's "Calendar" property. On success the caller
// owns the reference in `out`; otherwise it is null.
HRESULT FindCalendar(IUnknown* job, IForm* form, ICalendarSettings** out) noexcept
{
    *out = nullptr;
    kv::ComPtr<IPlanJobLine> planJob;
    if (job && job->QueryInterface(IPlanJobLine::iid, planJob.PutVoid()) == S_OK) {
        kv::ComPtr<IUnknown> cal;
        if (SUCCEEDED(planJob->GetCalendar(&cal)) && cal &&
            cal->QueryInterface(ICalendarSettings::iid, reinterpret_cast<void**>(out)) == S_OK)
            return S_OK;
    }
    if (form) {
        kv::ComPtr<IProperty> property;
        kv::ComPtr<_IData> data;
        if (SUCCEEDED(form->GetPropertyByName(u"Calendar", &property)) && property &&
            SUCCEEDED(property->GetDataCell(&data)) && data &&
            data->QueryInterface(ICalendarSettings::iid, reinterpret_cast<void**>(out)) == S_OK)
            return S_OK;
    }
    return E_FAIL;
}

// Replaces the spans of `spread` with the working time from its start to its finish. If either
// date is missing or they are not in order, the result is S_OK with no spans, and Between puts the
// total on the start. After an error the list is empty too, since it is cleared first.
HRESULT SpreadOverCalendar(ICalendarSettings* cal, const GUID& id, Spread& spread) noexcept
{
    spread.spans.clear();
    if (spread.start == kNoMoment || spread.finish == kNoMoment || spread.finish <= spread.start)
        return S_OK;
    return common::Guarded([&] {
        std::vector<Span>& spans = ScratchSpans();
        HRESULT hr = WorkingSpans(cal, id, spread.start, spread.finish, spans);
        if (SUCCEEDED(hr))
            spread.spans.Assign(spans);
        return hr;
    });
}

}  // namespace kvres
