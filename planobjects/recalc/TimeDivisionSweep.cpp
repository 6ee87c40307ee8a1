#include "recalc/TimeDivisionSweep.h"

#include "helpers/PlanDate.h"

#include <algorithm>
#include <climits>
#include <memory>

namespace osgard {

namespace {

struct Piece {
    int64_t begin;
    int64_t end;
    double value;
};

// The pieces a sweep makes: room for kInline of them in place, and on the
// heap beyond that. T is a plain record.
template <class T>
class CPieces {
public:
    static constexpr size_t kInline = 32;

    CPieces() = default;
    CPieces(const CPieces&) = delete;
    CPieces& operator=(const CPieces&) = delete;

    void reserve(size_t count)
    {
        if (count > m_room)
            Grow(count);
    }
    void push_back(const T& v)
    {
        if (m_size == m_room)
            Grow(m_room * 2);
        m_data[m_size++] = v;
    }
    size_t size() const noexcept { return m_size; }
    const T* begin() const noexcept { return m_data; }
    const T* end() const noexcept { return m_data + m_size; }

private:
    void Grow(size_t room)
    {
        auto block = std::make_unique_for_overwrite<T[]>(room);
        std::copy(m_data, m_data + m_size, block.get());
        m_heap = std::move(block);
        m_data = m_heap.get();
        m_room = room;
    }

    T m_inline[kInline];
    std::unique_ptr<T[]> m_heap;
    T* m_data = m_inline;
    size_t m_size = 0;
    size_t m_room = kInline;
};

// Puts `with` in the place of the items [first, last) of `v`.
template <class T, class With>
void Splice(std::vector<T>& v, size_t first, size_t last, const With& with)
{
    const size_t common = std::min(last - first, with.size());
    std::copy(with.begin(), with.begin() + ptrdiff_t(common), v.begin() + ptrdiff_t(first));
    if (with.size() > common)
        v.insert(v.begin() + ptrdiff_t(first + common), with.begin() + ptrdiff_t(common), with.end());
    else
        v.erase(v.begin() + ptrdiff_t(first + common), v.begin() + ptrdiff_t(last));
}

// Room for `size` items in `v`. A short list takes no room beyond its items
// (most values hold a period or two); a long one, which a sum of many values
// makes by one period after another, grows by half its room at a time, so
// that each period added does not move the whole list.
template <class T>
void MakeRoom(std::vector<T>& v, size_t size)
{
    constexpr size_t kExact = 16;
    if (size <= v.capacity())
        return;
    v.reserve(size <= kExact ? size : std::max(size, v.capacity() + v.capacity() / 2));
}

// Whether every field of a calendar date-time is in range: DateMake keeps it
// as it is.
bool FieldsInRange(const SYSTEMTIME& st) noexcept
{
    return st.wYear >= 1 && st.wYear < 65535 && st.wMonth >= 1 && st.wMonth <= 12 && st.wDay >= 1 &&
           st.wHour < 24 && st.wMinute < 60 && st.wDay <= common::DaysInMonth(st.wYear, st.wMonth);
}

// KeyOf(st, absolute), `made` telling FieldsInRange(st) in absolute mode.
int64_t KeyOfMade(const SYSTEMTIME& st, bool made, bool absolute) noexcept
{
    if (!made)
        return CTimeDivisionList::KeyOf(st, absolute);
    common::SPlanDate d;
    d.year = st.wYear;
    d.month = uint8_t(st.wMonth);
    d.day = uint8_t(st.wDay);
    d.hour = uint8_t(st.wHour);
    d.minute = uint8_t(st.wMinute);
    return DateToMinutes(d);
}

// TimeOf(key, absolute) for the key of `st` (`made` as KeyOfMade takes it): a
// calendar date-time whose fields are all in range comes back as it is, its
// seconds and weekday cleared.
SYSTEMTIME TimeOfKeyOf(const SYSTEMTIME& st, int64_t key, bool made, bool absolute) noexcept
{
    if (!made)
        return CTimeDivisionList::TimeOf(key, absolute);
    SYSTEMTIME out = st;
    out.wDayOfWeek = 0;
    out.wSecond = 0;
    out.wMilliseconds = 0;
    return out;
}

}  // namespace

int64_t CTimeDivisionList::KeyOf(const SYSTEMTIME& st, bool absolute) noexcept
{
    if (absolute)
        return DateToMinutes(DateMake(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute));
    return int64_t(st.wDay) * 1440 + int64_t(st.wHour) * 60 + st.wMinute;
}

SYSTEMTIME CTimeDivisionList::TimeOf(int64_t key, bool absolute) noexcept
{
    SYSTEMTIME st{};
    if (absolute) {
        DateToSystemTime(DateFromMinutes(key), &st);
        st.wDayOfWeek = 0;
        st.wSecond = 0;
        st.wMilliseconds = 0;
    } else {
        st.wDay = WORD(key / 1440);
        st.wHour = WORD((key % 1440) / 60);
        st.wMinute = WORD(key % 60);
    }
    return st;
}

double CTimeDivisionList::Total() const noexcept
{
    double sum = 0;
    for (const STimeDivision& p : m_periods)
        sum += p.dblValue;
    return sum;
}

void CTimeDivisionList::Clear() noexcept
{
    m_periods.clear();
    m_keys.clear();
    m_order = Order::Ordered;
    m_normal = true;
}

void CTimeDivisionList::Assign(std::vector<STimeDivision>&& periods) noexcept
{
    m_periods.swap(periods);
    m_order = Order::Unknown;
    m_normal = false;
}

void CTimeDivisionList::Append(const STimeDivision& p)
{
    m_periods.push_back(p);
    m_order = Order::Unknown;
    m_normal = false;
}

bool CTimeDivisionList::IsOrdered(bool absolute) const
{
    if (m_order != Order::Unknown && m_orderAbsolute == absolute)
        return m_order == Order::Ordered;
    bool ordered = true;
    int64_t lastEnd = INT64_MIN;
    m_keys.clear();
    m_keys.reserve(m_periods.size());
    for (const STimeDivision& p : m_periods) {
        const int64_t b = KeyOf(p.stBegin, absolute), e = KeyOf(p.stEnd, absolute);
        if (b < lastEnd || e <= b) {
            ordered = false;
            break;
        }
        lastEnd = e;
        m_keys.push_back({b, e});
    }
    if (!ordered)
        m_keys.clear();
    m_order = ordered ? Order::Ordered : Order::Unordered;
    if (m_orderAbsolute != absolute)
        m_normal = m_periods.empty();
    m_orderAbsolute = absolute;
    return ordered;
}

size_t CTimeDivisionList::FirstEndingAfter(int64_t key) const
{
    auto it = std::partition_point(m_keys.begin(), m_keys.end(), [&](const SKeys& k) { return k.end <= key; });
    return size_t(it - m_keys.begin());
}

size_t CTimeDivisionList::FirstBeginningFrom(size_t from, int64_t key) const
{
    auto it = std::partition_point(m_keys.begin() + ptrdiff_t(from), m_keys.end(),
                                   [&](const SKeys& k) { return k.begin < key; });
    return size_t(it - m_keys.begin());
}

HRESULT CTimeDivisionList::Set(const STimeDivision& p, bool absolute)
{
    return absolute ? SweepScaled(p, true, false) : SetRelative(p);
}

HRESULT CTimeDivisionList::Add(const STimeDivision& p, bool absolute)
{
    return SweepScaled(p, absolute, true);
}

HRESULT CTimeDivisionList::ClearAndSet(const STimeDivision& p, bool absolute)
{
    Clear();
    if (!absolute)
        return SetRelative(p);
    // What the sweep does over no periods: the new one alone, where its value
    // is not zero, with the times and keys the sweep gives it.
    const bool beginMade = FieldsInRange(p.stBegin), endMade = FieldsInRange(p.stEnd);
    const int64_t B = KeyOfMade(p.stBegin, beginMade, true);
    int64_t E = KeyOfMade(p.stEnd, endMade, true);
    const int64_t givenE = E;
    if (B == E)
        ++E;
    if (E <= B)
        return E_INVALIDARG;
    m_orderAbsolute = true;
    if (p.dblValue == 0)
        return S_OK;
    const SYSTEMTIME timeE = E == givenE ? TimeOfKeyOf(p.stEnd, E, endMade, true) : TimeOf(E, true);
    m_periods.reserve(1);
    m_keys.reserve(1);
    m_periods.push_back(STimeDivision{TimeOfKeyOf(p.stBegin, B, beginMade, true), timeE, p.dblValue});
    m_keys.push_back({B, E});
    return S_OK;
}

// Shares of a stored or a new period are proportional to the minutes (or the
// relative keys) they cover. The rows below are checked in a fixed order; the
// first that matches decides.
HRESULT CTimeDivisionList::AddFrom(const CTimeDivisionList& from, size_t at, bool absolute)
{
    const STimeDivision& p = from.m_periods[at];
    const bool keyed = from.m_order == Order::Ordered && from.m_orderAbsolute == absolute && from.m_normal &&
                       from.m_keys.size() == from.m_periods.size();
    return SweepScaled(p, absolute, true, keyed ? &from.m_keys[at] : nullptr);
}

HRESULT CTimeDivisionList::SweepScaled(const STimeDivision& p, bool absolute, bool add, const SKeys* known)
{
    // A period whose times read as its keys (`known`) is taken as it stands:
    // its times are then in range and give those keys, and come back as they are.
    const bool beginMade = known || (absolute && FieldsInRange(p.stBegin));
    const bool endMade = known || (absolute && FieldsInRange(p.stEnd));
    int64_t B = known ? known->begin : KeyOfMade(p.stBegin, beginMade, absolute);
    int64_t E = known ? known->end : KeyOfMade(p.stEnd, endMade, absolute);
    const int64_t givenE = E;
    if (absolute && B == E)
        ++E;
    if (E <= B)
        return E_INVALIDARG;
    double R = p.dblValue;

    // The sweep passes over the periods that end by B and stops at the first
    // one that begins at or after E: in an ordered list only the slice between
    // them can change, and it is worked on alone. The periods it leaves are
    // written into a list of their own, each with its keys, which then takes
    // the slice's place: the list stays unchanged if anything throws.
    const bool ordered = IsOrdered(absolute);
    std::vector<SKeys> allKeys;
    if (!ordered) {
        allKeys.reserve(m_periods.size());
        for (const STimeDivision& d : m_periods)
            allKeys.push_back({KeyOf(d.stBegin, absolute), KeyOf(d.stEnd, absolute)});
    }
    const std::vector<SKeys>& keys = ordered ? m_keys : allKeys;
    const size_t first = ordered ? FirstEndingAfter(B) : 0;
    const size_t last = ordered ? FirstBeginningFrom(first, E) : m_periods.size();

    // The pieces are made on the stack while they are few, so that a list
    // holds no room of its own beyond its periods.
    CPieces<STimeDivision> out;
    CPieces<SKeys> outKeys;
    out.reserve(last - first + 3);
    outKeys.reserve(last - first + 3);
    // Every piece begins and ends at B, E or a stored period's begin or end.
    // In a list of normal times those of B and E are worked out once, and a
    // stored period's are its own; else a piece's start is most often the end
    // of the piece before it, and its time is taken from there.
    const bool normal = ordered && m_normal;
    SYSTEMTIME timeB{}, timeE{};
    if (normal && known) {
        timeB = p.stBegin;
        timeE = E == givenE ? p.stEnd : TimeOf(E, absolute);
    } else if (normal) {
        timeB = TimeOfKeyOf(p.stBegin, B, beginMade, absolute);
        timeE = E == givenE ? TimeOfKeyOf(p.stEnd, E, endMade, absolute) : TimeOf(E, absolute);
    }
    size_t i = first;
    int64_t timeKey = 0;
    SYSTEMTIME time{};
    bool timeKnown = false;
    auto timeOf = [&](int64_t key) {
        if (normal) {
            if (key == B)
                return timeB;
            if (key == E)
                return timeE;
            if (i < last && key == keys[i].begin)
                return m_periods[i].stBegin;
            if (i < last && key == keys[i].end)
                return m_periods[i].stEnd;
        }
        if (!timeKnown || key != timeKey) {
            time = TimeOf(key, absolute);
            timeKey = key;
            timeKnown = true;
        }
        return time;
    };
    // B moves on to the end of the stored period of this step.
    auto moveB = [&](int64_t se) {
        if (normal)
            timeB = m_periods[i].stEnd;
        B = se;
    };
    auto keep = [&](size_t k) {
        out.push_back(m_periods[k]);
        outKeys.push_back(keys[k]);
    };
    auto make = [&](int64_t b, int64_t e, double v) {
        const SYSTEMTIME tb = timeOf(b);
        const SYSTEMTIME te = timeOf(e);
        out.push_back(STimeDivision{tb, te, v});
        outKeys.push_back({b, e});
    };
    // The pieces in their order; a piece not marked `always` only when its value is not zero.
    struct SPiece {
        Piece piece;
        bool always;
    };
    auto pieces = [&](std::initializer_list<SPiece> all) {
        for (const SPiece& pc : all)
            if (pc.always || pc.piece.value != 0)
                make(pc.piece.begin, pc.piece.end, pc.piece.value);
    };

    bool ended = false;
    for (; i < last; ++i) {
        const int64_t sb = keys[i].begin;
        const int64_t se = keys[i].end;
        const double v = m_periods[i].dblValue;
        const double s = se > sb ? v / double(se - sb) : 0.0;
        const double r = R / double(E - B);

        if (se <= B) {
            keep(i);
            continue;
        }
        if (sb == B && se == E) {
            double nv = add ? v + R : R;
            if (nv != 0)
                make(sb, se, nv);
            ended = true;
            break;
        }
        if (sb < B && E < se) {
            double mid = add ? s * double(E - B) + R : R;
            pieces({{{sb, B, s * double(B - sb)}, true}, {{B, E, mid}, false}, {{E, se, s * double(se - E)}, true}});
            ended = true;
            break;
        }
        if (sb < B && E == se) {
            double mid = add ? s * double(E - B) + R : R;
            pieces({{{sb, B, s * double(B - sb)}, true}, {{B, E, mid}, false}});
            ended = true;
            break;
        }
        if (sb == B && E < se) {
            double mid = add ? s * double(E - B) + R : R;
            pieces({{{B, E, mid}, false}, {{E, se, s * double(se - E)}, true}});
            ended = true;
            break;
        }
        if (sb < B && se < E) {
            double mid = add ? (r + s) * double(se - B) : r * double(se - B);
            pieces({{{sb, B, s * double(B - sb)}, true}, {{B, se, mid}, false}});
            R = r * double(E - se);
            moveB(se);
            continue;
        }
        if (sb == B && se < E) {
            double nv = add ? v + r * double(se - sb) : r * double(se - sb);
            if (nv != 0)
                make(sb, se, nv);
            R = r * double(E - se);
            moveB(se);
            continue;
        }
        if (sb >= E) {
            if (R != 0)
                make(B, E, R);
            keep(i);
            ended = true;
            break;
        }
        // From here on the period begins inside the new range: B < sb < E.
        if (E < se) {
            double mid = add ? (r + s) * double(E - sb) : r * double(E - sb);
            pieces({{{B, sb, r * double(sb - B)}, true}, {{sb, E, mid}, false}, {{E, se, s * double(se - E)}, true}});
            ended = true;
            break;
        }
        if (se == E) {
            if (!add) {
                if (R != 0)
                    make(B, E, R);
            } else if (R != 0) {
                double sum = v + r * double(se - sb);
                double piece = r * double(sb - B);
                make(B, sb, piece);
                if (sum != 0)
                    make(sb, se, sum);
            } else {
                keep(i);
            }
            ended = true;
            break;
        }
        // B < sb and se < E.
        const double nextR = r * double(E - se);
        if (!add) {
            double nv = r * double(se - B);
            if (nv != 0)
                make(B, se, nv);
        } else {
            double sum = v + r * double(se - sb);
            double piece = r * double(sb - B);
            if (sum != 0)
                pieces({{{B, sb, piece}, false}, {{sb, se, sum}, true}});
            else if (piece != 0)
                make(B, sb, piece);
        }
        R = nextR;
        moveB(se);
    }
    if (ended) {
        // The periods after the one that ended the sweep stay as they are.
        for (++i; i < last; ++i)
            keep(i);
    } else if (R != 0) {
        make(B, E, R);
    }
    if (!ordered) {
        m_periods.assign(out.begin(), out.end());
        m_normal = false;
        return S_OK;
    }
    // The new slice keeps the list ordered when it is ordered within and
    // against its neighbours; a new period always ends after it begins.
    bool stillOrdered = true;
    int64_t lastEnd = first > 0 ? m_keys[first - 1].end : INT64_MIN;
    for (const SKeys& k : outKeys) {
        stillOrdered = stillOrdered && k.begin >= lastEnd && k.end > k.begin;
        lastEnd = k.end;
    }
    if (last < m_periods.size())
        stillOrdered = stillOrdered && m_keys[last].begin >= lastEnd;
    // With room made first, nothing below can throw.
    const size_t size = m_periods.size() - (last - first) + out.size();
    MakeRoom(m_periods, size);
    if (stillOrdered)
        MakeRoom(m_keys, size);
    Splice(m_periods, first, last, out);
    if (stillOrdered) {
        Splice(m_keys, first, last, outKeys);
    } else {
        m_keys.clear();
        m_order = Order::Unknown;
    }
    return S_OK;
}

// Relative Set does not scale: every part of a stored period keeps its whole
// value and every piece of the new period carries the whole new value.
HRESULT CTimeDivisionList::SetRelative(const STimeDivision& p)
{
    int64_t B = KeyOf(p.stBegin, false);
    const int64_t E = KeyOf(p.stEnd, false);
    if (B >= E)
        return E_INVALIDARG;
    const double R = p.dblValue;

    std::vector<STimeDivision> list = m_periods;
    auto make = [&](int64_t b, int64_t e, double v) {
        return STimeDivision{TimeOf(b, false), TimeOf(e, false), v};
    };
    auto replace = [&](size_t i, const std::vector<Piece>& pieces) {
        list.erase(list.begin() + ptrdiff_t(i));
        size_t at = i;
        for (const Piece& pc : pieces)
            list.insert(list.begin() + ptrdiff_t(at++), make(pc.begin, pc.end, pc.value));
        return at;
    };

    bool ended = false;
    size_t i = 0;
    while (i < list.size()) {
        const int64_t sb = KeyOf(list[i].stBegin, false);
        const int64_t se = KeyOf(list[i].stEnd, false);
        const double v = list[i].dblValue;
        std::vector<Piece> pieces;
        if (se <= B) {
            ++i;
            continue;
        }
        if (sb <= B && E <= se) {
            if (sb < B)
                pieces.push_back({sb, B, v});
            if (R != 0)
                pieces.push_back({B, E, R});
            if (E < se)
                pieces.push_back({E, se, v});
            replace(i, pieces);
            ended = true;
            break;
        }
        if (sb <= B && se < E) {
            if (sb < B)
                pieces.push_back({sb, B, v});
            if (R != 0)
                pieces.push_back({B, se, R});
            i = replace(i, pieces);
            B = se;
            continue;
        }
        if (sb >= E) {
            if (R != 0)
                list.insert(list.begin() + ptrdiff_t(i), make(B, E, R));
            ended = true;
            break;
        }
        if (E <= se) {
            if (R != 0) {
                pieces.push_back({B, sb, R});
                pieces.push_back({sb, E, R});
            }
            if (E < se)
                pieces.push_back({E, se, v});
            replace(i, pieces);
            ended = true;
            break;
        }
        // B < sb and se < E: the stored period keeps its range and takes R.
        if (R != 0) {
            pieces.push_back({B, sb, R});
            pieces.push_back({sb, se, R});
        }
        i = replace(i, pieces);
        B = se;
    }
    if (!ended && R != 0)
        list.push_back(make(B, E, R));
    m_periods.swap(list);
    m_order = Order::Unknown;
    m_normal = false;
    return S_OK;
}

}  // namespace osgard
