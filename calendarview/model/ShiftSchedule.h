// The shift schedule of one non-standard working day as its editing window
// keeps it: intervals of work grouped by shift number, held in time order
// from the day start, with the rows of the window's list, the placing of a
// new or edited interval into the gaps between the others, deletion with
// renumbering, and the day start that moves the whole schedule.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// A time of day (or a duration) in hours and minutes.
struct STime {
    int hours = 0;
    int minutes = 0;
};

// a + b, and b - a; minutes held to 0..59, a negative hour count gives 0.
STime AddTime(STime a, STime b) noexcept;
STime SubTime(STime a, STime b) noexcept;

// One interval as the calendar hands it over (five 32-bit fields).
struct SCalShift {
    int32_t shift;
    int32_t startHour, startMinute;
    int32_t finishHour, finishMinute;
};
static_assert(sizeof(SCalShift) == 20);

class CShiftSchedule {
public:
    // One interval as the window holds it: a byte a field.
    struct SInterval {
        uint8_t shift, startHour, startMinute, finishHour, finishMinute;
    };
    enum class RowKind : int { Interval = 0, Group = 1 };
    struct SRow {
        RowKind kind;
        int index;  // the shift number of a group row, the interval's index otherwise
    };
    // What Add offers in the interval dialog.
    struct SProposal {
        int shift, lowestShift, highestShift;
        STime start, finish;
    };

    // Takes the day's intervals; the day start becomes the first one's start
    // (10:00 while there is none); every group collapsed.
    void Load(const SCalShift* shifts, int count);
    // Copies at most `count` intervals out; answers how many.
    int Collect(SCalShift* out, int count) const noexcept;
    size_t Count() const noexcept { return m_intervals.size(); }
    const std::vector<SInterval>& Intervals() const noexcept { return m_intervals; }

    STime DayStart() const noexcept { return m_dayStart; }
    // "%d:" and two minute digits.
    std::string DayStartText() const;
    // Accepts "H:MM", "HH.MM", "H M" and the like (hours up to 23, minutes
    // up to 59); moves every interval by the change. False, nothing changed,
    // for any other text or the same time.
    bool SetDayStartText(std::string_view text);

    // The list's rows: per shift a group row when it has several intervals
    // (with its intervals below while expanded), else its one interval row.
    std::vector<SRow> Rows() const;
    // The four column texts of a row: group mark, shift, period, working time.
    std::vector<std::string> RowTexts(const SRow& row) const;
    void ToggleGroup(int shift);

    SProposal ProposeNew() const noexcept;
    // Places an interval into the first gap that holds it with an allowed
    // shift number; `replacing` (an index) is left out first and replaced.
    // False, nothing changed, when it fits nowhere.
    bool Place(int shift, STime start, STime finish, int replacing = -1);
    // Deletes a group row's shift or an interval row's interval, then numbers
    // the shifts again in list order from 1.
    void DeleteRow(const SRow& row);

private:
    int Minutes(STime time) const noexcept;          // minutes of a time of day (minutes held to 59)
    int FromDayStart(int minutes) const noexcept;   // held to D .. D + 24 h
    STime StartOf(const SInterval& interval) const noexcept;
    STime FinishOf(const SInterval& interval) const noexcept;
    STime WorkingTime(const SInterval& interval) const noexcept;

    std::vector<SInterval> m_intervals;
    STime m_dayStart{10, 0};
    std::vector<uint8_t> m_expanded;  // per shift number
};

}  // namespace orvane
