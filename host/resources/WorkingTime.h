// Working time of a calendar between two moments, and an amount spread
// evenly over it. Moments are minutes from 1 January of year 1 (civil days,
// common/CivilDays.h).
#pragma once

#include "ResourceStream.h"
#include "common/CivilDays.h"
#include "common/WorkingTime.h"
#include "idl/CellValues.h"

#include <kvcom/guid.h>
#include <kvcom/ptr.h>
#include <kvcom/unknown.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

struct ICalendarSettings;
struct ILine;
struct IForm;
struct _IData;

namespace kvres {

// Before every real moment: what an unset date stands for.
inline constexpr int64_t kNoMoment = INT64_MIN / 4;

using common::CivilFromDays;
using common::DaysFromCivil;
// kNoMoment for an all-zero (unset) date; nothing for an impossible one.
std::optional<int64_t> MomentOf(const SYSTEMTIME& t) noexcept;

using Span = common::WorkSpan;

// The working spans of [from, to) in the calendar of `id` (GetDay's line
// GUID), in order and without overlaps. Night shifts of the day before
// `from` are counted where they run into the period.
HRESULT WorkingSpans(ICalendarSettings* cal, const GUID& id, int64_t from, int64_t to, std::vector<Span>& out);

// Working spans in order, in one block of 8 bytes a span: the first begin,
// then each span's begin and end as minutes after it (every period a plan
// can hold fits); spans further apart than that take 16 bytes each.
class CSpanList {
public:
    CSpanList() noexcept = default;
    CSpanList(const CSpanList& other);  // throws std::bad_alloc
    CSpanList(CSpanList&& other) noexcept = default;
    CSpanList& operator=(const CSpanList& other);
    CSpanList& operator=(CSpanList&& other) noexcept = default;

    size_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    Span operator[](size_t i) const noexcept;
    Span front() const noexcept { return (*this)[0]; }
    Span back() const noexcept { return (*this)[m_size - 1]; }

    void clear() noexcept;
    // Takes these spans, in order and apart (throws std::bad_alloc).
    void Assign(std::span<const Span> spans);
    bool operator==(const CSpanList& other) const noexcept;

private:
    // The block: the first begin, then offsets (u32 pairs) or, when wide,
    // moments (i64 pairs).
    std::unique_ptr<int64_t[]> m_block;
    uint32_t m_size = 0;
    bool m_wide = false;
};

// An amount spread evenly over working spans. Without working time the
// whole amount lies at `start`.
struct Spread {
    GUID line{};         // the line it was built for
    bool built = false;
    double total = 0;    // quantity or cost
    double price = 0;    // cost of one unit (quantity spreads only)
    int64_t start = kNoMoment;
    int64_t finish = kNoMoment;
    CSpanList spans;

    // The part of the total in [from, to).
    double Between(int64_t from, int64_t to) const noexcept;

    void Write(ByteWriter& w) const;
    // Write's bytes: the GUID, the flag, two numbers, two moments, the count, the spans.
    size_t Bytes() const noexcept { return 16 + 1 + 4 * 8 + 4 + spans.size() * 16; }
    // Write's bytes laid out at `out` when they fit in `room`: how many, else 0.
    size_t Lay(uint8_t* out, size_t room) const noexcept;
    bool Read(ByteReader& r);
    bool operator==(const Spread&) const = default;
};

// Cell access of the lines these types read: false when the cell, its data
// or the value is missing.
bool CellDouble(ILine* line, const char16_t* name, double& out) noexcept;
bool CellDate(ILine* line, const char16_t* name, int64_t& out) noexcept;  // kNoMoment when unset
bool CellGuid(ILine* line, const char16_t* name, GUID& out) noexcept;

// The IDs of the few named cells a reader takes, found for one line type.
// What is found is kept once per process for every reader that finds the
// same IDs for the same type (a plan holds a reader per resource of every
// job), so each reader holds only a pointer to it.
class CellIDs {
public:
    static constexpr size_t kMax = 4;
    // The IDs for a line of `lineType` whose cell values are `values`, found
    // again only when the type differs from the last one's; null when they
    // cannot be kept (then every read goes by name).
    const int* For(ICellValues* values, const GUID& lineType, std::span<const char16_t* const> names) noexcept;

    struct SRecord {
        GUID type;
        int id[kMax];
    };

private:
    const SRecord* m_record = nullptr;
};

// Reads of named cells of one line by ID through the line's ICellValues,
// the IDs looked up once per line type and kept in `ids` (ICellValues::
// FindCellID, which finds the cell GetCellByName finds). A read the line
// cannot give by ID (no ICellValues, no such ID, a read left to the data
// object, a failure) is made by name, as CellDouble and CellDate make it:
// the answers are the same either way.
class CLineCells {
public:
    CLineCells(ILine* line, CellIDs& ids, std::span<const char16_t* const> names) noexcept;
    bool Double(size_t cell, double& out) noexcept;
    bool Date(size_t cell, int64_t& out) noexcept;  // kNoMoment when unset

private:
    int ID(size_t cell) const noexcept { return m_ids && cell < CellIDs::kMax ? m_ids[cell] : -1; }

    ILine* m_line;
    std::span<const char16_t* const> m_names;
    kv::ComPtr<ICellValues> m_values;
    const int* m_ids = nullptr;
};

// The calendar of a job line (through the job line's own interface), else
// the form's "Calendar" property.
HRESULT FindCalendar(IUnknown* job, IForm* form, ICalendarSettings** out) noexcept;

// Fills the working spans of `spread` between start and finish.
HRESULT SpreadOverCalendar(ICalendarSettings* cal, const GUID& id, Spread& spread) noexcept;

}  // namespace kvres
