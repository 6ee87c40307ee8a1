// The window-free core of the job duration page.
#include "JobLenModel.h"

#include "common/NumberText.h"
#include "common/Numeric.h"

#include <cmath>
#include <cstdlib>
#include <utility>

namespace osgard::pages {

namespace {

// Turns the facts of the chosen jobs into one set of shown values, derives from them and the page
// context which fields are enabled or read-only, and checks typed figures. CombineJobs comes
// first: its sentinels kNoLeaf and kMixed steer DecideFields, ConstraintItems and
// ConstraintPickerEnabled. ConstraintDateToWrite asks the same ConstraintPickerEnabled as
// DecideFields does, so the picker's state and the date written follow one rule. No state is kept
// between calls.
constexpr size_t kMaxTypedChars = 16;

// The raw int is compared with each enumerator, so the sentinels -2 and -1 match none of the
// constraints and need no test of their own.
bool Is(int value, auto... coded) noexcept { return ((value == int(coded)) || ...); }

}  // namespace

void CombineValue(int& into, int value) noexcept
{
    // Mixed is final: once the value is -1, a later count differs from it and sets -1 again. Crews
    // of 3, 3 and 5 give -2, 3, 3, -1.
    if (into == kNoLeaf)
        into = value;
    else if (into != value)
        into = kMixed;
}

Combined CombineJobs(const std::vector<JobFacts>& jobs, bool external) noexcept
{
    Combined values;
    bool percentSeen = false;
    bool percentSame = true;
    for (const JobFacts& job : jobs) {
        if (!job.leaf)
            continue;
        CombineValue(values.durationMethod, job.durationMethod);
        CombineValue(values.crews, job.crews);
        CombineValue(values.machines, job.machines);
        CombineValue(values.side, job.side);
        // Each leaf overwrites this one instead of being combined, so 1 followed by 2 gives 2. In
        // DecideFields a -1 keeps the method list enabled but opens none of the three amount
        // fields.
        values.earnedValueMethod = job.earnedValueMethod < 0 ? -1 : job.earnedValueMethod;
        const int percent = int(job.percent);
        // Compared after truncation, so 42.7 and 42.1 agree as 42. Looking at the previous leaf
        // alone is enough, because percentSame never returns to true: 10, 20, 20 still counts as
        // different.
        if (percentSeen && percent != values.percent)
            percentSame = false;
        values.percent = percent;
        percentSeen = true;
    }
    values.percentShown = percentSeen && percentSame;
    if (!values.percentShown)
        values.percent = 0;
    // Must follow the loop, since it overrides what the leaves gave: kNoLeaf switches the radios
    // off in DecideFields and Undefined switches the method list off.
    if (external) {
        values.durationMethod = kNoLeaf;
        values.earnedValueMethod = int(EarnedValueMethod::Undefined);
    }
    return values;
}

bool ConstraintPickerEnabled(const PageContext& context, int side) noexcept
{
    using C = Constraint;
    return context.single && !context.group && context.hasJob &&
           Is(side, C::Fixed, C::StartNotEarlier, C::StartNotLater, C::FinishNotEarlier, C::FinishNotLater,
              C::FixedFinish);
}

FieldStates DecideFields(const PageContext& context, const Combined& values) noexcept
{
    FieldStates s;
    const FieldState off{false, false};
    const int method = values.durationMethod;

    s.radiosEnabled = method != kNoLeaf;
    s.constraintListEnabled = values.side != kNoLeaf;
    s.constraintPickerEnabled = ConstraintPickerEnabled(context, values.side);

    // Earned value: the method's own field is the one open for typing.
    const int ev = values.earnedValueMethod;
    s.methodList.enabled = ev != int(EarnedValueMethod::Undefined);
    s.performedVolume.enabled = ev == int(EarnedValueMethod::Volume);
    s.percent.enabled = ev == int(EarnedValueMethod::Percent);
    s.performedCost.enabled = ev == int(EarnedValueMethod::Cost);
    if (context.objectCount > 1 || context.external) {
        // Assigning the whole state also clears readOnly, and it has to come after the method has
        // opened one of these fields.
        s.performedVolume = off;
        s.performedCost = off;
    }

    // Crews and machines are typed only when the duration follows the labour.
    for (auto [field, value] : {std::pair{&s.crews, values.crews}, std::pair{&s.machines, values.machines}}) {
        // A mixed value still enables the field. Read-only applies to a single job alone; with
        // several jobs an enabled field takes typing whatever their duration method is.
        field->enabled = value != kNoLeaf;
        field->readOnly = field->enabled && context.single && method != int(DurationMethod::Labour);
    }
    s.duration.enabled = context.single;
    s.duration.readOnly = context.single && (context.group || method != int(DurationMethod::Manual));
    s.production.readOnly = method != int(DurationMethod::Volume);

    // These overrides run last because they replace states set above. A job can be both external
    // and a group; the group branch then only closes more fields.
    if (context.single && context.hasJob) {
        if (context.external) {
            s.duration.readOnly = true;
            s.volume = off;
            s.production = off;
        }
        if (context.group) {
            s.duration.readOnly = true;
            s.startPicker = off;
            s.volume = off;
            s.unit = off;
            s.production = off;
        }
    } else {
        for (FieldState* field : {&s.name, &s.code, &s.duration, &s.startPicker, &s.volume, &s.unit, &s.production})
            *field = off;
    }
    return s;
}

std::vector<ListItem> ConstraintItems(int side)
{
    std::vector<ListItem> items;
    // The mixed entry is offered only while the leaves differ, so that -1 has an item to select.
    // With kNoLeaf the list holds just the fixed items.
    if (side == kMixed)
        items.push_back({122, kMixed});
    using C = Constraint;
    const ListItem fixed[] = {
        {114, int(C::Fixed)},          {119, int(C::FixedFinish)},      {115, int(C::AsSoonAsPossible)},
        {116, int(C::AsLateAsPossible)}, {117, int(C::StartNotEarlier)}, {118, int(C::StartNotLater)},
        {120, int(C::FinishNotEarlier)}, {121, int(C::FinishNotLater)},
    };
    items.insert(items.end(), std::begin(fixed), std::end(fixed));
    return items;
}

std::vector<ListItem> EarnedValueItems(int method)
{
    std::vector<ListItem> items;
    // Undefined is listed only while it is the current method, so a job that has a method cannot
    // be set back to it from this list.
    if (method == int(EarnedValueMethod::Undefined))
        items.push_back({169, int(EarnedValueMethod::Undefined)});
    items.push_back({164, int(EarnedValueMethod::Volume)});
    items.push_back({165, int(EarnedValueMethod::Percent)});
    items.push_back({167, int(EarnedValueMethod::Cost)});
    return items;
}

std::u16string ShownDuration(const std::u16string& duration)
{
    const size_t days = duration.find(u"дн");
    if (days == std::u16string::npos || days == 0)
        return duration;
    // The blank before the unit stays: "5 дн" becomes "5 ".
    return duration.substr(0, days);
}

double ReadTypedNumber(std::u16string text, double fallback)
{
    if (text.size() > kMaxTypedChars)
        text.resize(kMaxTypedChars);
    return common::LocaleTextToDouble(std::move(text), fallback);
}

bool ReadTypedCount(const std::u16string& text, int& value)
{
    std::string narrow;
    // Characters outside ASCII become '?', where strtol stops: "4ж" reads as 4, while "ж4" is
    // unreadable.
    for (char16_t c : text.substr(0, kMaxTypedChars))
        narrow += c < 0x80 ? char(c) : '?';
    if (narrow.empty())
        return false;
    char* end = nullptr;
    const long read = std::strtol(narrow.c_str(), &end, 10);
    // strtol leaves end at the start when it found no digits. On both failures value keeps what
    // the caller had in it.
    if (end == narrow.c_str())
        return false;
    value = int(read);
    return true;
}

Check CheckPerformedVolume(double performed, double volume) noexcept
{
    return performed > volume ? Check::Refused : Check::Accepted;
}

Check CheckPercent(double percent) noexcept
{
    // NaN makes both comparisons false, so it needs its own test. The bounds 0 and 100 are
    // accepted.
    return percent < 0 || percent > 100 || std::isnan(percent) ? Check::Refused : Check::Accepted;
}

Check CheckPerformedCost(double performed, const std::vector<double>& leafCosts) noexcept
{
    // The typed cost has to fit each leaf, so the cheapest one decides: 50 is refused for leaves
    // of 80 and 40. Without leaves it is accepted.
    for (double cost : leafCosts)
        if (common::RoundTo(performed, 2) > common::RoundTo(cost, 2))
            return Check::Refused;
    return Check::Accepted;
}

bool WritesStartDate(int side) noexcept { return side != int(Constraint::Fixed); }

ConstraintDateSource ConstraintDateToWrite(const PageContext& context, int side, bool constraintChangedLast) noexcept
{
    if (!ConstraintPickerEnabled(context, side))
        return ConstraintDateSource::None;
    // A fixed start takes its date from the start picker unless the constraint date was the one
    // changed last. The other dated constraints use their own picker; mixed and undated ones have
    // already returned None.
    if (side != int(Constraint::Fixed) || constraintChangedLast)
        return ConstraintDateSource::ConstraintPicker;
    return ConstraintDateSource::StartPicker;
}

}  // namespace osgard::pages
