// PerfEntries: the window-free core of the job performance page. It keeps the
// dated entries of work performed on a job in list order, the entries taken
// out since the page opened, the texts of the list's cells and the edits the
// in-place editors commit.
#pragma once

#include <kvcom/guid.h>
#include <kvcom/types.h>

#include <string>
#include <vector>

namespace osgard::pages {

// How the amount of an entry is meant; the list shows the texts in this order.
enum class PerfMode : int { PercentOfVolume = 0, PercentOfRemainder = 1, Volume = 2 };
inline constexpr int kPerfModeCount = 3;
const char16_t* PerfModeText(int mode) noexcept;

// One entry, kept for one sub-line of the job.
struct PerfEntry {
    GUID lineId{};  // all zero until the entry was written
    SYSTEMTIME date{};
    double performed = 0;
    double estimated = 0;
    int mode = 0;
    bool modified = false;
};

// The list's columns.
enum class PerfColumn : int { Number = 0, Date = 1, Performed = 2, Mode = 3 };

class PerfEntries {
public:
    std::vector<PerfEntry> entries;
    // Entries taken out of the list; kept until the page goes away.
    std::vector<PerfEntry> removed;

    size_t Count() const noexcept { return entries.size(); }
    // The text of a cell ("" outside the list).
    std::u16string CellText(int row, int column) const;

    // A new entry dated `now`, with nothing performed yet.
    void Add(const SYSTEMTIME& now);
    // Takes the row out; false when there is no such row.
    bool Remove(int row);

    // Commits of the in-place editors to a row (false, nothing changed, when
    // the row does not exist). The amount is read with a point or the
    // locale's separator.
    bool CommitPerformed(int row, std::u16string text);
    bool CommitMode(int row, int mode);
    bool CommitDate(int row, const SYSTEMTIME& date);

private:
    PerfEntry* At(int row) noexcept;
};

}  // namespace osgard::pages
