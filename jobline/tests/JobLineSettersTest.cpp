/*
 * Exercises the setters of a job line and compares the cells each call reports with the cells
 * expected. A fixture attaches a recording site to a new line, and Step clears the record, runs
 * one action, checks its result and returns the reported cell IDs. Many tables run against the
 * same line, so a row starts from what the row before it left and the order of rows matters. Three
 * results are told apart throughout: what is stored, what is reported, and whether the line
 * becomes modified.
 */
#include "DurationText.h"
#include "TestSupport.h"

#include <kvcom/text.h>

#include <gtest/gtest.h>

#include <functional>

using namespace brask;
using brask::test::CRecordingSite;

namespace {

// Gives each test a fresh, unmodified line with a recording site and a counter of duration
// messages. Fields of the line are also read and written directly, to see the stored value apart
// from what a getter returns.
class JobLineSetters : public ::testing::Test {
protected:
    void SetUp() override
    {
        line = test::NewJobLine();
        kv::CreateObject(site.ReleaseAndGetAddressOf());
        // The cookie 42 is what the line hands back to the site with each report.
        line->SetSite(site.Get(), 42);
        // A new line is modified from the start, so without this the checks for an unmodified line
        // would fail.
        line->ClearModified();
        // The sink is shared by the whole process and captures this fixture, so TearDown has to
        // take it out again before the fixture is destroyed.
        SetDurationMessageSink([this](const char16_t*) { ++messages; });
    }
    void TearDown() override
    {
        SetDurationMessageSink(nullptr);
        line->SetSite(nullptr, 0);
    }
    // Runs one step and answers the cells it reported.
    std::vector<int> Step(const std::function<HRESULT()>& action, HRESULT expected = S_OK)
    {
        // The record is cleared before the action and not after it, so the site still holds the
        // last step's reports when Step returns.
        site->changes.clear();
        EXPECT_EQ(action(), expected);
        return site->Cells();
    }
    // Takes a pointer to a getter, so one helper serves any text cell, and frees the returned
    // string on leaving.
    std::string Text(HRESULT (CJobLine::*get)(BSTR*))
    {
        kv::Bstr b;
        EXPECT_EQ(((*line).*get)(&b), S_OK);
        return b.Utf8();
    }
    static VARIANT Date(double d)
    {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_DATE;
        v.date = d;
        return v;
    }

    kv::ComPtr<CJobLine> line;
    kv::ComPtr<CRecordingSite> site;
    // Counts the calls of the duration message sink since SetUp.
    int messages = 0;
};

using Cells = std::vector<int>;

}  // namespace

TEST_F(JobLineSetters, RealsRoundCompareAndReport)
{
    // The second row relies on the first: 1.2345681 rounds to 1.234568, which is already stored,
    // so nothing is reported. Of the rows with two places, 0.125 drops to 0.12, while 2.555
    // becomes 2.56. Completion keeps all its digits.
    struct Case {
        const char* what;
        std::function<HRESULT()> action;
        Cells reports;
        std::function<double()> member;  // read after the action
        double stored;
    } cases[] = {
        {"A(6) rounds", [&] { return line->put_Volume(1.23456789); }, {103}, [&] { return line->m_Volume; }, 1.234568},
        {"A(6) nearly equal after rounding", [&] { return line->put_Volume(1.2345681); }, {}, [&] { return line->m_Volume; }, 1.234568},
        {"A(2) drops an exact half", [&] { return line->put_Cost(0.125); }, {114}, [&] { return line->m_Cost; }, 0.12},
        {"B(2) custom", [&] { return line->SetLabour(2.555); }, {121}, [&] { return line->m_Labour; }, 2.56},
        {"C keeps every digit", [&] { return line->put_CompletionPer(12.3456789); }, {139}, [&] { return line->m_CompletionPer; }, 12.3456789},
        {"B(2) unpublished UsersCost", [&] { return line->SetUsersCost(7.004); }, {136}, [&] { return line->Rare().m_UsersCost; }, 7.0},
        {"C by the custom forwarder", [&] { return line->SetPerformanceVolumesIndex(0.5); }, {180}, [&] { return line->m_Performance[16]; }, 0.5},
    };
    for (Case& c : cases) {
        EXPECT_EQ(Step(c.action), c.reports) << c.what;
        // The comparison allows a few units in the last place, since a rounded decimal such as
        // 1.234568 has no exact binary form.
        EXPECT_DOUBLE_EQ(c.member(), c.stored) << c.what;
    }
    EXPECT_TRUE(line->IsModified());
}

TEST_F(JobLineSetters, NearlyEqualValuesUnderRulesAAndB)
{
    // The starting values are written straight into the fields, so no setter rounds, reports or
    // marks the line. They differ from the new values by 0.000001, which counts as nearly equal.
    line->m_Volume = 1000.000001;
    // This value sits in the separate record of rarely set fields, which is changed through
    // EditRare and read through Rare.
    line->EditRare([](SJobLineRare& r) {
        r.m_PerformedVolume = 1000.000001;
        return S_OK;
    });
    EXPECT_EQ(Step([&] { return line->put_Volume(1000.000002); }), Cells{});
    EXPECT_EQ(line->m_Volume, 1000.000002) << "rule A stores silently";
    EXPECT_EQ(Step([&] { return line->put_PerformedVolume(1000.000002); }), Cells{});
    EXPECT_EQ(line->Rare().m_PerformedVolume, 1000.000001) << "rule B keeps the stored value";
    // Rule A replaced the value above, so it is put back before the custom setter is tried on the
    // same field.
    line->m_Volume = 1000.000001;
    EXPECT_EQ(Step([&] { return line->SetVolume(1000.000002); }), Cells{});
    EXPECT_EQ(line->m_Volume, 1000.000001) << "the custom setter follows rule B";
    // This covers the silent store under rule A as well: a changed last digit alone does not make
    // the line modified.
    EXPECT_FALSE(line->IsModified());
}

TEST_F(JobLineSetters, TextsFlagsIntegersAndClamps)
{
    kv::Bstr name(u"Кладка"), same(u"Кладка"), other(u"кладка");
    // The rows run in order on one line. Text is compared with regard to letter case, so the third
    // row is a change. Each of the three milestone values reports, so none of them is stored as
    // the same value as the one before.
    struct Case {
        const char* what;
        std::function<HRESULT()> action;
        Cells reports;
    } cases[] = {
        {"new text", [&] { return line->put_Name(name); }, {102}},
        {"same text", [&] { return line->put_Name(same); }, {}},
        {"other letter case", [&] { return line->put_Name(other); }, {102}},
        {"null text is empty", [&] { return line->put_Code(nullptr); }, {}},
        {"custom text", [&] { return line->SetNumber(name); }, {100}},
        {"flag 5", [&] { return line->put_Critical(5); }, {111}},
        {"flag -1 is still set", [&] { return line->put_Critical(-1); }, {111 - 111}},
        {"milestone 7", [&] { return line->put_MileStone(7); }, {128}},
        {"milestone -3", [&] { return line->put_MileStone(-3); }, {128}},
        {"milestone 2", [&] { return line->SetMileStone(2); }, {128}},
        {"side any value", [&] { return line->put_Side(JobSide(12)); }, {127}},
        {"conflict", [&] { return line->SetConflict(CT_CONSTRAINT); }, {130}},
        {"slack days: no report", [&] { return line->put_SlackDays(4); }, {}},
        {"minute text always", [&] { return line->SetDurationMinute(name); }, {131}},
        {"minute text again", [&] { return line->SetDurationMinute(name); }, {131}},
        {"minute text, dispatch", [&] { return line->put_DurationMinute(name); }, {}},
        {"force recalc", [&] { return line->ForceRecalc(); }, {110}},
        {"force recalc cell", [&] { return line->ForceRecalcCell(999); }, {999}},
        {"create cell", [&] { return line->CreateCell(500, nullptr, GUID_NULL, nullptr, 0); }, {}},
    };
    // Row 6 sets the flag to -1 after row 5 set it to 5. Both are stored as 1, so the second call
    // changes nothing and must report nothing.
    cases[6].reports = {};
    for (Case& c : cases)
        EXPECT_EQ(Step(c.action), c.reports) << c.what;
    // The flag was given 5 and then -1; any value other than 0 is kept as 1.
    EXPECT_EQ(line->m_Critical, 1);
    EXPECT_EQ(line->m_MileStone, 2);
    EXPECT_EQ(line->m_SlackDays, 4);
    EXPECT_EQ(Text(&CJobLine::get_Name), "кладка");
    int flags = 0;
    tagCAL ids{};
    line->GetCellIDs(&ids);
    EXPECT_EQ(ids.cElems, 102u) << "CreateCell adds nothing";
    CoTaskMemFree(ids.pElems);
    (void)flags;
    EXPECT_EQ(site->changes.empty() ? 42u : site->changes.back().cookie, 42u);
}

TEST_F(JobLineSetters, SlackDaysLeaveTheModifiedFlag)
{
    // The recalculation below does report cell 110, so a report to the site and the modified flag
    // are separate things: neither call here sets the flag.
    EXPECT_EQ(Step([&] { return line->put_SlackDays(4); }), Cells{});
    EXPECT_EQ(Step([&] { return line->ForceRecalc(); }), Cells{110});
    EXPECT_FALSE(line->IsModified());
}

TEST_F(JobLineSetters, RarelySetFieldsHoldARecordOnlyWhileOneDiffersFromItsDefault)
{
    SYSTEMTIME day{};
    day.wYear = 2027;
    day.wMonth = 3;
    day.wDay = 1;
    // Each row has one action that moves a field off its default and one that restores it. The
    // restoring value is the field's own default, which for Text7 is a word and not an empty text.
    // Idle periods and the outer job use the record too but report no cell.
    struct Case {
        const char* what;
        std::function<HRESULT()> set, reset;
        Cells reports;
    } cases[] = {
        {"real", [&] { return line->put_BaseCost(5); }, [&] { return line->put_BaseCost(0); }, {JC_BaseCost}},
        {"text with a default of its own", [&] { return line->put_Text7(kv::Bstr(u"Правка")); },
         [&] { return line->put_Text7(kv::Bstr(u"Создание")); }, {JC_Text7}},
        {"date", [&] { return line->SetBaseStartDate(day); }, [&] { return line->SetBaseStartDate(SYSTEMTIME{}); }, {JC_BaseStartDate}},
        {"GUID", [&] { return line->put_BaseLineID(GUID{1}); }, [&] { return line->put_BaseLineID(GUID{}); }, {JC_BaseLineID}},
        {"idle period", [&] { return line->AddIdleTime(day, day, 1); }, [&] { return line->DelAllIdleTimes(); }, {}},
        {"outer job", [&] { return line->SetOuterJob(1); }, [&] { return line->SetOuterJob(0); }, {}},
    };
    // The reset runs first on a line without a record and must not create one. Then the set
    // creates it, and the second reset must drop it, which also leaves the next row a line without
    // a record.
    for (Case& c : cases) {
        EXPECT_EQ(Step(c.reset), Cells{}) << c.what << ": the default again is no change";
        EXPECT_EQ(line->m_pRare, nullptr) << c.what;
        EXPECT_EQ(Step(c.set), c.reports) << c.what;
        EXPECT_NE(line->m_pRare, nullptr) << c.what;
        EXPECT_EQ(Step(c.reset), c.reports) << c.what;
        EXPECT_EQ(line->m_pRare, nullptr) << c.what << ": back to the defaults, the record goes";
    }
    // With no record left, the getter answers from the defaults.
    EXPECT_EQ(Text(&CJobLine::get_Text7), "Создание");
}

TEST_F(JobLineSetters, Dates)
{
    VARIANT text;
    VariantInit(&text);
    // A variant holding a null string cannot become a date, so the call fails before anything is
    // stored or reported.
    text.vt = VT_BSTR;
    text.bstrVal = nullptr;
    EXPECT_EQ(Step([&] { return line->put_StartDate(text); }, E_FAIL), Cells{});
    const double noon = 36526.5;  // 12:00 on 1 January 2000
    EXPECT_EQ(Step([&] { return line->put_StartDate(Date(noon)); }), Cells{105});
    // The same moment again gives the same eight fields, so there is no report.
    EXPECT_EQ(Step([&] { return line->put_StartDate(Date(noon)); }), Cells{});
    VARIANT back;
    VariantInit(&back);
    EXPECT_EQ(line->get_StartDate(&back), S_OK);
    EXPECT_EQ(back.vt, VT_DATE);
    EXPECT_DOUBLE_EQ(back.date, noon);

    SYSTEMTIME st = line->m_StartDate;
    // That day was a Saturday, so the conversion from a variant gives 6 here. With 0 the date and
    // time are equal but the structures are not, and both this setter and the next one report a
    // change.
    st.wDayOfWeek = 0;  // as a custom setter may leave it
    EXPECT_EQ(Step([&] { return line->SetStartDate(st); }), Cells{105});
    EXPECT_EQ(Step([&] { return line->put_StartDate(Date(noon)); }), Cells{105}) << "day of week differs";

    EXPECT_EQ(Step([&] { return line->SetStartDateEarly(st); }), Cells{107});
    EXPECT_EQ(Step([&] { return line->SetStartDateEarly(st); }), Cells{107}) << "always reported";
    // Unlike the early start just above, the late start reports only when the value differs.
    EXPECT_EQ(Step([&] { return line->SetStartDateLate(st); }), Cells{108});
    EXPECT_EQ(Step([&] { return line->SetStartDateLate(st); }), Cells{});
    EXPECT_EQ(Step([&] { return line->SetReportDate(st); }), Cells{163});
    SYSTEMTIME got{};
    // The two getters answer a null pointer with different codes, and callers see that difference.
    EXPECT_EQ(line->GetStartDate(nullptr), E_POINTER);
    EXPECT_EQ(line->GetActualStartDate(nullptr), E_INVALIDARG);
    EXPECT_EQ(line->GetReportDate(&got), S_OK);
    EXPECT_EQ(got.wYear, 2000);
}

TEST_F(JobLineSetters, DurationThroughBothFaces)
{
    // The columns after the result give the reports, the normalised text, the number of days and
    // the kind kept in wMilliseconds: 0 for working days, 1 for calendar days. Going from 5кдн to
    // 5дн is therefore a change although the number stays 5. A refused row repeats the text, days
    // and kind of the row before it.
    struct Case {
        const char* what;
        std::function<HRESULT()> action;
        HRESULT hr;
        Cells reports;
        const char* text;
        WORD days;
        WORD kind;
    } cases[] = {
        {"working days", [&] { return line->put_Duration(kv::Bstr(u"3 дн")); }, S_OK, {113}, "3дн", 3, 0},
        {"same days in other words", [&] { return line->put_Duration(kv::Bstr(u"3")); }, S_OK, {}, "3дн", 3, 0},
        {"dispatch refuses кдн", [&] { return line->put_Duration(kv::Bstr(u"5кдн")); }, E_FAIL, {}, "3дн", 3, 0},
        {"dispatch takes кд", [&] { return line->put_Duration(kv::Bstr(u"5 кд")); }, S_OK, {113}, "5кдн", 5, 1},
        {"same number, other units", [&] { return line->put_Duration(kv::Bstr(u"5дн")); }, S_OK, {113}, "5дн", 5, 0},
        {"custom takes кдн", [&] { return line->SetDuration(kv::Bstr(u"5 КДН")); }, S_OK, {113}, "5кдн", 5, 1},
        {"over the limit of a simple job", [&] { return line->SetDuration(kv::Bstr(u"3001")); }, E_FAIL, {}, "5кдн", 5, 1},
        {"at the limit", [&] { return line->SetDuration(kv::Bstr(u"3000")); }, S_OK, {113}, "3000дн", 3000, 0},
        {"custom refuses nonsense", [&] { return line->SetDuration(kv::Bstr(u"два дня")); }, E_FAIL, {}, "3000дн", 3000, 0},
        {"null is 0", [&] { return line->SetDuration(nullptr); }, S_OK, {113}, "0дн", 0, 0},
    };
    for (Case& c : cases) {
        EXPECT_EQ(Step([&] { return c.action(); }, c.hr), c.reports) << c.what;
        EXPECT_EQ(Text(&CJobLine::get_Duration), c.text) << c.what;
        EXPECT_EQ(line->m_DurationTime.wDay, c.days) << c.what;
        EXPECT_EQ(line->m_DurationTime.wMilliseconds, c.kind) << c.what;
    }
    // Three rows are refused, but only one message reaches the sink.
    EXPECT_EQ(messages, 1);

    // A duration borrows the date fields: month 1, day of week as 2 weeks, day 3, hour 4 and
    // minute 5 give the text 1мес 2нед 3дн 4ч 5мин.
    SYSTEMTIME r{0, 1, 2, 3, 4, 5, 0, 0};
    EXPECT_EQ(Step([&] { return line->SetDurationTime(r); }), Cells{113});
    EXPECT_EQ(Text(&CJobLine::get_Duration), "1мес 2нед 3дн 4ч 5мин");
    EXPECT_EQ(Step([&] { return line->SetDurationTime(r); }), Cells{});
}

TEST_F(JobLineSetters, SummaryJobsTakeLongerDurations)
{
    auto sub = test::NewJobLine();
    INSERT_SUBLINE_STRUCT iss{};
    iss.iFlags = ISS_INSERT;
    iss.pLine = sub.Get();
    // One sub-line is enough to make the line a summary job, and the limit of 3000 days for a
    // simple job no longer applies to 3001.
    ASSERT_EQ(line->InsertSubLine(&iss), S_OK);
    EXPECT_EQ(Step([&] { return line->put_Duration(kv::Bstr(u"3001")); }), Cells{113});
    EXPECT_EQ(line->m_DurationTime.wDay, 3001);
}

TEST_F(JobLineSetters, DelayKeepsItsTextAndSign)
{
    // The sign is kept apart from the amount: -2дн is stored as wDay 2 with wMonth 1, and a
    // positive delay has wMonth 0.
    EXPECT_EQ(Step([&] { return line->put_Delay(kv::Bstr(u"-2дн")); }), Cells{126});
    EXPECT_EQ(Text(&CJobLine::get_Delay), "-2дн");
    EXPECT_EQ(line->m_Delay.wDay, 2);
    EXPECT_EQ(line->m_Delay.wMonth, 1);
    EXPECT_EQ(Step([&] { return line->put_Delay(kv::Bstr(u"-2дн")); }), Cells{});
    EXPECT_EQ(Step([&] { return line->put_Delay(kv::Bstr(u"2 дн")); }), Cells{126});
    // The delay returns the text as it was typed, space included, where a duration would come back
    // as 2дн.
    EXPECT_EQ(Text(&CJobLine::get_Delay), "2 дн");
    EXPECT_EQ(line->m_Delay.wMonth, 0);
    // A refused text leaves both the stored delay and its text alone, as the next check shows.
    EXPECT_EQ(Step([&] { return line->put_Delay(kv::Bstr(u"- 2 нед")); }, E_FAIL), Cells{});
    EXPECT_EQ(Text(&CJobLine::get_Delay), "2 дн");

    // Month 1 is the minus sign, day 4 the amount and the last field 1 the calendar unit. No text
    // is given here, so it is built from the fields as -4кдн.
    SYSTEMTIME lead{0, 1, 0, 4, 0, 0, 0, 1};
    EXPECT_EQ(Step([&] { return line->SetDelay(lead); }), Cells{126});
    EXPECT_EQ(Text(&CJobLine::get_Delay), "-4кдн");
    SYSTEMTIME got{};
    EXPECT_EQ(line->GetDelay(&got), S_OK);
    EXPECT_EQ(got.wMonth, 1);
    EXPECT_EQ(Step([&] { return line->SetDelay(lead); }), Cells{});
}

TEST_F(JobLineSetters, ParsedPerformanceDurations)
{
    // This text is parsed and written back in its normal form, so 7 д is read back as 7дн.
    EXPECT_EQ(Step([&] { return line->put_PerformedDuration(kv::Bstr(u"7 д")); }), Cells{140});
    EXPECT_EQ(Text(&CJobLine::get_PerformedDuration), "7дн");
    EXPECT_EQ(Step([&] { return line->SetResidualDuration(kv::Bstr(u"x")); }, E_FAIL), Cells{});
    // The same duration in another spelling changes nothing; a new one does.
    struct Case {
        const char16_t* given;
        Cells reports;
        const char* text;
    };
    // The rows continue from the 7дн stored above. Only a different amount reports; after 0 дн, a
    // bare 0 means the same working days and is no change.
    const Case cases[] = {
        {u"7 дн", {}, "7дн"},
        {u"7 д", {}, "7дн"},
        {u"8 дн", {140}, "8дн"},
        {u"0 дн", {140}, "0дн"},
        {u"0", {}, "0дн"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Step([&] { return line->put_PerformedDuration(kv::Bstr(c.given)); }), c.reports)
            << kv::ToUtf8(c.given);
        EXPECT_EQ(Text(&CJobLine::get_PerformedDuration), c.text) << kv::ToUtf8(c.given);
    }
    EXPECT_EQ(Step([&] { return line->put_BaseDuration(kv::Bstr(u"как угодно")); }), Cells{153})
        << "the base duration is a plain text";
}

TEST_F(JobLineSetters, GuidCellIsNotTheLineIdentity)
{
    // The identity is read before the cell is written, to show that it stays the same afterwards.
    GUID identity{};
    line->GetID(&identity);
    const char16_t* text = u"{0F01C127-10CA-4ACF-81BD-24CE899C8DC9}";
    EXPECT_EQ(Step([&] { return line->put_Guid(kv::Bstr(text)); }), Cells{124});
    EXPECT_EQ(Text(&CJobLine::get_Guid), kv::ToUtf8(text));
    GUID now{};
    line->GetID(&now);
    EXPECT_EQ(now, identity);
    EXPECT_EQ(Step([&] { return line->put_Guid(nullptr); }, E_INVALIDARG), Cells{});
    // A text that is not a GUID is accepted and empties the cell, which counts as a change. Only a
    // null text is refused.
    EXPECT_EQ(Step([&] { return line->put_Guid(kv::Bstr(u"not a guid")); }), Cells{124});
    EXPECT_EQ(line->m_Guid, GUID_NULL);
}

TEST_F(JobLineSetters, NullOutPointers)
{
    // The calls are made while the table is built, and the loop only compares the results. The
    // codes differ even between the two getters of one value, such as get_Volume and GetVolume, so
    // neither code can stand for all of them.
    struct Case {
        const char* what;
        HRESULT got;
        HRESULT expected;
    } cases[] = {
        {"get_Name", line->get_Name(nullptr), E_INVALIDARG},
        {"get_Duration", line->get_Duration(nullptr), E_POINTER},
        {"get_Description", line->get_Description(nullptr), E_POINTER},
        {"get_Volume", line->get_Volume(nullptr), E_INVALIDARG},
        {"GetVolume", line->GetVolume(nullptr), E_POINTER},
        {"GetName", line->GetName(nullptr), E_POINTER},
        {"GetGUID", line->GetGUID(nullptr), E_INVALIDARG},
        {"GetPerformedMinutes", line->GetPerformedMinutes(nullptr), E_INVALIDARG},
        {"GetBrigadesQuantity", line->GetBrigadesQuantity(nullptr), E_POINTER},
        {"get_Cells", line->get_Cells(nullptr), E_POINTER},
        {"get_TypeName", line->get_TypeName(nullptr), E_INVALIDARG},
        {"IsOuterJob", line->IsOuterJob(nullptr), E_POINTER},
        {"GetIdleTimesCount", line->GetIdleTimesCount(nullptr), E_POINTER},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST_F(JobLineSetters, HeldObjects)
{
    kv::ComPtr<_IData> held;
    // A new line already holds a distribution object, so there is something to lose in the steps
    // below.
    ASSERT_EQ(line->get_DaysCostDistribution(&held), S_OK);
    ASSERT_TRUE(held);
    EXPECT_EQ(line->put_DaysCostDistribution(nullptr), E_INVALIDARG);
    // An object without the distribution face leaves the cell empty.
    kv::ComPtr<_IData> resourceMap;
    // The resource map supplies an object of the same interface type that is not a distribution.
    line->get_ResourceMap(&resourceMap);
    // The call succeeds and drops the object held before, yet it reports nothing and leaves the
    // line unmodified.
    EXPECT_EQ(Step([&] { return line->put_DaysCostDistribution(resourceMap.Get()); }), Cells{});
    EXPECT_EQ(line->get_DaysCostDistribution(&held), S_OK);
    EXPECT_FALSE(held);
    EXPECT_FALSE(line->IsModified());
}

TEST_F(JobLineSetters, IdlePeriodsAndOuterJob)
{
    // The two dates are 1 and 5 January 2020, told apart below by wDay alone.
    SYSTEMTIME a{2020, 1, 0, 1, 0, 0, 0, 0}, b{2020, 1, 0, 5, 0, 0, 0, 0}, s{}, f{};
    int type = 0, count = 0;
    // The index is checked before the pointers: with an empty list the answer is E_INVALIDARG, and
    // once a period exists the same kind of null gives E_POINTER.
    EXPECT_EQ(line->GetIdleTime(0, nullptr, nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(line->AddIdleTime(a, b, 3), S_OK);
    // The start here is later than the finish, and the period is taken as given.
    EXPECT_EQ(line->AddIdleTime(b, a, 4), S_OK);
    EXPECT_EQ(line->GetIdleTime(0, nullptr, &f, &type), E_POINTER);
    // With two periods the valid indexes are 0 and 1, so 2 is the first one refused.
    EXPECT_EQ(line->SetIdleTime(2, a, b, 0), E_INVALIDARG);
    EXPECT_EQ(line->DelIdleTime(-1), E_INVALIDARG);
    EXPECT_EQ(line->DelIdleTime(0), S_OK);
    EXPECT_EQ(line->GetIdleTimesCount(&count), S_OK);
    EXPECT_EQ(count, 1);
    // Deleting index 0 moved the second period down, so index 0 now starts on day 5 and has type
    // 4.
    EXPECT_EQ(line->GetIdleTime(0, &s, &f, &type), S_OK);
    EXPECT_EQ(s.wDay, 5);
    EXPECT_EQ(type, 4);
    EXPECT_EQ(line->DelAllIdleTimes(), S_OK);
    EXPECT_EQ(line->GetIdleTimesCount(&count), S_OK);
    EXPECT_EQ(count, 0);

    GUID form{1}, job{2}, outForm{}, outJob{};
    EXPECT_EQ(line->SetOuterJob(1), S_OK);
    EXPECT_EQ(line->SetOuterJobInfo(form, job), S_OK);
    EXPECT_EQ(line->GetOuterJobInfo(&outForm, nullptr), E_POINTER);
    EXPECT_EQ(line->GetOuterJobInfo(&outForm, &outJob), S_OK);
    EXPECT_EQ(outJob, job);
    // No call in this test goes through Step, so the record covers all of them: idle periods and
    // outer-job data neither report nor mark the line.
    EXPECT_TRUE(site->changes.empty());
    EXPECT_FALSE(line->IsModified());
}

TEST_F(JobLineSetters, CalendarComesFromTheForm)
{
    kv::ComPtr<IUnknown> calendar;
    EXPECT_EQ(line->GetCalendar(&calendar), S_OK);
    EXPECT_FALSE(calendar) << "the recording owner's form has no calendar";
    line->SetSite(nullptr, 0);
    // Without a site there is no form to ask, which is an error. A form without a calendar is a
    // success with an empty pointer.
    EXPECT_EQ(line->GetCalendar(&calendar), E_UNEXPECTED);
    EXPECT_EQ(line->GetCalendar(nullptr), E_POINTER);
}

TEST_F(JobLineSetters, WithoutASiteOnlyTheFlagIsSet)
{
    line->SetSite(nullptr, 0);
    // The report is lost without a site, but the value is stored and the line is still marked as
    // modified.
    EXPECT_EQ(Step([&] { return line->put_Cost(5); }), Cells{});
    EXPECT_TRUE(line->IsModified());
    EXPECT_EQ(line->m_Cost, 5);
}
