/*
 * Checks the rules of a job page as plain functions, without opening a window. Facts about the
 * selected jobs are merged by CombineJobs into one Combined, and DecideFields turns such a value
 * together with a PageContext into the state of the fields; the tests of the second step fill
 * Combined by hand. Further tests cover the list contents, the source of the constraint date, the
 * reading of typed text and the limits on earned value. The larger ones walk a table of cases and
 * name the case in the failure message. The user language is shared by the whole process, so the
 * test that changes it sets it back.
 */
#include "pages/model/JobLenModel.h"

#include <kvcom/text.h>

#include <gtest/gtest.h>

namespace osgard::pages::test {

namespace {

// Builds the facts of a leaf job; the arguments keep the order of the structure's fields, and a
// test that needs a group clears `leaf` afterwards.
JobFacts Leaf(int method, int crews, int machines, int side, int ev, double percent = 0)
{
    return JobFacts{true, method, crews, machines, side, ev, percent, 0};
}

}  // namespace

TEST(JobLenModel, CombinesLeafJobsOnly)
{
    // The group's values differ from those of the leaf it is paired with, so a group that was
    // merged by mistake would change the result.
    JobFacts group = Leaf(3, 9, 9, 2, 3, 50);
    group.leaf = false;
    struct Case {
        const char* name;
        std::vector<JobFacts> jobs;
        bool external;
        // Equal values are kept and differing ones become -1: crews 1 and 1 stay 1, machines 2 and
        // 3 give -1. The earned value method is not treated so: 1 and 2 give 2, 1 and 3 give 3.
        // Percents are cut to whole numbers before they are compared, so 10.2 and 10.9 agree on
        // 10, while 10 and 20 hide the percent and leave 0. An external task loses both methods
        // but keeps its crews and machines.
        Combined expected;
    } cases[] = {
        {"no leaf", {group}, false, {kNoLeaf, kNoLeaf, kNoLeaf, kNoLeaf, 0, false, 0}},
        {"one leaf", {Leaf(1, 4, 2, 3, 2, 37.9)}, false, {1, 4, 2, 3, 2, true, 37}},
        {"group skipped", {group, Leaf(0, 1, 1, 1, 1, 10)}, false, {0, 1, 1, 1, 1, true, 10}},
        {"leaves differ", {Leaf(0, 1, 2, 0, 1, 10), Leaf(1, 1, 3, 5, 2, 20)}, false, {-1, 1, -1, -1, 2, false, 0}},
        {"same percent", {Leaf(0, 1, 2, 0, 1, 10.2), Leaf(0, 1, 2, 0, 3, 10.9)}, false, {0, 1, 2, 0, 3, true, 10}},
        {"negative method kept as -1", {Leaf(0, 1, 2, 0, -5)}, false, {0, 1, 2, 0, -1, true, 0}},
        {"external task", {Leaf(1, 1, 2, 0, 2)}, true, {kNoLeaf, 1, 2, 0, 0, true, 0}},
    };
    for (const Case& c : cases) {
        const Combined got = CombineJobs(c.jobs, c.external);
        EXPECT_EQ(got.durationMethod, c.expected.durationMethod) << c.name;
        EXPECT_EQ(got.crews, c.expected.crews) << c.name;
        EXPECT_EQ(got.machines, c.expected.machines) << c.name;
        EXPECT_EQ(got.side, c.expected.side) << c.name;
        EXPECT_EQ(got.earnedValueMethod, c.expected.earnedValueMethod) << c.name;
        EXPECT_EQ(got.percentShown, c.expected.percentShown) << c.name;
        EXPECT_EQ(got.percent, c.expected.percent) << c.name;
    }
}

TEST(JobLenModel, EarnedValueFieldsFollowTheMethod)
{
    const PageContext single{1, true, true, false, false};
    const PageContext several{2, true, false, false, false};
    struct Case {
        PageContext context;
        int method;
        // Methods 1, 2 and 3 open the volume, the percent and the cost respectively, and method 0
        // closes even the list. With two objects the percent is the one value that can still be
        // typed, and an external task closes the cost too.
        bool list, volume, percent, cost;
    } cases[] = {
        {single, 0, false, false, false, false}, {single, 1, true, true, false, false},
        {single, 2, true, false, true, false},   {single, 3, true, false, false, true},
        {several, 1, true, false, false, false}, {several, 2, true, false, true, false},
        {several, 3, true, false, false, false}, {{1, true, true, false, true}, 3, true, false, false, false},
    };
    for (const Case& c : cases) {
        Combined values;
        // An untouched Combined closes fields by itself, as the end of the next test shows, so a
        // duration method is set before the earned value method is varied.
        values.durationMethod = 0;
        values.earnedValueMethod = c.method;
        const FieldStates s = DecideFields(c.context, values);
        const std::string name = "objects " + std::to_string(c.context.objectCount) + " method " +
                                 std::to_string(c.method) + (c.context.external ? " external" : "");
        EXPECT_EQ(s.methodList.enabled, c.list) << name;
        EXPECT_EQ(s.performedVolume.enabled, c.volume) << name;
        EXPECT_EQ(s.percent.enabled, c.percent) << name;
        EXPECT_EQ(s.performedCost.enabled, c.cost) << name;
    }
}

TEST(JobLenModel, DurationMethodGovernsTypedFields)
{
    // A read-only field is still enabled, so these are three distinct states, and comparing whole
    // FieldState values tells them apart.
    const FieldState editable{true, false}, readOnly{true, true}, off{false, false};
    const PageContext single{1, true, true, false, false};
    const PageContext group{1, true, true, true, false};
    const PageContext external{1, true, true, false, true};
    const PageContext several{2, true, false, false, false};
    struct Case {
        const char* name;
        PageContext context;
        int method;
        // For a single job the method picks the field to type into: 0 the production, 1 the crews,
        // 3 the duration; volume and start stay open under all three. A group closes the last
        // three fields and makes the duration read-only even under method 3. Several jobs leave
        // crews and machines editable.
        FieldState crews, duration, production, volume, startPicker;
    } cases[] = {
        {"volume", single, 0, readOnly, readOnly, editable, editable, editable},
        {"labour", single, 1, editable, readOnly, readOnly, editable, editable},
        {"manual", single, 3, readOnly, editable, readOnly, editable, editable},
        {"group manual", group, 3, readOnly, readOnly, off, off, off},
        {"external", external, kNoLeaf, readOnly, readOnly, off, off, editable},
        {"several", several, 0, editable, off, off, off, off},
    };
    for (const Case& c : cases) {
        Combined values;
        values.durationMethod = c.method;
        values.crews = 2;
        values.machines = 1;
        values.side = 1;
        const FieldStates s = DecideFields(c.context, values);
        EXPECT_EQ(s.crews, c.crews) << c.name;
        // Machines have no column of their own because they must follow the state of crews.
        EXPECT_EQ(s.machines, c.crews) << c.name;
        EXPECT_EQ(s.duration, c.duration) << c.name;
        EXPECT_EQ(s.production, c.production) << c.name;
        EXPECT_EQ(s.volume, c.volume) << c.name;
        EXPECT_EQ(s.startPicker, c.startPicker) << c.name;
        // The radio buttons depend on there being a method at all, so they stay enabled for a
        // group and for several jobs.
        EXPECT_EQ(s.radiosEnabled, c.method != kNoLeaf) << c.name;
    }
    // Combined as it is before any job has been merged in: crews are closed here, although the
    // "several" case above opens them.
    Combined none;
    const FieldStates s = DecideFields(several, none);
    EXPECT_FALSE(s.crews.enabled);
    EXPECT_FALSE(s.constraintListEnabled);
}

TEST(JobLenModel, ConstraintListAndPicker)
{
    // "(не определено)" leads the list only for jobs that differ.
    EXPECT_EQ(ConstraintItems(kMixed).front().stringId, 122);
    EXPECT_EQ(ConstraintItems(kMixed).size(), 9u);
    const std::vector<ListItem> items = ConstraintItems(3);
    ASSERT_EQ(items.size(), 8u);
    // The position in the list is not the stored value: 7 comes second, so a selection has to be
    // translated through `data`. For example, position 2 stands for value 1.
    const int order[] = {0, 7, 1, 2, 3, 4, 5, 6};
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i].data, order[i]) << i;

    const PageContext single{1, true, true, false, false};
    const PageContext group{1, true, true, true, false};
    const PageContext several{2, true, false, false, false};
    struct Case {
        PageContext context;
        int side;
        // Tells which of the two dates was changed last. It matters for side 0 of a single job,
        // where it picks the constraint picker over the start picker; for side 2 it changes
        // nothing.
        bool changedLast;
        bool picker;
        ConstraintDateSource source;
        // Depends on the side alone. For side 0 the start date is not written by itself, and for a
        // single job the constraint date comes from one of the two pickers instead.
        bool startWritten;
    } cases[] = {
        {single, 0, false, true, ConstraintDateSource::StartPicker, false},
        {single, 0, true, true, ConstraintDateSource::ConstraintPicker, false},
        {single, 1, false, false, ConstraintDateSource::None, true},
        {single, 2, true, false, ConstraintDateSource::None, true},
        {single, 3, false, true, ConstraintDateSource::ConstraintPicker, true},
        {single, 7, false, true, ConstraintDateSource::ConstraintPicker, true},
        {group, 0, false, false, ConstraintDateSource::None, false},
        {several, 5, false, false, ConstraintDateSource::None, true},
        {single, kMixed, false, false, ConstraintDateSource::None, true},
    };
    for (const Case& c : cases) {
        const std::string name = "side " + std::to_string(c.side) + " objects " +
                                 std::to_string(c.context.objectCount) + (c.context.group ? " group" : "");
        EXPECT_EQ(ConstraintPickerEnabled(c.context, c.side), c.picker) << name;
        // Sides 1 and 2 take no date, while 3 and 7 take it from the constraint picker. A group,
        // several jobs or a mixed side give no date, whatever the side would otherwise ask for.
        EXPECT_EQ(ConstraintDateToWrite(c.context, c.side, c.changedLast), c.source) << name;
        EXPECT_EQ(WritesStartDate(c.side), c.startWritten) << name;
    }
}

TEST(JobLenModel, EarnedValueListHasUndefinedOnlyForMethodZero)
{
    EXPECT_EQ(EarnedValueItems(0).size(), 4u);
    EXPECT_EQ(EarnedValueItems(0).front().stringId, 169);
    // The entry with ID 169 is offered just while the method is 0. Even -1 gets the three real
    // methods.
    for (int method : {1, 2, 3, -1}) {
        const std::vector<ListItem> items = EarnedValueItems(method);
        ASSERT_EQ(items.size(), 3u) << method;
        EXPECT_EQ(items[0].stringId, 164);
        EXPECT_EQ(items[1].stringId, 165);
        EXPECT_EQ(items[2].stringId, 167);
    }
}

TEST(JobLenModel, DurationTextIsCutBeforeDays)
{
    struct Case {
        const char16_t* stored;
        // The text ends where "дн" begins, so the space in "12 дн 4 ч" survives as "12 ". A text
        // that starts with "дн" is left whole instead of becoming empty.
        const char16_t* shown;
    } cases[] = {
        {u"12дн", u"12"}, {u"12 дн 4 ч", u"12 "}, {u"5", u"5"}, {u"дн 5", u"дн 5"}, {u"", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShownDuration(c.stored), std::u16string(c.shown)) << kv::ToUtf8(c.stored);
}

TEST(JobLenModel, TypedNumbersReadTheSameWithEitherSeparator)
{
    // Both separators are tried under both languages, because typed text must not depend on the
    // language. Empty text gives the fallback, here -1.
    for (const char* language : {"ru", "en"}) {
        kv::SetUserLanguage(language);
        EXPECT_DOUBLE_EQ(ReadTypedNumber(u"12.5", -1), 12.5) << language;
        EXPECT_DOUBLE_EQ(ReadTypedNumber(u"12,5", -1), 12.5) << language;
        EXPECT_DOUBLE_EQ(ReadTypedNumber(u"", -1), -1) << language;
        // Only the first sixteen characters are read.
        EXPECT_DOUBLE_EQ(ReadTypedNumber(u"1234567890123456789", -1), 1234567890123456.0) << language;
    }
    // Sets the language back so that later tests do not run under "en".
    kv::SetUserLanguage("");
    // A value that neither failing text could produce: after a refusal the caller's number must be
    // unchanged.
    int count = 7;
    EXPECT_FALSE(ReadTypedCount(u"", count));
    EXPECT_FALSE(ReadTypedCount(u"x", count));
    EXPECT_EQ(count, 7);
    EXPECT_TRUE(ReadTypedCount(u"12", count));
    EXPECT_EQ(count, 12);
    // Reading does not check the range, so a negative count comes through as typed.
    EXPECT_TRUE(ReadTypedCount(u"-3", count));
    EXPECT_EQ(count, -3);
}

TEST(JobLenModel, EarnedValueChecks)
{
    // The limit itself is allowed: 10 of 10 passes and 10.5 does not.
    EXPECT_EQ(CheckPerformedVolume(10, 10), Check::Accepted);
    EXPECT_EQ(CheckPerformedVolume(10.5, 10), Check::Refused);
    // Both ends of the range from 0 to 100 count as valid.
    for (double percent : {0.0, 55.5, 100.0})
        EXPECT_EQ(CheckPercent(percent), Check::Accepted) << percent;
    for (double percent : {-1.0, 100.5, 150.0})
        EXPECT_EQ(CheckPercent(percent), Check::Refused) << percent;
    // Cost is compared at two decimals against every leaf.
    EXPECT_EQ(CheckPerformedCost(100.004, {100.0, 200.0}), Check::Accepted);
    // The first leaf would allow 150, but the second has 100, so one leaf that is too small is
    // enough to refuse. The order of the leaves must not matter, and with no leaves there is no
    // limit.
    EXPECT_EQ(CheckPerformedCost(150.0, {200.0, 100.0}), Check::Refused);
    EXPECT_EQ(CheckPerformedCost(150.0, {}), Check::Accepted);
}

}  // namespace osgard::pages::test
