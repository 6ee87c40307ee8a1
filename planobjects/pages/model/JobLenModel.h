// JobLenModel: the window-free core of the job duration page. It combines the
// values of the chosen jobs, decides which fields are enabled or read-only,
// checks typed earned-value figures and says which writes Apply makes.
#pragma once

#include <string>
#include <vector>

namespace osgard::pages {

// Combined values: kNoLeaf until a leaf job was seen, kMixed once two leaves differ.
inline constexpr int kNoLeaf = -2;
inline constexpr int kMixed = -1;

// How the duration of a job is worked out (the radio buttons of the page).
enum class DurationMethod : int { Volume = 0, Labour = 1, Manual = 3 };
// How the earned value of a job is entered (the items of the method list).
enum class EarnedValueMethod : int { Undefined = 0, Volume = 1, Percent = 2, Cost = 3 };
// The constraint types as the job line stores them.
enum class Constraint : int {
    Fixed = 0,
    AsSoonAsPossible = 1,
    AsLateAsPossible = 2,
    StartNotEarlier = 3,
    StartNotLater = 4,
    FinishNotEarlier = 5,
    FinishNotLater = 6,
    FixedFinish = 7,
};

// What the page reads of one chosen job.
struct JobFacts {
    bool leaf = true;  // no sub-job of its own type
    int durationMethod = 0;
    int crews = 0;
    int machines = 0;
    int side = 0;
    int earnedValueMethod = 0;
    double percent = 0;
    double cost = 0;
};

// The values shown for the chosen jobs.
struct Combined {
    int durationMethod = kNoLeaf;
    int crews = kNoLeaf;
    int machines = kNoLeaf;
    int side = kNoLeaf;
    int earnedValueMethod = 0;  // the last leaf's; a negative one is kept as -1
    // The whole-number percent when every leaf agrees, else none.
    bool percentShown = false;
    int percent = 0;
};

// The first leaf sets a value; a later leaf with another value marks it mixed.
void CombineValue(int& into, int value) noexcept;
// Combines the leaf jobs among `jobs`; an external task drops the duration
// method and the earned-value method.
Combined CombineJobs(const std::vector<JobFacts>& jobs, bool external) noexcept;

// Where the page is: how many objects, whether one job alone is edited.
struct PageContext {
    size_t objectCount = 0;
    bool hasJob = false;  // the job list is not empty
    bool single = false;  // one object handed in and one job listed
    bool group = false;   // the single job has sub-jobs
    bool external = false;
};

// The state of one field of the page.
struct FieldState {
    bool enabled = true;
    bool readOnly = false;
    bool operator==(const FieldState&) const = default;
};

// The enabling of every field that the page's values govern.
struct FieldStates {
    FieldState name, code, volume, unit, startPicker;
    FieldState crews, machines, duration, production;
    FieldState methodList, performedVolume, percent, performedCost;
    bool radiosEnabled = true;
    bool constraintListEnabled = true;
    bool constraintPickerEnabled = false;
};

FieldStates DecideFields(const PageContext& context, const Combined& values) noexcept;

// The constraint picker is enabled for a single plain job whose constraint
// carries a date (fixed start, or not earlier ... fixed finish).
bool ConstraintPickerEnabled(const PageContext& context, int side) noexcept;

// One item of the constraint list or the earned-value method list: the text
// (the page's string ID) and the item data.
struct ListItem {
    int stringId;
    int data;
};
std::vector<ListItem> ConstraintItems(int side);
std::vector<ListItem> EarnedValueItems(int method);

// The duration text shown: cut before its first "дн" unless it has none or
// begins with it.
std::u16string ShownDuration(const std::u16string& duration);

// A number typed into a field: at most 16 characters, read with either
// decimal separator in the user's number locale; `fallback` when unreadable.
double ReadTypedNumber(std::u16string text, double fallback);
// Crews and machines: an integer from at most 16 characters; false when the
// field is empty or unreadable.
bool ReadTypedCount(const std::u16string& text, int& value);

// The verdict of an earned-value check at Apply.
enum class Check { Accepted, Refused };
Check CheckPerformedVolume(double performed, double volume) noexcept;
Check CheckPercent(double percent) noexcept;
// Compared at two decimals with the cost of every leaf job.
Check CheckPerformedCost(double performed, const std::vector<double>& leafCosts) noexcept;

// Which date Apply writes as the constraint date.
enum class ConstraintDateSource { None, ConstraintPicker, StartPicker };
ConstraintDateSource ConstraintDateToWrite(const PageContext& context, int side, bool constraintChangedLast) noexcept;
// A fixed-start job keeps its start: it moves with its constraint date instead.
bool WritesStartDate(int side) noexcept;

}  // namespace osgard::pages
