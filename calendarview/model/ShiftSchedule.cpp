// The shift schedule of a non-standard working day.
#include "model/ShiftSchedule.h"

#include <algorithm>
#include <cstdio>

namespace orvane {

namespace {

// Keeps the working intervals of one day in order and turns them into display rows, texts and
// edits. Times are compared on an axis that begins at m_dayStart, so an hour before it belongs to
// the end of the day. ProposeNew suggests values for a new interval, and Place checks an interval
// against the gaps before it joins the list. A group row carries a shift number and an interval
// row an index into the list, so rows must be fetched again after an edit before RowTexts or
// DeleteRow gets them.
constexpr int kDayMinutes = 24 * 60;
constexpr int kShiftLength = 8 * 60;  // what Add proposes

STime Limited(int hours, int minutes) noexcept
{
    // Hours have no upper limit, because the summed working time of a group may pass 24.
    return STime{hours < 0 ? 0 : hours, std::clamp(minutes, 0, 59)};
}

std::string TwoDigits(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, value < 10 ? "0%d" : "%d", value);
    return text;
}

std::string Clock(STime time) { return TwoDigits(time.hours) + ":" + TwoDigits(time.minutes); }

std::string Duration(STime time)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d:", time.hours);
    return text + TwoDigits(time.minutes);
}

STime FromMinutes(int minutes) noexcept { return STime{minutes / 60, minutes % 60}; }

}  // namespace

STime AddTime(STime a, STime b) noexcept
{
    int minutes = a.minutes + b.minutes;
    int hours = a.hours + b.hours;
    if (minutes >= 60) {
        // Carries whole hours out of the minutes: 50 + 45 = 95 adds (95 - 60) / 60 + 1 = 1 hour
        // and leaves 35.
        hours += (minutes - 60) / 60 + 1;
        minutes = (minutes - 60) % 60;
    }
    return Limited(hours, minutes);
}

STime SubTime(STime a, STime b) noexcept
{
    // The first argument is the one taken away: the result is b - a.
    int minutes = b.minutes - a.minutes;
    int hours = b.hours - a.hours;
    if (minutes < 0) {
        // Borrows hours for negative minutes: from 8:30 to 17:10 gives 9 hours and -20 minutes, so
        // 19 / 60 + 1 = 1 hour is taken and 59 - 19 = 40 remain, which is 8:40.
        hours -= (-minutes - 1) / 60 + 1;
        minutes = 59 - (-minutes - 1) % 60;
    }
    return Limited(hours, minutes);
}

void CShiftSchedule::Load(const SCalShift* shifts, int count)
{
    m_intervals.clear();
    // The flags are indexed by shift number and mean nothing for another schedule, so each load
    // starts with its groups closed.
    m_expanded.clear();
    for (int i = 0; shifts && i < count; ++i) {
        const SCalShift& s = shifts[i];
        // Intervals store bytes; clamping turns 300 into 255, where a plain cast would wrap it to
        // 44.
        auto byte = [](int32_t v) { return uint8_t(std::clamp<int32_t>(v, 0, 255)); };
        m_intervals.push_back(SInterval{byte(s.shift), byte(s.startHour), byte(s.startMinute), byte(s.finishHour),
                                        byte(s.finishMinute)});
    }
    // The first interval sets the start of the day; an empty load keeps the earlier one.
    if (!m_intervals.empty())
        m_dayStart = StartOf(m_intervals.front());
}

int CShiftSchedule::Collect(SCalShift* out, int count) const noexcept
{
    int written = 0;
    for (const SInterval& i : m_intervals) {
        // A null or full buffer ends the copy, so the answer may be less than the number of
        // intervals.
        if (!out || written >= count)
            break;
        out[written++] = SCalShift{i.shift, i.startHour, i.startMinute, i.finishHour, i.finishMinute};
    }
    return written;
}

int CShiftSchedule::Minutes(STime time) const noexcept { return time.hours * 60 + std::min(time.minutes, 59); }

int CShiftSchedule::FromDayStart(int minutes) const noexcept
{
    // With the day starting at 8:00 (480), 2:00 is 120 and becomes 1560, while 9:00 stays 540.
    return minutes < Minutes(m_dayStart) ? minutes + kDayMinutes : minutes;
}

STime CShiftSchedule::StartOf(const SInterval& i) const noexcept
{
    return STime{i.startHour, std::min<int>(i.startMinute, 59)};
}

STime CShiftSchedule::FinishOf(const SInterval& i) const noexcept
{
    return STime{i.finishHour, std::min<int>(i.finishMinute, 59)};
}

STime CShiftSchedule::WorkingTime(const SInterval& i) const noexcept
{
    STime finish = FinishOf(i);
    // A finish at or before the start lies on the next day: 22:00 to 6:00 is reckoned to 30:00 and
    // gives 8 hours. Equal times make a full 24 hours.
    if (Minutes(finish) <= Minutes(StartOf(i)))
        finish.hours += 24;
    return SubTime(StartOf(i), finish);
}

std::string CShiftSchedule::DayStartText() const
{
    char text[16];
    std::snprintf(text, sizeof text, "%d:", m_dayStart.hours);
    return text + TwoDigits(m_dayStart.minutes);
}

bool CShiftSchedule::SetDayStartText(std::string_view text)
{
    // Five characters hold the longest form, "hh:mm", and keep the minute sum below small.
    if (text.size() > 5)
        return false;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    size_t at = 0;
    int hours = 0, minutes = 0;
    // At most two hour digits are taken; a third one then stands where the separator must be, and
    // the text is refused.
    while (at < text.size() && at < 2 && digit(text[at]))
        hours = hours * 10 + (text[at++] - '0');
    if (at == 0 || at >= text.size() || (text[at] != ':' && text[at] != '.' && text[at] != ' '))
        return false;
    const size_t minuteStart = ++at;
    while (at < text.size() && digit(text[at]))
        minutes = minutes * 10 + (text[at++] - '0');
    const size_t minuteDigits = at - minuteStart;
    // Everything is checked before an interval moves, so refused text changes nothing. One minute
    // digit is enough: "7.5" means 7:05.
    if (at != text.size() || minuteDigits < 1 || minuteDigits > 2 || hours > 23 || minutes > 59)
        return false;
    const int shift = hours * 60 + minutes - Minutes(m_dayStart);
    // False covers the unchanged start as well as bad text, so true means that the schedule really
    // moved.
    if (shift == 0)
        return false;
    auto move = [shift](uint8_t& h, uint8_t& m) {
        // The remainder of a negative number is negative in C++, so a day is added and the
        // remainder taken again: 0:30 moved by -60 gives -30, then 1410, which is 23:30.
        const int moved = ((h * 60 + std::min<int>(m, 59) + shift) % kDayMinutes + kDayMinutes) % kDayMinutes;
        h = uint8_t(moved / 60);
        m = uint8_t(moved % 60);
    };
    for (SInterval& i : m_intervals) {
        move(i.startHour, i.startMinute);
        move(i.finishHour, i.finishMinute);
    }
    m_dayStart = STime{hours, minutes};
    return true;
}

std::vector<CShiftSchedule::SRow> CShiftSchedule::Rows() const
{
    int highest = 0;
    for (const SInterval& i : m_intervals)
        highest = std::max<int>(highest, i.shift);
    std::vector<SRow> rows;
    // Rows run by shift number from 1, not by list order, and a number without intervals gives no
    // row.
    for (int shift = 1; shift <= highest; ++shift) {
        std::vector<int> members;
        for (size_t i = 0; i < m_intervals.size(); ++i)
            if (m_intervals[i].shift == shift)
                members.push_back(int(i));
        if (members.size() > 1) {
            rows.push_back(SRow{RowKind::Group, shift});
            // The flags grow only when a group is toggled, so a number past their end counts as
            // closed.
            if (size_t(shift) < m_expanded.size() && m_expanded[size_t(shift)])
                for (int i : members)
                    rows.push_back(SRow{RowKind::Interval, i});
        } else if (members.size() == 1) {
            rows.push_back(SRow{RowKind::Interval, members.front()});
        }
    }
    return rows;
}

std::vector<std::string> CShiftSchedule::RowTexts(const SRow& row) const
{
    if (row.kind == RowKind::Interval) {
        if (row.index < 0 || size_t(row.index) >= m_intervals.size())
            return {};
        const SInterval& i = m_intervals[size_t(row.index)];
        return {"", std::to_string(i.shift), Clock(StartOf(i)) + " - " + Clock(FinishOf(i)), Duration(WorkingTime(i))};
    }
    const SInterval* first = nullptr;
    const SInterval* last = nullptr;
    STime working{};
    for (const SInterval& i : m_intervals) {
        if (i.shift != row.index)
            continue;
        if (!first)
            first = &i;
        last = &i;
        working = AddTime(working, WorkingTime(i));
    }
    if (!first)
        return {};
    const bool expanded = size_t(row.index) < m_expanded.size() && m_expanded[size_t(row.index)];
    // The span runs from the first start to the last finish, breaks included: 8:00 to 12:00 and
    // 13:00 to 17:00 give 8:00 of work and 9:00 in parentheses.
    const SInterval span{first->shift, first->startHour, first->startMinute, last->finishHour, last->finishMinute};
    const STime total = WorkingTime(span);
    char whole[32];
    std::snprintf(whole, sizeof whole, "  ( %d:", total.hours);
    return {expanded ? "[-]" : "[+]", std::to_string(row.index), Clock(StartOf(*first)) + " - " + Clock(FinishOf(*last)),
            Duration(working) + whole + TwoDigits(total.minutes) + " )"};
}

void CShiftSchedule::ToggleGroup(int shift)
{
    if (shift < 0 || shift > 255)
        return;
    if (m_expanded.size() <= size_t(shift))
        m_expanded.resize(size_t(shift) + 1, 0);
    // An entry just added is 0, so the first toggle opens the group.
    m_expanded[size_t(shift)] ^= 1;
}

CShiftSchedule::SProposal CShiftSchedule::ProposeNew() const noexcept
{
    SProposal p{};
    if (m_intervals.empty()) {
        p.shift = p.lowestShift = p.highestShift = 1;
        p.start = m_dayStart;
    } else {
        const SInterval& last = m_intervals.back();
        // The proposal carries on where the last interval ends, in the same shift; the next number
        // is the highest offered.
        p.shift = last.shift;
        p.lowestShift = 1;
        p.highestShift = last.shift + 1;
        p.start = FinishOf(last);
    }
    // The finish wraps at midnight: a start at 20:00 gives 1200 + 480 = 1680, which becomes 240,
    // or 4:00.
    p.finish = FromMinutes((Minutes(p.start) + kShiftLength) % kDayMinutes);
    return p;
}

bool CShiftSchedule::Place(int shift, STime start, STime finish, int replacing)
{
    // The work is done on a copy, so a refused change leaves the schedule whole, including the
    // interval to be replaced. An index outside the list, such as -1, replaces nothing and adds.
    std::vector<SInterval> others = m_intervals;
    if (replacing >= 0 && size_t(replacing) < others.size())
        others.erase(others.begin() + replacing);
    const int dayStart = Minutes(m_dayStart);
    int s = Minutes(start), f = Minutes(finish);
    // Puts both ends on the axis of the day: with a start at 8:00, 2:00 to 4:00 becomes 1560 to
    // 1680. An interval over midnight moves only its finish: 22:00 to 6:00 becomes 1320 to 1800.
    if (s < f && s < dayStart) {
        s += kDayMinutes;
        f += kDayMinutes;
    } else if (s >= f) {
        f += kDayMinutes;
    }
    if (shift < 0 || shift > 255 || start.hours < 0 || finish.hours < 0)
        return false;
    const SInterval made{uint8_t(shift), uint8_t(start.hours), uint8_t(std::min(start.minutes, 59)),
                         uint8_t(finish.hours), uint8_t(std::min(finish.minutes, 59))};
    // Valid places run from 0 to size(), so one more stands for no place found.
    size_t position = others.size() + 1;  // none
    if (others.empty()) {
        if (dayStart <= s && f <= dayStart + kDayMinutes)
            position = 0;
    } else {
        // Tries the gap before each interval and the one after the last, and stops at the first
        // that fits. Between 8:00 to 12:00 in shift 1 and 13:00 to 17:00 in shift 2, the gap at k
        // = 1 is 720 to 780 and takes shift 1 or 2.
        for (size_t k = 0; k <= others.size() && position > others.size(); ++k) {
            int gapStart = 0, gapEnd = 0, lowest = 0, highest = 0;
            if (k == 0) {
                gapStart = dayStart;
                gapEnd = FromDayStart(Minutes(StartOf(others[0])));
                lowest = 1;
                highest = others[0].shift;
            } else if (k < others.size()) {
                gapStart = FromDayStart(Minutes(FinishOf(others[k - 1])));
                gapEnd = FromDayStart(Minutes(StartOf(others[k])));
                lowest = others[k - 1].shift;
                highest = others[k].shift;
            } else {
                const SInterval& last = others.back();
                // FromDayStart would leave this finish at the start of the day, and the whole day
                // would look free after the last interval.
                if (Minutes(FinishOf(last)) == dayStart)
                    break;  // the schedule already closes the day
                gapStart = FromDayStart(Minutes(FinishOf(last)));
                gapEnd = dayStart + kDayMinutes;
                lowest = last.shift;
                highest = last.shift + 1;
            }
            // Touching ends are allowed, and the bounds on the number keep shifts from falling
            // along the list.
            if (gapStart <= s && f <= gapEnd && lowest <= shift && shift <= highest)
                position = k;
        }
    }
    if (position > others.size())
        return false;
    others.insert(others.begin() + std::ptrdiff_t(position), made);
    m_intervals = std::move(others);
    return true;
}

void CShiftSchedule::DeleteRow(const SRow& row)
{
    if (row.kind == RowKind::Group) {
        m_intervals.erase(std::remove_if(m_intervals.begin(), m_intervals.end(),
                                         [&](const SInterval& i) { return i.shift == row.index; }),
                          m_intervals.end());
    } else if (row.index >= 0 && size_t(row.index) < m_intervals.size()) {
        m_intervals.erase(m_intervals.begin() + row.index);
    }
    // Closes holes in the numbering after a deletion: 1, 1, 3 becomes 1, 1, 2. Neighbours with the
    // same number stay in one shift.
    int previous = -1, number = 0;
    for (SInterval& i : m_intervals) {
        if (i.shift != previous) {
            previous = i.shift;
            ++number;
        }
        i.shift = uint8_t(number);
    }
}

}  // namespace orvane
