// The report filter over small in-memory lines, as truth tables; and the
// look-ups of a matching resource sub-line and of the base plan.
#include "LineFilter.h"

#include "FakePlan.h"

#include <gtest/gtest.h>

namespace reports::test {

namespace {

using filtertest::CFakeForm;
using filtertest::CFakeLine;

constexpr GUID kJobType = kv::MakeGuid("{6E1C0A21-8D3B-4F57-9A0C-1B2D3E4F5A61}");
constexpr GUID kMaterialType = kv::MakeGuid("{6E1C0A21-8D3B-4F57-9A0C-1B2D3E4F5A62}");
constexpr GUID kMachineType = kv::MakeGuid("{6E1C0A21-8D3B-4F57-9A0C-1B2D3E4F5A63}");
// The job type is in neither slot; the filter uses these two types to tell material sub-lines from
// machine sub-lines.
const SReportLineTypes kTypes{kMaterialType, kMachineType};

constexpr int kVolumeCell = 103;
constexpr int kStartCell = 105;

// The field carries a single operator, the one under test. Codes 7 and 8 are declared with two
// operands and the rest with one, so op2 matters just for those two.
FilterCondition Condition(uint16_t field, int32_t valueType, int code, std::u16string op1, std::u16string op2 = u"")
{
    FilterCondition c;
    c.Field.FieldID = field;
    c.Field.ValueType = valueType;
    c.Field.Operators = {{code, u"", code >= 7 && code <= 8 ? 2 : 1}};
    c.Operand1 = std::move(op1);
    c.Operand2 = std::move(op2);
    return c;
}

// Both cells are set because the filter reads Visible when there are no conditions and Volume when
// a condition names that cell.
kv::ComPtr<CFakeLine> Job(int visible, int volume)
{
    kv::ComPtr<CFakeLine> job = CFakeLine::Make(kJobType);
    job->IntCell(1, u"Visible", visible)->IntCell(kVolumeCell, u"Volume", volume);
    return job;
}

}  // namespace

TEST(LineFilter, GroupsAndFlags)
{
    // Against the volumes used below, code 3 with 10 accepts 20 and rejects 7, while code 5 with 5
    // rejects both. A volume of 7 therefore satisfies neither condition, which the "none true"
    // case needs.
    const FilterCondition volumeOver10 = Condition(kVolumeCell, 3, 3, u"10");
    const FilterCondition volumeUnder5 = Condition(kVolumeCell, 3, 5, u"5");
    // The row position is not a cell of the line; it is compared with the position argument of
    // PassesReportFilter, which is 0 in this test.
    const FilterCondition rowFirst = Condition(RF_ROW_POSITION, 0, 1, u"0");
    struct Case {
        const char* name;
        std::vector<FilterCondition> group1, group2;
        uint8_t both, allOf1, allOf2;
        int visible, volume;
        bool passes;
    };
    // Visible decides only while both groups are empty; one condition is enough to let a hidden
    // line through. An empty group is left out of the combination instead of counting as true or
    // false, so an empty first group with a true second one passes even under "both". A condition
    // that can't be evaluated, through an unknown value type or a cell the line lacks, counts as
    // false: the volume of 20 equals the operand "20" and still fails.
    const Case cases[] = {
        {"empty groups, visible", {}, {}, 1, 1, 1, 1, 20, true},
        {"empty groups, hidden", {}, {}, 1, 1, 1, 0, 20, false},
        {"conditions ignore Visible", {volumeOver10}, {}, 1, 1, 1, 0, 20, true},
        {"all of, one false", {volumeOver10, volumeUnder5}, {}, 1, 1, 1, 1, 20, false},
        {"any of, one true", {volumeOver10, volumeUnder5}, {}, 1, 0, 1, 1, 20, true},
        {"any of, none true", {volumeOver10, volumeUnder5}, {}, 1, 0, 1, 1, 7, false},
        {"either group: fails 1, passes 2", {volumeUnder5}, {volumeOver10}, 0, 1, 1, 1, 20, true},
        {"both groups: fails 1, passes 2", {volumeUnder5}, {volumeOver10}, 1, 1, 1, 1, 20, false},
        {"an empty group takes no part", {}, {volumeOver10}, 1, 1, 1, 1, 20, true},
        {"row position", {rowFirst}, {}, 1, 1, 1, 1, 0, true},
        {"an unknown value type", {Condition(kVolumeCell, 9, 1, u"20")}, {}, 1, 1, 1, 1, 20, false},
        {"a missing cell", {Condition(150, 3, 1, u"0")}, {}, 1, 1, 1, 1, 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportFilter filter;
        filter.Group1 = c.group1;
        filter.Group2 = c.group2;
        filter.BothGroups = c.both;
        filter.Group1AllOf = c.allOf1;
        filter.Group2AllOf = c.allOf2;
        EXPECT_EQ(PassesReportFilter(Job(c.visible, c.volume).Get(), kTypes, 0, filter), c.passes);
    }
}

TEST(LineFilter, DatesAndPseudoFields)
{
    // The upper operand is a date without a time and covers its whole day: 31 March 23:00 is
    // inside and 1 April 00:00 is the first moment outside.
    const FilterCondition march = Condition(kStartCell, 5, 7, u"01.03.2024", u"31.03.2024");
    // The third field of SYSTEMTIME is the day of the week, left 0 here; the day of the month
    // comes fourth.
    const SYSTEMTIME lastEvening{2024, 3, 0, 31, 23, 0, 0, 0};
    const SYSTEMTIME aprilMidnight{2024, 4, 0, 1, 0, 0, 0, 0};
    kv::ComPtr<CFakeLine> withMaterial = Job(1, 0);
    // The ComPtr returned by Make ends with this statement, so the parent line has to hold a
    // reference of its own to the sub-line.
    withMaterial->Add(CFakeLine::Make(kMaterialType)->TextCell(2, u"Name", u"Цемент"));
    struct Case {
        const char* name;
        kv::ComPtr<CFakeLine> line;
        FilterCondition condition;
        bool passes;
    };
    // With no sub-line to compare, "equal" (code 1) fails and "not equal" (code 2) passes. A
    // constraint operand is a position in a table, not the stored value: position 6 stands for
    // Side 0. Position 8 lies outside the table and fails even with "not equal". The constraint
    // date is compared by day, so a start at 23:00 equals 31.03.2024; Side 9 yields no date and
    // fails.
    const Case cases[] = {
        {"31 March 23:00 within March", Job(1, 0)->DateCell(kStartCell, u"StartDate", &lastEvening), march, true},
        {"1 April 00:00 past March", Job(1, 0)->DateCell(kStartCell, u"StartDate", &aprilMidnight), march, false},
        {"materials equal, none there", Job(1, 0), Condition(RF_MATERIAL_NAMES, 1, 1, u"цемент"), false},
        {"materials not equal, none there", Job(1, 0), Condition(RF_MATERIAL_NAMES, 1, 2, u"цемент"), true},
        {"materials equal ignoring case", withMaterial, Condition(RF_MATERIAL_NAMES, 1, 1, u"цемент"), true},
        {"machines of a line with materials only", withMaterial, Condition(RF_MACHINE_NAMES, 1, 1, u"Цемент"),
         false},
        {"constraint at position 6 is fixed (0)", Job(1, 0)->IntCell(127, u"Side", 0),
         Condition(RF_JOB_SIDE, 0, 1, u"6"), true},
        {"constraint position outside the table", Job(1, 0)->IntCell(127, u"Side", 0),
         Condition(RF_JOB_SIDE, 0, 2, u"8"), false},
        {"constraint date of an early start", Job(1, 0)->IntCell(127, u"Side", 1)->DateCell(kStartCell, u"StartDate", &lastEvening),
         Condition(RF_CONSTRAINT_DATE, 0, 1, u"31.03.2024"), true},
        {"constraint date of an unknown side", Job(1, 0)->IntCell(127, u"Side", 9)->DateCell(kStartCell, u"StartDate", &lastEvening),
         Condition(RF_CONSTRAINT_DATE, 0, 1, u"31.03.2024"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportFilter filter;
        filter.Group1 = {c.condition};
        EXPECT_EQ(PassesReportFilter(c.line.Get(), kTypes, 3, filter), c.passes);
    }
}

TEST(LineFilter, MatchingSubLineComparesTextsExactly)
{
    // Code, name and price are the same each time, so the unit alone decides whether two resources
    // match.
    auto resource = [](const char16_t* unit) {
        kv::ComPtr<CFakeLine> line = CFakeLine::Make(kMaterialType);
        line->TextCell(1, u"Code", u"М-1")->TextCell(2, u"Name", u"Цемент")->TextCell(3, u"Price", u"12,5")->TextCell(4, u"Unit", unit);
        return line;
    };
    kv::ComPtr<CFakeLine> job = Job(1, 0);
    kv::ComPtr<CFakeLine> tonnes = resource(u"т");
    // The sub-line with the capital unit comes first, so a comparison that ignored case would
    // return it instead of tonnes. The name filter above does ignore case; this look-up must not.
    job->Add(resource(u"Т").Get())->Add(tonnes.Get());

    kv::ComPtr<ILine> found = FindMatchingSubLine(job.Get(), resource(u"т").Get());
    // Casting to ILine compares the same interface pointer on both sides, so the test checks which
    // object was found, not merely that its texts are equal.
    EXPECT_TRUE(found.Get() == static_cast<ILine*>(tonnes.Get()));
    EXPECT_FALSE(FindMatchingSubLine(job.Get(), resource(u"кг").Get()));
    EXPECT_FALSE(FindMatchingSubLine(nullptr, resource(u"т").Get()));
}

TEST(LineFilter, BasePlanNeedsAMaster)
{
    kv::ComPtr<ILine> set;
    // A null form is a bad argument, while a form that has no master to offer is a failure; in
    // both cases the out pointer stays empty.
    EXPECT_EQ(GetBasePlanSet(nullptr, set), E_INVALIDARG);
    kv::ComPtr<CFakeForm> form = CFakeForm::Make();
    EXPECT_EQ(GetBasePlanSet(static_cast<IForm*>(form.Get()), set), E_FAIL);
    EXPECT_FALSE(set);
}

}  // namespace reports::test
