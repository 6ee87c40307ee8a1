#include "recalc/TimeDivisionSweep.h"

#include "helpers/PlanDate.h"

#include <algorithm>
#include <climits>

namespace osgard {

namespace {

struct Piece {
    int64_t begin;
    int64_t end;
    double value;
};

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
    m_order = Order::Ordered;
}

void CTimeDivisionList::Assign(std::vector<STimeDivision>&& periods) noexcept
{
    m_periods.swap(periods);
    m_order = Order::Unknown;
}

void CTimeDivisionList::Append(const STimeDivision& p)
{
    m_periods.push_back(p);
    m_order = Order::Unknown;
}

bool CTimeDivisionList::IsOrdered(bool absolute) const
{
    if (m_order != Order::Unknown && m_orderAbsolute == absolute)
        return m_order == Order::Ordered;
    bool ordered = true;
    int64_t lastEnd = INT64_MIN;
    for (const STimeDivision& p : m_periods) {
        const int64_t b = KeyOf(p.stBegin, absolute), e = KeyOf(p.stEnd, absolute);
        if (b < lastEnd || e <= b) {
            ordered = false;
            break;
        }
        lastEnd = e;
    }
    m_order = ordered ? Order::Ordered : Order::Unordered;
    m_orderAbsolute = absolute;
    return ordered;
}

size_t CTimeDivisionList::FirstEndingAfter(int64_t key, bool absolute) const
{
    auto it = std::partition_point(m_periods.begin(), m_periods.end(), [&](const STimeDivision& p) {
        return KeyOf(p.stEnd, absolute) <= key;
    });
    return size_t(it - m_periods.begin());
}

size_t CTimeDivisionList::FirstBeginningFrom(size_t from, int64_t key, bool absolute) const
{
    auto it = std::partition_point(m_periods.begin() + ptrdiff_t(from), m_periods.end(),
                                   [&](const STimeDivision& p) { return KeyOf(p.stBegin, absolute) < key; });
    return size_t(it - m_periods.begin());
}

HRESULT CTimeDivisionList::Set(const STimeDivision& p, bool absolute)
{
    return absolute ? SweepScaled(p, true, false) : SetRelative(p);
}

HRESULT CTimeDivisionList::Add(const STimeDivision& p, bool absolute)
{
    return SweepScaled(p, absolute, true);
}

// Shares of a stored or a new period are proportional to the minutes (or the
// relative keys) they cover. The rows below are checked in a fixed order; the
// first that matches decides.
HRESULT CTimeDivisionList::SweepScaled(const STimeDivision& p, bool absolute, bool add)
{
    int64_t B = KeyOf(p.stBegin, absolute);
    int64_t E = KeyOf(p.stEnd, absolute);
    if (absolute && B == E)
        ++E;
    if (E <= B)
        return E_INVALIDARG;
    double R = p.dblValue;

    // The sweep passes over the periods that end by B and stops at the first
    // one that begins at or after E: in an ordered list only the slice between
    // them can change, and it is worked on alone. The list stays unchanged if
    // anything throws.
    const bool ordered = IsOrdered(absolute);
    const size_t first = ordered ? FirstEndingAfter(B, absolute) : 0;
    const size_t last = ordered ? FirstBeginningFrom(first, E, absolute) : m_periods.size();
    std::vector<STimeDivision> list(m_periods.begin() + ptrdiff_t(first), m_periods.begin() + ptrdiff_t(last));
    auto make = [&](int64_t b, int64_t e, double v) {
        return STimeDivision{TimeOf(b, absolute), TimeOf(e, absolute), v};
    };
    auto nz = [](std::initializer_list<Piece> all, std::vector<bool> always) {
        std::vector<Piece> out;
        size_t k = 0;
        for (const Piece& pc : all) {
            if (always[k] || pc.value != 0)
                out.push_back(pc);
            ++k;
        }
        return out;
    };
    auto replaceV = [&](size_t i, const std::vector<Piece>& pieces) {
        list.erase(list.begin() + ptrdiff_t(i));
        size_t at = i;
        for (const Piece& pc : pieces)
            list.insert(list.begin() + ptrdiff_t(at++), make(pc.begin, pc.end, pc.value));
        return at;
    };

    bool ended = false;
    size_t i = 0;
    while (i < list.size()) {
        const int64_t sb = KeyOf(list[i].stBegin, absolute);
        const int64_t se = KeyOf(list[i].stEnd, absolute);
        const double v = list[i].dblValue;
        const double s = se > sb ? v / double(se - sb) : 0.0;
        const double r = R / double(E - B);

        if (se <= B) {
            ++i;
            continue;
        }
        if (sb == B && se == E) {
            double nv = add ? v + R : R;
            if (nv == 0)
                list.erase(list.begin() + ptrdiff_t(i));
            else
                list[i] = make(sb, se, nv);
            ended = true;
            break;
        }
        if (sb < B && E < se) {
            double mid = add ? s * double(E - B) + R : R;
            replaceV(i, nz({{sb, B, s * double(B - sb)}, {B, E, mid}, {E, se, s * double(se - E)}}, {true, false, true}));
            ended = true;
            break;
        }
        if (sb < B && E == se) {
            double mid = add ? s * double(E - B) + R : R;
            replaceV(i, nz({{sb, B, s * double(B - sb)}, {B, E, mid}}, {true, false}));
            ended = true;
            break;
        }
        if (sb == B && E < se) {
            double mid = add ? s * double(E - B) + R : R;
            replaceV(i, nz({{B, E, mid}, {E, se, s * double(se - E)}}, {false, true}));
            ended = true;
            break;
        }
        if (sb < B && se < E) {
            double mid = add ? (r + s) * double(se - B) : r * double(se - B);
            i = replaceV(i, nz({{sb, B, s * double(B - sb)}, {B, se, mid}}, {true, false}));
            R = r * double(E - se);
            B = se;
            continue;
        }
        if (sb == B && se < E) {
            double nv = add ? v + r * double(se - sb) : r * double(se - sb);
            if (nv == 0) {
                list.erase(list.begin() + ptrdiff_t(i));
            } else {
                list[i] = make(sb, se, nv);
                ++i;
            }
            R = r * double(E - se);
            B = se;
            continue;
        }
        if (sb >= E) {
            if (R != 0)
                list.insert(list.begin() + ptrdiff_t(i), make(B, E, R));
            ended = true;
            break;
        }
        // From here on the period begins inside the new range: B < sb < E.
        if (E < se) {
            double mid = add ? (r + s) * double(E - sb) : r * double(E - sb);
            replaceV(i, nz({{B, sb, r * double(sb - B)}, {sb, E, mid}, {E, se, s * double(se - E)}},
                           {true, false, true}));
            ended = true;
            break;
        }
        if (se == E) {
            if (!add) {
                if (R == 0)
                    list.erase(list.begin() + ptrdiff_t(i));
                else
                    list[i] = make(B, E, R);
            } else if (R != 0) {
                double sum = v + r * double(se - sb);
                double piece = r * double(sb - B);
                if (sum != 0)
                    replaceV(i, {{B, sb, piece}, {sb, se, sum}});
                else
                    replaceV(i, {{B, sb, piece}});
            }
            ended = true;
            break;
        }
        // B < sb and se < E.
        const double nextR = r * double(E - se);
        if (!add) {
            double nv = r * double(se - B);
            if (nv == 0) {
                list.erase(list.begin() + ptrdiff_t(i));
            } else {
                list[i] = make(B, se, nv);
                ++i;
            }
        } else {
            double sum = v + r * double(se - sb);
            double piece = r * double(sb - B);
            if (sum != 0)
                i = replaceV(i, nz({{B, sb, piece}, {sb, se, sum}}, {false, true}));
            else if (piece != 0)
                i = replaceV(i, {{B, sb, piece}});
            else
                list.erase(list.begin() + ptrdiff_t(i));
        }
        R = nextR;
        B = se;
    }
    if (!ended && R != 0)
        list.push_back(make(B, E, R));
    if (!ordered) {
        m_periods.swap(list);
        return S_OK;
    }
    // The new slice keeps the list ordered when it is ordered within and
    // against its neighbours; a new period always ends after it begins.
    bool stillOrdered = true;
    int64_t lastEnd = first > 0 ? KeyOf(m_periods[first - 1].stEnd, absolute) : INT64_MIN;
    for (const STimeDivision& q : list) {
        const int64_t b = KeyOf(q.stBegin, absolute), e = KeyOf(q.stEnd, absolute);
        stillOrdered = stillOrdered && b >= lastEnd && e > b;
        lastEnd = e;
    }
    if (last < m_periods.size())
        stillOrdered = stillOrdered && KeyOf(m_periods[last].stBegin, absolute) >= lastEnd;
    m_periods.reserve(m_periods.size() - (last - first) + list.size());
    m_periods.erase(m_periods.begin() + ptrdiff_t(first), m_periods.begin() + ptrdiff_t(last));
    m_periods.insert(m_periods.begin() + ptrdiff_t(first), list.begin(), list.end());
    m_order = stillOrdered ? Order::Ordered : Order::Unknown;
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
    return S_OK;
}

}  // namespace osgard
