// The calendar data object as its callers see it: created by ProgID from the
// registry, placing jobs through PLACE_JOB_STRUCT and on moments, persisting and
// undoing.
#include "common/WorkingTime.h"
#include "common/testing/RecordingUndo.h"
#include "idl/Calendar.h"
#include "idl/Data.h"
#include "idl/Undo.h"

#include <kvcom/module.h>
#include <kvcom/ptr.h>
#include <kvstorage/storage.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <span>
#include <utility>
#include <vector>

namespace {

// Exercises one calendar object through its COM interfaces, with Date and SameMoment building and
// comparing the times. The fixture makes a fresh object for each test, so edits never pass from
// one test to another, while inside a test they add up and the order of steps matters. Several
// tests reach one answer by two routes and demand equality: the placement record against moments,
// single days against a whole run, a saved stream against its reloaded copy. The rest watch what a
// change causes: a notice to the site, a changed day found by CheckJob, or a new undo record.
SYSTEMTIME Date(int y, int m, int d, int h = 0, int min = 0)
{
    SYSTEMTIME t{};
    t.wYear = WORD(y);
    t.wMonth = WORD(m);
    t.wDay = WORD(d);
    t.wHour = WORD(h);
    t.wMinute = WORD(min);
    return t;
}

bool SameMoment(const SYSTEMTIME& a, const SYSTEMTIME& b)
{
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay && a.wHour == b.wHour &&
           a.wMinute == b.wMinute;
}

class Calendar : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so the tests may use `cal` without
    // checking it for null.
    void SetUp() override
    {
        ASSERT_EQ(kv::CreateByProgId(u"QMDataTypes.CalendarData", ICalendarSettings::iid, cal.PutVoid()), S_OK);
    }
    kv::ComPtr<ICalendarSettings> cal;
};

// The days' shift is 8:00 to 17:00, so two days from Friday 8:00 fill Friday, pass over the
// weekend and finish on Monday at 17:00. Placing backward from that finish has to return to Friday
// 8:00.
TEST_F(Calendar, PlacesThroughTheRecord)
{
    PLACE_JOB_STRUCT p{};
    p.projectStart = Date(2026, 12, 1);
    p.duration.wDay = 2;
    p.from = Date(2026, 12, 11, 8);  // a Friday
    ASSERT_EQ(cal->PlaceForward(&p), S_OK);
    EXPECT_TRUE(SameMoment(p.finish, Date(2026, 12, 14, 17)));

    // The record is used again: the duration and project start stay from the call before, and only
    // `from` is replaced.
    p.from = Date(2026, 12, 14, 17);
    ASSERT_EQ(cal->PlaceBackward(&p), S_OK);
    EXPECT_TRUE(SameMoment(p.start, Date(2026, 12, 11, 8)));
    // The placement would still begin on the 11th at 8:00, four hours before this project start.
    // The result is 1, which is S_FALSE: a success code, so SUCCEEDED alone would not tell it from
    // S_OK.
    p.projectStart = Date(2026, 12, 11, 12);
    EXPECT_EQ(cal->PlaceBackward(&p), 1) << "a begin before the project start";

    int week[7] = {2, 2, 2, 2, 2, 2, 2};
    ASSERT_EQ(cal->SetWeek(GUID_NULL, week), S_OK);
    EXPECT_EQ(cal->PlaceForward(&p), E_FAIL) << "no working time at all";
}

TEST_F(Calendar, PlacesOnMomentsAsThroughTheRecord)
{
    kv::ComPtr<ICalendarPlacement> at;
    ASSERT_EQ(cal->QueryInterface(ICalendarPlacement::iid, at.PutVoid()), S_OK);
    // Day number times 1440 plus the minute of the day: 8:00 adds 480 and 17:00 adds 1020. Seconds
    // are left out, as in SameMoment.
    const auto moment = [](const SYSTEMTIME& t) {
        return common::DaysFromCivil(t.wYear, t.wMonth, t.wDay) * 1440 + t.wHour * 60 + t.wMinute;
    };
    struct Case {
        bool forward;
        int days;
        SYSTEMTIME from, projectStart;
    };
    // No expected times stand here, because the record's answer is the measure for the moments.
    // The second case starts on a Saturday at 3:00, outside working time, and is long enough to
    // cross further weekends; the last has no duration at all.
    const Case cases[] = {
        {true, 2, Date(2026, 12, 11, 8), Date(2026, 12, 1)},
        {true, 15, Date(2026, 12, 12, 3), Date(2026, 12, 1)},
        {false, 2, Date(2026, 12, 14, 17), Date(2026, 12, 1)},
        {false, 2, Date(2026, 12, 14, 17), Date(2026, 12, 11, 12)},  // before the project start: S_FALSE
        {false, 0, Date(2026, 12, 14, 17), Date(2026, 12, 1)},
    };
    // The standard week has to come first: the second pass overwrites the week and nothing puts it
    // back.
    for (int weekOff = 0; weekOff < 2; ++weekOff) {
        if (weekOff) {
            int week[7] = {2, 2, 2, 2, 2, 2, 2};
            ASSERT_EQ(cal->SetWeek(GUID_NULL, week), S_OK);  // no working time at all: E_FAIL
        }
        for (const Case& c : cases) {
            PLACE_JOB_STRUCT p{};
            p.projectStart = c.projectStart;
            p.duration.wDay = WORD(c.days);
            p.from = c.from;
            const HRESULT record = c.forward ? cal->PlaceForward(&p) : cal->PlaceBackward(&p);
            // No moment of these dates is negative, so an output left unwritten by a successful
            // call shows up in the comparison below.
            int64_t start = -1, finish = -1;
            const HRESULT moments =
                c.forward ? at->PlaceForwardAt(GUID_NULL, p.duration, moment(c.from), &start, &finish)
                          : at->PlaceBackwardAt(GUID_NULL, p.duration, moment(c.from), moment(c.projectStart), &start,
                                                &finish);
            EXPECT_EQ(moments, record) << c.days << " days, week off " << weekOff;
            // S_FALSE counts as success here, so the times are compared as well for the case that
            // begins before the project start. Only the failing pass without working time skips
            // them.
            if (SUCCEEDED(record)) {
                EXPECT_EQ(start, moment(p.start));
                EXPECT_EQ(finish, moment(p.finish));
            }
        }
    }
}

TEST_F(Calendar, AnswersEveryDayAndRegisteredLines)
{
    // Seeded with a value the test does not expect back, so that an output the call leaves alone
    // can be noticed.
    int type = -7, set = -7, mark = -7;
    EXPECT_EQ(cal->GetDay(GUID_NULL, 31, 2, 2026, &type, &set, &mark), S_FALSE);
    EXPECT_EQ(type, CAL_DAY_OFF) << "an impossible date still fills the outputs";
    EXPECT_EQ(cal->GetDay(GUID_NULL, 12, 12, 2026, &type, &set, nullptr), S_OK);
    EXPECT_EQ(type, CAL_DAY_OFF);

    const GUID job = kv::MakeGuid("0A0B0C0D-1111-2222-3333-444455556666");
    int shiftSet = -1;
    // Unlike GetDay, which answers for every line, this call refuses a line that is not
    // registered. Registration alone is enough to make it succeed below, with the set the line
    // takes from the project.
    EXPECT_EQ(cal->GetJobShiftSet(job, &shiftSet), E_INVALIDARG) << "no calendar of its own yet";
    EXPECT_EQ(cal->AddJob(job), S_OK);
    // Registering twice is harmless and reported as S_FALSE, not as an error.
    EXPECT_EQ(cal->AddJob(job), S_FALSE);
    EXPECT_EQ(cal->GetJobShiftSet(job, &shiftSet), S_OK);
    auto lines = cal.As<ICalendarLines>();
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->HasLineCalendars(), S_FALSE) << "registered, nothing of its own";
    SHIFT* shifts = nullptr;
    int count = 0;
    ASSERT_EQ(cal->GetShifts(shiftSet, &shifts, &count), S_OK);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(shifts[0].startHour, 8);
    EXPECT_EQ(shifts[0].finishHour, 17);
    // The array comes from the COM task allocator and belongs to the caller, who has to free it
    // after each successful GetShifts.
    CoTaskMemFree(shifts);
    // Monday comes first, so the last two entries are Saturday and Sunday. A week set on the line
    // is something of its own, which turns HasLineCalendars to S_OK.
    int week[7] = {0, 0, 0, 0, 0, 2, 3};
    ASSERT_EQ(cal->SetWeek(job, week), S_OK);
    EXPECT_EQ(lines->HasLineCalendars(), S_OK);
    // Removing the line drops its calendar with it: no line holds one any more, and its shift set
    // is refused as before registration.
    EXPECT_EQ(cal->RemoveJob(job), S_OK);
    EXPECT_EQ(lines->HasLineCalendars(), S_FALSE);
    EXPECT_EQ(cal->GetJobShiftSet(job, &shiftSet), E_INVALIDARG);
}

// The spans of a run of days are, day by day, the day's shifts as GetDay
// and GetShifts give them: a plain week, holidays and special days, a line's
// own days, night shifts, and days outside the years a date can have.
TEST_F(Calendar, DaySpansAreTheDaysShifts)
{
    using Spans = std::vector<std::pair<int64_t, int64_t>>;
    // The reference answer, put together one date at a time from the public calls, to be held
    // against the single call of inOneCall.
    const auto byDays = [&](const GUID& id, int64_t first, int64_t last) {
        Spans out;
        std::vector<common::WorkSpan> day;
        for (int64_t d = first; d <= last; ++d) {
            int y, m, dd, type = 0, set = 0, mark = 0;
            common::CivilFromDays(d, y, m, dd);
            // A date that GetDay does not accept adds nothing, which is how days before year 1 and
            // after year 9999 drop out of the reference.
            if (cal->GetDay(id, dd, m, y, &type, &set, &mark) != S_OK || common::IsNonWorkingDay(type))
                continue;
            SHIFT* shifts = nullptr;
            int count = 0;
            if (FAILED(cal->GetShifts(set, &shifts, &count)))
                continue;
            // Everything in `day` is appended below, so the call has to leave only this date's
            // spans there. The shifts can be freed at once, since the spans hold computed moments.
            common::PlaceDayShifts(std::span<const SHIFT>(shifts, size_t(count)), d, day);
            CoTaskMemFree(shifts);
            for (const auto& s : day)
                out.emplace_back(s.begin, s.end);
        }
        return out;
    };
    kv::ComPtr<ICalendarSpans> spans;
    ASSERT_EQ(cal->QueryInterface(ICalendarSpans::iid, spans.PutVoid()), S_OK);
    // The callback captures nothing, so that it converts to a plain function pointer; the vector
    // reaches it through the context argument. Spans are kept in the order they arrive, so the
    // comparison covers order as well as values.
    const auto inOneCall = [&](const GUID& id, int64_t first, int64_t last) {
        Spans out;
        EXPECT_EQ(spans->EachDaySpan(
                      id, first, last,
                      [](void* c, int64_t b, int64_t e) noexcept { static_cast<Spans*>(c)->emplace_back(b, e); },
                      &out),
                  S_OK);
        return out;
    };
    const GUID job = kv::MakeGuid("0A0B0C0D-1111-2222-3333-444455556666");
    const GUID unregistered = kv::MakeGuid("0A0B0C0D-1111-2222-3333-777777777777");
    const int64_t dec1 = common::DaysFromCivil(2026, 12, 1), last = common::DaysFromCivil(9999, 12, 31);
    // Runs again after each group of edits, on top of all the earlier ones. Before AddJob, `job`
    // is simply a second unregistered line.
    const auto check = [&](const char* what) {
        SCOPED_TRACE(what);
        for (const GUID& id : {GUID_NULL, job, unregistered}) {
            // 41 days, from 1 December to 10 January, so that every special day and both holidays
            // set below fall inside.
            EXPECT_EQ(inOneCall(id, dec1, dec1 + 40), byDays(id, dec1, dec1 + 40));
            // Day 0 is 1 January of year 1: three days of this range lie before the calendar
            // begins and ten within it.
            EXPECT_EQ(inOneCall(id, -3, 9), byDays(id, -3, 9)) << "before year 1";
            EXPECT_EQ(inOneCall(id, last - 9, last + 3), byDays(id, last - 9, last + 3)) << "after year 9999";
            // A range whose last day precedes its first is no error: the call gives S_OK and no
            // spans.
            EXPECT_TRUE(inOneCall(id, dec1 + 5, dec1 + 4).empty());
        }
    };
    check("the standard week");
    ASSERT_EQ(cal->AddJob(job), S_OK);
    int night = -1, split = -1;
    // Overnight: counted from the day's first moment, the span runs from minute 1320 to 1800, and
    // it belongs to the day on which it starts.
    const SHIFT nightShifts[] = {{1, 22, 0, 6, 0}};
    // The second shift passes midnight, so the third lies on the next day too. The spans are 480
    // to 720, 1200 to 1560 and 1620 to 1740.
    const SHIFT splitShifts[] = {{1, 8, 0, 12, 0}, {2, 20, 0, 2, 0}, {3, 3, 0, 5, 0}};
    ASSERT_EQ(cal->AddShiftSet(nightShifts, 1, &night), S_OK);
    ASSERT_EQ(cal->AddShiftSet(splitShifts, 3, &split), S_OK);
    ASSERT_EQ(cal->SetJobShiftSet(job, night), S_OK);
    const int week[7] = {0, 0, 2, 0, 1, 0, 2};
    ASSERT_EQ(cal->SetWeek(job, week), S_OK);
    check("a line's own week and night shifts");
    // From here the project has a special day, so no line can be walked as a plain week any more.
    // The edits below give the line special days of its own, one of them through its shift set
    // alone.
    ASSERT_EQ(cal->SetDay(GUID_NULL, 14, 12, 2026, CAL_DAY_NONSTANDARD, split), S_OK);
    ASSERT_EQ(cal->SetDay(job, 19, 12, 2026, CAL_DAY_WORKING, 0), S_OK);
    ASSERT_EQ(cal->SetDay(job, 21, 12, 2026, CAL_DAY_OFF, 0), S_OK);
    ASSERT_EQ(cal->SetDayShiftSet(job, 22, 12, 2026, split), S_OK);
    check("special days");
    int text = 0;
    kv::Bstr name(u"Праздник");
    ASSERT_EQ(cal->AddHolidayText(name, &text), S_OK);
    // Holidays carry no year. This one also falls in the range that ends with year 9999, and 2
    // January in the one around year 1, so all three ranges are affected.
    ASSERT_EQ(cal->AddHoliday(25, 12, text), S_OK);
    ASSERT_EQ(cal->AddHoliday(2, 1, text), S_OK);
    check("holidays");
}

TEST_F(Calendar, ChangesAreReportedToTheSiteAndDescribed)
{
    struct Site : kv::ComImpl<Site, IDataSite> {
        HRESULT OnDataChange(ULONG cookie, _IData*) noexcept override
        {
            cookies.push_back(cookie);
            return S_OK;
        }
        std::vector<ULONG> cookies;

    protected:
        // Protected, so that the site lives by its reference count and cannot be put on the stack
        // or deleted directly.
        ~Site() override = default;
    };
    kv::ComPtr<Site> site;
    ASSERT_EQ(kv::CreateObject(&site), S_OK);
    kv::ComPtr<IData> data;
    ASSERT_EQ(cal.As(&data), S_OK);
    data->SetSite(site, 77);
    ASSERT_EQ(cal->SetDay(GUID_NULL, 16, 12, 2026, CAL_DAY_HOLIDAY, 0), S_OK);
    // Exactly one notice for one edit, carrying the cookie given to SetSite.
    EXPECT_EQ(site->cookies, std::vector<ULONG>{77});

    kv::ComPtr<ICalendarChange> change;
    ASSERT_EQ(cal.As(&change), S_OK);
    const GUID job{};
    // The edited day, the 16th, lies within the first range and outside the second, so only the
    // first is reported as changed.
    EXPECT_EQ(change->CheckJob(job, Date(2026, 12, 14), Date(2026, 12, 18)), S_OK);
    EXPECT_EQ(change->CheckJob(job, Date(2026, 12, 17), Date(2026, 12, 18)), S_FALSE);
    int modified = 0;
    cal->GetModified(&modified);
    EXPECT_EQ(modified, 1);
    // Clearing the flag also forgets which days changed: the range that gave S_OK above now gives
    // S_FALSE.
    cal->SetModified(0);
    EXPECT_EQ(change->CheckJob(job, Date(2026, 12, 14), Date(2026, 12, 18)), S_FALSE);
    // `site` is released at the end of this body, before the fixture lets go of the calendar, so
    // the two are parted first.
    data->SetSite(nullptr, 0);
}

TEST_F(Calendar, StreamRoundTripAndDamage)
{
    kv::Bstr text(u"День");
    int textID = 0;
    ASSERT_EQ(cal->AddHolidayText(text, &textID), S_OK);
    ASSERT_EQ(cal->AddHoliday(9, 5, textID), S_OK);
    kv::ComPtr<IStream> stream;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    kv::ComPtr<IData> data;
    ASSERT_EQ(cal.As(&data), S_OK);
    ASSERT_EQ(data->Save(stream), S_OK);
    // The stream ends where the calendar ends: something written after it stays readable.
    const char tail[] = "tail";
    stream->Write(tail, 4, nullptr);

    kv::ComPtr<IData> copy;
    ASSERT_EQ(kv::CreateByProgId(u"QMDataTypes.CalendarData", IData::iid, copy.PutVoid()), S_OK);
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    ASSERT_EQ(copy->Load(stream), S_OK);
    char rest[4] = {};
    ULONG got = 0;
    // Load has to stop exactly at the calendar's last byte, or these four bytes would not be the
    // tail.
    stream->Read(rest, 4, &got);
    EXPECT_EQ(std::memcmp(rest, tail, 4), 0);
    kv::ComPtr<_IData> a, b;
    data.As(&a);
    copy.As(&b);
    VARIANT_BOOL equal = VARIANT_FALSE;
    a->IsEqual(b, &equal);
    EXPECT_EQ(equal, VARIANT_TRUE);

    // A damaged stream is refused and the object keeps its value.
    STATSTG st{};
    stream->Stat(&st, STATFLAG_NONAME);
    std::vector<uint8_t> bytes(size_t(st.cbSize.QuadPart));
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    stream->Read(bytes.data(), ULONG(bytes.size()), &got);
    bytes[4] ^= 0xFF;  // the magic
    kv::ComPtr<IStream> bad;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &bad), S_OK);
    bad->Write(bytes.data(), ULONG(bytes.size()), nullptr);
    // Writing leaves the position at the end. Without the seek, Load would fail for want of data
    // and the damaged magic would go untested.
    bad->Seek(zero, STREAM_SEEK_SET, nullptr);
    EXPECT_FALSE(SUCCEEDED(copy->Load(bad)));
    a->IsEqual(b, &equal);
    EXPECT_EQ(equal, VARIANT_TRUE);
}

// Checkpoints after the first ask only for what changed: a calendar that did
// not change since its last record writes nothing, so it adds no undo step.
TEST_F(Calendar, UndoRecordsOnlyWhatChangedWhenAskedSo)
{
    kv::ComPtr<IPersistUndo> undo;
    ASSERT_EQ(cal.As(&undo), S_OK);
    kv::ComPtr<IData> data;
    ASSERT_EQ(cal.As(&data), S_OK);
    auto saved = common::testing::NewRecordingUndo();
    // This record and the stream below are both taken before the line is registered; later steps
    // read them back to change the calendar.
    ASSERT_EQ(undo->SaveUndo(saved.Get(), UNDO_BEGIN_OBJECT), S_OK);
    kv::ComPtr<IStream> stream;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    ASSERT_EQ(data->Save(stream), S_OK);
    kv::ComPtr<_IData> other;
    ASSERT_EQ(kv::CreateByProgId(u"QMDataTypes.CalendarData", IID__IData, other.PutVoid()), S_OK);
    const GUID job = kv::MakeGuid("0A0B0C0D-1111-2222-3333-444455556666");
    ASSERT_EQ(cal->AddJob(job), S_OK);

    constexpr int kIfModified = UNDO_SAVE_IF_MODIFIED | UNDO_BEGIN_OBJECT;
    // The steps share one calendar and run in order: each expected result depends on what the step
    // before has already recorded. `before` makes the change, then SaveUndo is called with
    // `flags`.
    const struct {
        const char* step;
        std::function<void()> before;
        int flags;
        HRESULT expected;
        bool writes;
    } kSteps[] = {
        {"the first record after the setup", [] {}, kIfModified, S_OK, true},
        {"nothing changed", [] {}, kIfModified, S_FALSE, false},
        {"nothing changed, asked for everything", [] {}, UNDO_BEGIN_OBJECT, S_OK, true},
        {"a day edited", [&] { cal->SetDay(GUID_NULL, 16, 12, 2026, CAL_DAY_HOLIDAY, 0); }, kIfModified, S_OK, true},
        {"a day marked", [&] { cal->SetDayMark(GUID_NULL, 17, 12, 2026, 3); }, kIfModified, S_OK, true},
        {"a line registered again", [&] { cal->AddJob(job); }, kIfModified, S_FALSE, false},
        {"an edit refused", [&] { cal->SetDay(GUID_NULL, 31, 2, 2026, CAL_DAY_HOLIDAY, 0); }, kIfModified, S_FALSE,
         false},
        {"loaded from a stream",
         [&] {
             // The save left the position at the stream's end, so it has to go back before
             // loading.
             LARGE_INTEGER zero{};
             stream->Seek(zero, STREAM_SEEK_SET, nullptr);
             data->Load(stream);
         },
         kIfModified, S_OK, true},
        {"an undo record read back", [&] { undo->LoadUndo(saved.Get(), UNDO_LOAD_ALWAYS); }, kIfModified, S_OK, true},
        {"copied into", [&] { other->CopyTo(cal.As<_IData>().Get()); }, kIfModified, S_OK, true},
        {"the copy recorded", [] {}, kIfModified, S_FALSE, false},
    };
    for (const auto& step : kSteps) {
        step.before();
        // A new recorder for each step, so that `begun` counts this step alone. A step that writes
        // nothing must not even begin an object.
        auto record = common::testing::NewRecordingUndo();
        EXPECT_EQ(undo->SaveUndo(record.Get(), step.flags), step.expected) << step.step;
        EXPECT_EQ(record->HasObject(1) == S_OK, step.writes) << step.step;
        EXPECT_EQ(record->begun, step.writes ? 1 : 0) << step.step;
    }
}

}  // namespace
