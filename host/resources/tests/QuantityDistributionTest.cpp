// Quantity and cost spread over working time: a job from Thursday 10 to
// Wednesday 16 December 2026 on the default Monday-Friday 08:00-17:00
// calendar (five working days of 540 minutes), with one resource sub-line
// of 30 units (rate 3 x volume 10) at 2.5 each.
#include "Fixtures.h"

#include "common/ByteIO.h"
#include "common/CivilDays.h"

#include <kvcom/errorinfo.h>

#include <functional>

using namespace restest;

namespace {

// Checks how a sub-line's quantity and cost are shared out by working minutes of a calendar. A
// distribution is given a form, which brings the calendar; Rebuild then reads the sub-line and its
// host job into a snapshot. Questions about that line are answered from the snapshot until it is
// rebuilt or replaced by a load, a copy or an undo. The tests change lines or calendar between a
// rebuild and a question to tell the stored answer from a fresh one. The base-plan cost type near
// the end reads its line again with each question instead.
const GUID kJob = kv::MakeGuid("A0000000-0000-0000-0000-000000000001");
const GUID kSub = kv::MakeGuid("B0000000-0000-0000-0000-000000000001");
const GUID kOtherSub = kv::MakeGuid("B0000000-0000-0000-0000-000000000002");

// gtest builds a new fixture object for each test, and SetUp makes the calendar and lines anew, so
// a holiday or volume set in one test does not reach the next.
class QuantityDistribution : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The calendar is left at its defaults, and the expected numbers rest on them: 5 days x
        // 540 minutes are 2700 minutes, so 30 units come to one unit per 90 working minutes.
        ASSERT_EQ(CoCreateInstance(CLSID_CalendarSettings, nullptr, CLSCTX_ALL, IID__IData, calendar.PutVoid()), S_OK);
        form = Make<FakeForm>(calendar.Get());
        job = Make<FakeLine>(kJob);
        job->SetDouble(u"Volume", 10);
        job->SetDate(u"StartDate", Date(2026, 12, 10, 8));
        job->SetDate(u"FinishDate", Date(2026, 12, 16, 17));
        sub = SubLine(kSub, 3, 2.5);
        dist = Create<IQuantityDistribution>(u"QMDataTypes.QuantityDistributionData");
        // The form has to be set before the first Rebuild, which gets its calendar there and
        // answers E_FAIL when the form has none.
        ASSERT_EQ(dist->SetForm(form), S_OK);
    }
    void TearDown() override
    {
        // TearDown runs even when an ASSERT stopped SetUp early, and dist is then still null.
        if (dist)
            dist->SetForm(nullptr);
    }
    // Makes a sub-line of the fixture's job, so job must exist first. No dates are set: until a
    // test adds them, the line spreads over the job's own period. Quantity is rate x the job's
    // volume, and cost is that times price: 3 x 10 = 30 units, 75 in money.
    kv::ComPtr<FakeLine> SubLine(const GUID& id, double rate, double price)
    {
        auto line = Make<FakeLine>(id);
        // The host link is how Rebuild gets from the sub-line to the job's volume and dates; a
        // line without it is refused with E_FAIL.
        line->SetHost(static_cast<ILine*>(job.Get()));
        line->SetDouble(u"Rate", rate);
        line->SetDouble(u"Price", price);
        return line;
    }
    // Asks about sub unless another line is given. The choice matters, since naming a line other
    // than the one in the snapshot makes the distribution take that line's snapshot first.
    double Quantity(SYSTEMTIME from, SYSTEMTIME to, ILine* line = nullptr)
    {
        // Starting at -1 lets a call that reports success without writing a result fail the
        // comparison, even where 0 is expected.
        double q = -1;
        EXPECT_EQ(dist->GetPeriodQuantity(line ? line : static_cast<ILine*>(sub.Get()), from, to, &q), S_OK);
        return q;
    }
    double Cost(SYSTEMTIME from, SYSTEMTIME to)
    {
        double c = -1;
        EXPECT_EQ(dist->GetPeriodCost(sub, from, to, &c), S_OK);
        return c;
    }

    // Members are destroyed in reverse order, so dist goes first and the calendar last, after the
    // form and lines.
    kv::ComPtr<_IData> calendar;
    kv::ComPtr<FakeForm> form;
    kv::ComPtr<FakeLine> job, sub;
    kv::ComPtr<IQuantityDistribution> dist;
};

TEST_F(QuantityDistribution, BetweenTwoMomentsAndInTotal)
{
    ASSERT_EQ(dist->Rebuild(sub), S_OK);
    // Expected values follow from the working minutes inside the period. Thursday morning to 12:30
    // is 270 of 2700 minutes, a tenth: 3 units and 7.5 in cost. Saturday noon to Monday noon holds
    // only Monday 08:00-12:00, 240 of the day's 540 minutes, hence 4/9 of 6. Friday noon to Monday
    // noon adds 300 and 240 minutes, a full day's worth. A backwards period or an unset end is
    // answered with S_OK and 0, not with an error.
    const struct {
        const char* what;
        SYSTEMTIME from, to;
        double quantity, cost;
    } cases[] = {
        {"the whole job", Date(2026, 12, 10, 8), Date(2026, 12, 16, 17), 30, 75},
        {"a wider period", Date(2026, 12, 1), Date(2027, 1, 1), 30, 75},
        {"Thursday", Date(2026, 12, 10), Date(2026, 12, 11), 6, 15},
        {"Thursday morning", Date(2026, 12, 10, 8), Date(2026, 12, 10, 12, 30), 3, 7.5},
        {"the weekend", Date(2026, 12, 12), Date(2026, 12, 14), 0, 0},
        {"Saturday noon to Monday noon", Date(2026, 12, 12, 12), Date(2026, 12, 14, 12), 4.0 / 9 * 6, 4.0 / 9 * 15},
        {"Friday noon to Monday noon", Date(2026, 12, 11, 12), Date(2026, 12, 14, 12), 6, 15},
        {"Monday's evening", Date(2026, 12, 14, 17), Date(2026, 12, 14, 23, 59), 0, 0},
        {"before the job", Date(2026, 12, 1), Date(2026, 12, 10, 8), 0, 0},
        {"after the job", Date(2026, 12, 16, 17), Date(2026, 12, 31), 0, 0},
        {"backwards", Date(2026, 12, 16), Date(2026, 12, 10), 0, 0},
        {"to an unset date", Date(2026, 12, 10), SYSTEMTIME{}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Shares such as 4/9 of a day have no exact binary form, so periods are compared with a
        // tolerance, while the totals below must match exactly.
        EXPECT_NEAR(Quantity(c.from, c.to), c.quantity, 1e-9);
        EXPECT_NEAR(Cost(c.from, c.to), c.cost, 1e-9);
    }
    double total = 0;
    EXPECT_EQ(dist->GetTotalQuantity(sub, &total), S_OK);
    EXPECT_EQ(total, 30);
    EXPECT_EQ(dist->GetTotalCost(sub, &total), S_OK);
    EXPECT_EQ(total, 75);
    EXPECT_EQ(dist->GetQuantity(sub, Date(2026, 12, 15), Date(2026, 12, 16), &total), S_OK);
    EXPECT_NEAR(total, 6, 1e-9);
}

TEST_F(QuantityDistribution, NoQuantityOnDaysTheCalendarTakesOut)
{
    kv::ComPtr<ICalendarSettings> cal = As<ICalendarSettings>(calendar);
    // 15 December is the Tuesday of the job. Without it 4 x 540 = 2160 minutes remain, and the 30
    // units are spread again over those, 7.5 a day, so nothing is lost from the total.
    ASSERT_EQ(cal->SetDay(GUID_NULL, 15, 12, 2026, CAL_DAY_HOLIDAY, 0), S_OK);
    ASSERT_EQ(dist->Rebuild(sub), S_OK);
    EXPECT_EQ(Quantity(Date(2026, 12, 15), Date(2026, 12, 16)), 0);
    EXPECT_NEAR(Quantity(Date(2026, 12, 14), Date(2026, 12, 15)), 7.5, 1e-9) << "four working days share 30";
    EXPECT_NEAR(Quantity(Date(2026, 12, 1), Date(2026, 12, 31)), 30, 1e-9);
}

TEST_F(QuantityDistribution, TheSubLinesOwnPeriodNarrowsTheSpread)
{
    // The line's own Monday and Tuesday replace the job's five days: 30 units over 1080 minutes,
    // 15 a day. 08:00 to 09:48 is 108 minutes, a tenth of the time and so 3 units.
    sub->SetDate(u"StartDate", Date(2026, 12, 14, 8));
    sub->SetDate(u"FinishDate", Date(2026, 12, 15, 17));
    ASSERT_EQ(dist->Rebuild(sub), S_OK);
    EXPECT_EQ(Quantity(Date(2026, 12, 10), Date(2026, 12, 12)), 0);
    EXPECT_NEAR(Quantity(Date(2026, 12, 14), Date(2026, 12, 15)), 15, 1e-9);
    EXPECT_NEAR(Quantity(Date(2026, 12, 15, 8), Date(2026, 12, 15, 9, 48)), 3, 1e-9);
}

TEST_F(QuantityDistribution, AStartedPeriodWithoutLengthHoldsEverythingAtItsStart)
{
    // Start and finish are the same moment, so there are no minutes to divide by. The whole
    // quantity sits at 10:00, and a period beginning at 10:01 gets none of it.
    sub->SetDate(u"StartDate", Date(2026, 12, 11, 10));
    sub->SetDate(u"FinishDate", Date(2026, 12, 11, 10));
    ASSERT_EQ(dist->Rebuild(sub), S_OK);
    EXPECT_EQ(Quantity(Date(2026, 12, 11), Date(2026, 12, 12)), 30);
    EXPECT_EQ(Quantity(Date(2026, 12, 11, 10, 1), Date(2026, 12, 12)), 0);
}

TEST_F(QuantityDistribution, RebuildReadsTheLinesAgain)
{
    ASSERT_EQ(dist->Rebuild(sub), S_OK);
    // Changing the job alone does not reach the snapshot: the total stays 30 until Recalc reads
    // the lines again and gives 3 x 20 = 60.
    job->SetDouble(u"Volume", 20);
    double total = 0;
    EXPECT_EQ(dist->GetTotalQuantity(sub, &total), S_OK);
    EXPECT_EQ(total, 30) << "the snapshot answers until the next rebuild";
    ASSERT_EQ(dist->Recalc(sub), S_OK);
    EXPECT_EQ(dist->GetTotalQuantity(sub, &total), S_OK);
    EXPECT_EQ(total, 60);

    // A question about another sub-line takes that line's snapshot.
    auto other = SubLine(kOtherSub, 1, 4);
    // No Rebuild is called for this line; the question itself causes the read. The job's volume is
    // 20 by now, so 1 x 20 units at 4 make 80.
    EXPECT_EQ(dist->GetTotalCost(other, &total), S_OK);
    EXPECT_EQ(total, 80);
}

// A rebuild that keeps the working spans (same calendar, job and dates)
// still takes the new quantity and price over them, and one that changes
// nothing leaves the state as it was.
TEST_F(QuantityDistribution, KeptSpansCarryTheNewQuantity)
{
    const auto tuesday = [&] { return Quantity(Date(2026, 12, 15), Date(2026, 12, 16)); };
    ASSERT_EQ(dist->Rebuild(sub), S_OK);
    // The saved bytes stand for the entire state, so comparing them also catches changes that the
    // sums would not show.
    const std::vector<uint8_t> first = Saved(dist);
    ASSERT_EQ(dist->Rebuild(sub), S_OK);
    EXPECT_EQ(Saved(dist), first);
    EXPECT_NEAR(tuesday(), 6, 1e-9);
    job->SetDouble(u"Volume", 20);
    ASSERT_EQ(dist->Rebuild(sub), S_OK);
    // 60 units over the same five days are 12 for Tuesday, and 60 x 2.5 is the cost of 150 checked
    // below.
    EXPECT_NEAR(tuesday(), 12, 1e-9);
    double cost = 0;
    EXPECT_EQ(dist->GetTotalCost(sub, &cost), S_OK);
    EXPECT_EQ(cost, 150);
    job->SetDouble(u"Volume", 10);
    ASSERT_EQ(dist->Rebuild(sub), S_OK);
    // With the volume back at 10, the state must return to the very same bytes, with no trace left
    // of the rebuild in between.
    EXPECT_EQ(Saved(dist), first);
}

TEST_F(QuantityDistribution, WithoutACalendarTheSnapshotStays)
{
    ASSERT_EQ(dist->Rebuild(sub), S_OK);
    // A form is present but brings no calendar. The failed rebuild must leave the old snapshot
    // whole: the volume is already 20, yet the total is still 30.
    auto bare = Make<FakeForm>(nullptr);
    dist->SetForm(bare);
    job->SetDouble(u"Volume", 20);
    EXPECT_EQ(dist->Rebuild(sub), E_FAIL);
    EXPECT_EQ(kv::TakeErrorDescription(), u"У работы нет календаря.");
    double total = 0;
    EXPECT_EQ(dist->GetTotalQuantity(sub, &total), S_OK);
    EXPECT_EQ(total, 30);
    dist->SetForm(nullptr);

    // This line has no host, and no form is set either; the error reported is the missing job.
    auto orphan = Make<FakeLine>(kOtherSub);
    EXPECT_EQ(dist->Rebuild(orphan), E_FAIL) << "a sub-line outside a job";
    EXPECT_EQ(kv::TakeErrorDescription(), u"Строка ресурса не принадлежит работе.");
    EXPECT_EQ(dist->Rebuild(nullptr), E_INVALIDARG);
    // Month 13 is what gets refused here. A merely backwards period, or an end left all zero,
    // would be answered with S_OK and 0.
    EXPECT_EQ(dist->GetPeriodQuantity(sub, Date(2026, 13, 1), Date(2026, 12, 1), &total), E_INVALIDARG);
    EXPECT_EQ(dist->GetTotalQuantity(sub, nullptr), E_INVALIDARG);
}

TEST_F(QuantityDistribution, ASavedDistributionAnswersWithoutItsLines)
{
    ASSERT_EQ(dist->Rebuild(sub), S_OK);
    auto copy = Create<IQuantityDistribution>(u"QMDataTypes.QuantityDistributionData");
    // The copy gets neither a form nor a line, so what it answers can come only from the loaded
    // bytes.
    ASSERT_EQ(As<IData>(copy)->Load(StreamOf(Saved(dist))), S_OK);
    double q = 0, c = 0;
    // A null line means the snapshot already held. Friday 12:00-17:00 and Monday 08:00-12:00 are
    // 300 + 240 minutes, one day's share of 6. An object that holds no snapshot answers null with
    // E_INVALIDARG, as fresh does below.
    EXPECT_EQ(copy->GetPeriodQuantity(nullptr, Date(2026, 12, 11, 12), Date(2026, 12, 14, 12), &q), S_OK);
    EXPECT_NEAR(q, 6, 1e-9);
    EXPECT_EQ(copy->GetTotalCost(nullptr, &c), S_OK);
    EXPECT_EQ(c, 75);
    VARIANT_BOOL same = VARIANT_FALSE;
    EXPECT_EQ(As<_IData>(copy)->IsEqual(As<_IData>(dist), &same), S_OK);
    EXPECT_EQ(same, VARIANT_TRUE);

    auto fresh = Create<IQuantityDistribution>(u"QMDataTypes.QuantityDistributionData");
    EXPECT_EQ(fresh->GetTotalQuantity(nullptr, &q), E_INVALIDARG) << "nothing to answer from";
}

// Spans of a stream read back and saved as they were, close together or
// thousands of years apart.
TEST_F(QuantityDistribution, StoredSpansNearAndFarReadBackAsWritten)
{
    // Spans are stored as whole minutes, counted from the day that DaysFromCivil numbers zero.
    const auto minute = [](int y, int m, int d, int h) {
        return common::DaysFromCivil(y, m, d) * 1440 + h * 60;
    };
    // The stored quantity is 10 in each case. Two spans of equal length hold 5 each, however many
    // years lie between them; the single long span is asked for in full and gives 10.
    const struct {
        const char* name;
        std::vector<std::pair<int64_t, int64_t>> spans;
        SYSTEMTIME from, to;
        double quantity;
    } cases[] = {
        {"a week", {{minute(2026, 12, 10, 8), minute(2026, 12, 10, 17)}, {minute(2026, 12, 11, 8), minute(2026, 12, 11, 17)}},
         Date(2026, 12, 10), Date(2026, 12, 11), 5},
        {"years apart", {{minute(100, 1, 1, 8), minute(100, 1, 1, 9)}, {minute(9000, 1, 1, 8), minute(9000, 1, 1, 9)}},
         Date(9000, 1, 1), Date(9000, 1, 2), 5},
        {"far apart in one span", {{minute(100, 1, 1, 8), minute(9000, 1, 1, 8)}}, Date(100, 1, 1), Date(9000, 1, 1, 8), 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Writes the payload by hand in the order the type saves it. The begin of the first span
        // and the end of the last come before the count and the pairs, and they have to agree with
        // those pairs.
        common::ByteWriter payload;
        payload.Guid(kSub);
        payload.U8(1);
        payload.F64(10);
        payload.F64(2);
        payload.I64(c.spans.front().first);
        payload.I64(c.spans.back().second);
        payload.U32(uint32_t(c.spans.size()));
        for (const auto& [begin, end] : c.spans) {
            payload.I64(begin);
            payload.I64(end);
        }
        const std::vector<uint8_t> body = payload.TakeBytes();
        const std::vector<uint8_t> bytes = Enveloped(body);

        auto read = Create<IQuantityDistribution>(u"QMDataTypes.QuantityDistributionData");
        ASSERT_EQ(As<IData>(read)->Load(StreamOf(bytes)), S_OK);
        // Saving right after loading must repeat the input byte for byte.
        EXPECT_EQ(Saved(read), bytes);
        double q = -1;
        EXPECT_EQ(read->GetPeriodQuantity(nullptr, c.from, c.to, &q), S_OK);
        EXPECT_EQ(q, c.quantity);
    }
}

TEST_F(QuantityDistribution, UndoGivesBackTheFormerSnapshot)
{
    ASSERT_EQ(dist->Rebuild(sub), S_OK);
    auto undo = As<IPersistUndo>(dist);
    auto store = Make<UndoStore>();
    ASSERT_EQ(undo->SaveUndo(store, UNDO_BEGIN_OBJECT), S_OK);
    // The rebuild with volume 1 leaves 3 units. After LoadUndo the total is 30 although the job
    // still says 1, so the restored snapshot answers without reading the lines.
    job->SetDouble(u"Volume", 1);
    ASSERT_EQ(dist->Rebuild(sub), S_OK);
    ASSERT_EQ(undo->LoadUndo(store, 0), S_OK);
    double total = 0;
    EXPECT_EQ(dist->GetTotalQuantity(sub, &total), S_OK);
    EXPECT_EQ(total, 30);
}

// The spans a rebuild keeps when the calendar, the job and its dates are
// unchanged are the calendar's answer: a calendar changed in between, or a
// state set from a stream or another object, is worked out anew.
TEST_F(QuantityDistribution, ARebuildSeesTheCalendarAsItIsNow)
{
    kv::ComPtr<ICalendarSettings> cal = As<ICalendarSettings>(calendar);
    const auto tuesday = [&] { return Quantity(Date(2026, 12, 15), Date(2026, 12, 16)); };
    ASSERT_EQ(dist->Rebuild(sub), S_OK);
    EXPECT_NEAR(tuesday(), 6, 1e-9);
    ASSERT_EQ(cal->SetDay(GUID_NULL, 15, 12, 2026, CAL_DAY_HOLIDAY, 0), S_OK);
    ASSERT_EQ(dist->Rebuild(sub), S_OK);
    EXPECT_EQ(tuesday(), 0);
    // Both the bytes and the copy are taken while Tuesday is a holiday; they bring that state back
    // later, when the calendar no longer has it.
    const std::vector<uint8_t> withHoliday = Saved(dist);
    auto holiday = Create<_IData>(u"QMDataTypes.QuantityDistributionData");
    ASSERT_EQ(As<_IData>(dist)->CopyTo(holiday), S_OK);
    // A day kind of -1 takes the holiday off again, and Tuesday returns to its 6 units.
    ASSERT_EQ(cal->SetDay(GUID_NULL, 15, 12, 2026, -1, 0), S_OK);
    ASSERT_EQ(dist->Rebuild(sub), S_OK);
    EXPECT_NEAR(tuesday(), 6, 1e-9);

    // An ASSERT inside a lambda leaves just that lambda, so after a failed replacement the loop
    // still goes on to the checks below.
    const std::function<void()> replacements[] = {
        [&] { ASSERT_EQ(As<IData>(dist)->Load(StreamOf(withHoliday)), S_OK); },
        [&] { ASSERT_EQ(holiday->CopyTo(As<_IData>(dist)), S_OK); },
    };
    for (const auto& replace : replacements) {
        replace();
        EXPECT_EQ(tuesday(), 0) << "the state set from outside answers";
        // Form, job and dates are the same as at the last rebuild; only the state was replaced.
        // Spans kept from before must not be taken for current here, or Tuesday would stay at 0.
        ASSERT_EQ(dist->Rebuild(sub), S_OK);
        EXPECT_NEAR(tuesday(), 6, 1e-9) << "and the rebuild asks the calendar";
    }
}

// The resource lines of one job take the spans worked out for the line
// before them while the calendar stays as it was; a calendar changed in
// between is asked again.
TEST_F(QuantityDistribution, TheNextLineOfTheJobSeesTheCalendarAsItIsNow)
{
    kv::ComPtr<ICalendarSettings> cal = As<ICalendarSettings>(calendar);
    auto other = SubLine(kOtherSub, 3, 2.5);
    auto next = Create<IQuantityDistribution>(u"QMDataTypes.QuantityDistributionData");
    ASSERT_EQ(next->SetForm(form), S_OK);
    const auto tuesday = [&](IQuantityDistribution* d, ILine* line) {
        double q = -1;
        EXPECT_EQ(d->GetPeriodQuantity(line, Date(2026, 12, 15), Date(2026, 12, 16), &q), S_OK);
        return q;
    };
    ASSERT_EQ(dist->Rebuild(sub), S_OK);
    ASSERT_EQ(next->Rebuild(other), S_OK);
    EXPECT_NEAR(tuesday(next, other), 6, 1e-9);
    ASSERT_EQ(cal->SetDay(GUID_NULL, 15, 12, 2026, CAL_DAY_HOLIDAY, 0), S_OK);
    // The line that took over the other's spans is rebuilt first after the change, then the line
    // that worked them out. When the holiday is lifted the order is reversed, so both directions
    // are covered.
    ASSERT_EQ(next->Rebuild(other), S_OK);
    EXPECT_EQ(tuesday(next, other), 0);
    ASSERT_EQ(dist->Rebuild(sub), S_OK);
    EXPECT_EQ(tuesday(dist, sub), 0);
    ASSERT_EQ(cal->SetDay(GUID_NULL, 15, 12, 2026, -1, 0), S_OK);
    ASSERT_EQ(dist->Rebuild(sub), S_OK);
    ASSERT_EQ(next->Rebuild(other), S_OK);
    EXPECT_NEAR(tuesday(next, other), 6, 1e-9);
    // TearDown takes the form off dist alone; a further distribution given a form has to drop it
    // in the test itself.
    next->SetForm(nullptr);
}

// Lines that read their cells by ID (ICellValues): the IDs found on one line
// serve the next line of the type; a cell the next line lacks, or a read it
// leaves to the data object, is read by name.
TEST_F(QuantityDistribution, CellsReadByIDAnswerAsByName)
{
    job->OfferValues(true);
    sub->OfferValues(true);
    ASSERT_EQ(dist->Rebuild(sub), S_OK);
    double total = 0;
    EXPECT_EQ(dist->GetTotalCost(sub, &total), S_OK);
    EXPECT_EQ(total, 75);
    // Shows that cells really were read by ID; the totals alone would be the same if they had been
    // read by name.
    EXPECT_GT(sub->valueReads, 0);

    // Each cell takes another way: Price is missing and counts as 0, Rate is left to the data
    // object and read by name, and the unset start falls back to the job's. That gives 2 x 10 = 20
    // units over Thursday and Friday, 10 a day.
    auto other = SubLine(kOtherSub, 2, 4);
    other->OfferValues(true);
    other->Drop(u"Price");
    other->SetDate(u"StartDate", SYSTEMTIME{});
    other->SetDate(u"FinishDate", Date(2026, 12, 11, 17));
    other->LeaveToData(u"Rate");
    ASSERT_EQ(dist->Rebuild(other), S_OK);
    EXPECT_EQ(dist->GetTotalQuantity(other, &total), S_OK);
    EXPECT_EQ(total, 20) << "the rate read by name";
    EXPECT_EQ(dist->GetTotalCost(other, &total), S_OK);
    EXPECT_EQ(total, 0) << "no price";
    EXPECT_EQ(Quantity(Date(2026, 12, 10), Date(2026, 12, 11), other), 10) << "the job's start, the line's finish";

    job->SetDouble(u"Volume", 5);
    ASSERT_EQ(dist->Rebuild(sub), S_OK);
    EXPECT_EQ(dist->GetTotalQuantity(sub, &total), S_OK);
    EXPECT_EQ(total, 15);
}

// Lines of one type numbered otherwise in another plan: each distribution
// reads its own lines' cells, whatever the other found first.
TEST_F(QuantityDistribution, CellsReadByIDFollowEachPlansNumbering)
{
    job->OfferValues(true);
    sub->OfferValues(true);
    // Cost is one more numeric cell on the line, and its 99 must not enter the total, which stays
    // rate x volume x price.
    sub->SetDouble(u"Cost", 99);
    ASSERT_EQ(dist->Rebuild(sub), S_OK);

    auto otherJob = Make<FakeLine>(kv::MakeGuid("A0000000-0000-0000-0000-000000000002"));
    otherJob->NumberBackwards();
    otherJob->OfferValues(true);
    otherJob->SetDouble(u"Volume", 4);
    otherJob->SetDate(u"StartDate", Date(2026, 12, 10, 8));
    otherJob->SetDate(u"FinishDate", Date(2026, 12, 16, 17));
    auto otherSub = Make<FakeLine>(kOtherSub);
    otherSub->NumberBackwards();
    otherSub->OfferValues(true);
    otherSub->SetHost(static_cast<ILine*>(otherJob.Get()));
    otherSub->SetDouble(u"Rate", 2);
    otherSub->SetDouble(u"Price", 5);
    otherSub->SetDouble(u"Cost", 99);
    auto other = Create<IQuantityDistribution>(u"QMDataTypes.QuantityDistributionData");
    ASSERT_EQ(other->SetForm(form), S_OK);

    // The two distributions take turns, and the second round makes each read again after the other
    // has just looked up its own numbering.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        double total = 0;
        ASSERT_EQ(other->Rebuild(otherSub), S_OK);
        EXPECT_EQ(other->GetTotalCost(otherSub, &total), S_OK);
        EXPECT_EQ(total, 40) << "rate 2 x volume 4 at 5";
        ASSERT_EQ(dist->Rebuild(sub), S_OK);
        EXPECT_EQ(dist->GetTotalCost(sub, &total), S_OK);
        EXPECT_EQ(total, 75);
    }
    EXPECT_GT(otherSub->valueReads, 0);
    other->SetForm(nullptr);
}

// The base-plan line's cost over its working time, in its job's calendar.
TEST_F(QuantityDistribution, BasePlanCostSpreadsTheSameWay)
{
    auto base = Make<FakeLine>(kv::MakeGuid("C0000000-0000-0000-0000-000000000001"));
    base->SetDouble(u"Cost", 900);
    base->SetDate(u"StartDate", Date(2026, 12, 10, 8));
    base->SetDate(u"FinishDate", Date(2026, 12, 16, 17));
    // The base line has no host; it names its job by this ID.
    base->SetGuid(u"JobID", kJob);
    auto sum = Create<ISumPriceDistribution>(u"QMDataTypes.SumPriceDistributionData");

    double v = -1;
    EXPECT_EQ(sum->SumAll(form, base, &v), S_OK);
    EXPECT_EQ(v, 900);
    EXPECT_EQ(sum->SumBetween(form, base, Date(2026, 12, 11), Date(2026, 12, 14), &v), S_OK);
    // Friday up to Monday midnight holds one working day, a fifth of 900.
    EXPECT_NEAR(v, 180, 1e-9);
    EXPECT_EQ(sum->SumBetween(form, base, Date(2026, 12, 12), Date(2026, 12, 14), &v), S_OK);
    EXPECT_EQ(v, 0);
    // The form passed to SumAll and SumBetween served those calls only: GetCost takes no form and
    // fails until SetForm has bound one.
    EXPECT_EQ(sum->GetCost(base, Date(2026, 12, 10), Date(2026, 12, 17), &v), E_FAIL) << "no form bound";
    EXPECT_EQ(kv::TakeErrorDescription(), u"У формы нет календаря.");
    ASSERT_EQ(sum->SetForm(form), S_OK);
    EXPECT_EQ(sum->GetCost(base, Date(2026, 12, 10, 8), Date(2026, 12, 10, 12, 30), &v), S_OK);
    // 270 of 2700 minutes are a tenth of 900.
    EXPECT_NEAR(v, 90, 1e-9);

    base->SetDouble(u"Cost", 450);
    EXPECT_EQ(sum->SumAll(nullptr, base, &v), S_OK);
    EXPECT_EQ(v, 450) << "every question reads the line again";
    auto copy = Create<ISumPriceDistribution>(u"QMDataTypes.SumPriceDistributionData");
    ASSERT_EQ(As<IData>(copy)->Load(StreamOf(Saved(sum))), S_OK);
    EXPECT_EQ(copy->SumBetween(nullptr, nullptr, Date(2026, 12, 11), Date(2026, 12, 14), &v), S_OK);
    // The state saved last holds the cost of 450, so Friday's fifth is 90, answered with neither
    // form nor line.
    EXPECT_NEAR(v, 90, 1e-9);
    sum->SetForm(nullptr);
}

}  // namespace
