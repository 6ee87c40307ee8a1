// How the job processor answers the changes of a plan, seen through whole
// recalculation cycles of the real host objects: lines are inserted, edited,
// moved and removed as the host's views do it, the plan commits, and the
// cells are read back when the cycle has settled.
//
// The engine hands the processor's own writes back to it as further changes
// before the schedule pass, so a value that a later step recomputes (the
// crews of a job follow its labour, for one) is read right after the batch
// that set it, by a sink that listens after the document.
#include "PlanFixture.h"

#include "recalc/CellAccess.h"
#include "recalc/PlanRecalcEngine.h"

#include "idl/ResourceData.h"

#include <gtest/gtest.h>
#include <kvcom/object.h>
#include <kvcom/text.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace recalctest;

namespace {

std::string U8(std::u16string_view s) { return kv::ToUtf8(s); }

std::string Text(ILine* line, const char16_t* cell)
{
    std::u16string s;
    osgard::GetCellText(line, cell, s);
    return U8(s);
}

double Real(ILine* line, const char16_t* cell)
{
    double v = -12345;
    osgard::GetCellDouble(line, cell, &v);
    return v;
}

GUID IdOf(ILine* line)
{
    GUID id{};
    if (line)
        line->GetID(&id);
    return id;
}

int DurationDays(IPlanJobLine* job)
{
    SYSTEMTIME d{};
    job->GetDurationTime(&d);
    return d.wDay;
}

std::string DateOf(IPlanJobLine* job, HRESULT (IPlanJobLine::*get)(SYSTEMTIME*) noexcept)
{
    SYSTEMTIME st{};
    (job->*get)(&st);
    return DateText(st);
}

std::string TextOf(IPlanJobLine* job, HRESULT (IPlanJobLine::*get)(BSTR*) noexcept)
{
    kv::Bstr s;
    (job->*get)(&s);
    return U8(s.View());
}

const std::string kNoDate = "0000-00-00 00:00";

GUID TypeId(CPlan& plan, const char16_t* name)
{
    kv::ComPtr<ILineTypeInfo> info;
    GUID id{};
    if (SUCCEEDED(plan.types->GetLineTypeInfoByName(name, info.GetAddressOf())) && info)
        info->GetTypeID(&id);
    return id;
}

// The sub-lines of one type, in their order.
std::vector<kv::ComPtr<ILine>> SubLines(CPlan& plan, ILine* holder, const char16_t* type, bool firstLevel = true)
{
    std::vector<kv::ComPtr<ILine>> out;
    tagCAUNK lines{};
    if (FAILED(holder->GetSubLines(TypeId(plan, type), &lines, firstLevel ? 1 : 0)))
        return out;
    for (ULONG i = 0; i < lines.cElems; ++i) {
        kv::ComPtr<ILine> line;
        if (lines.pElems[i]) {
            lines.pElems[i]->QueryInterface(ILine::iid, line.PutVoid());
            lines.pElems[i]->Release();
        }
        out.push_back(line);
    }
    CoTaskMemFree(lines.pElems);
    return out;
}

size_t JobsIn(CPlan& plan, ILine* holder, bool firstLevel = true)
{
    return SubLines(plan, holder, u"Работа", firstLevel).size();
}

bool HasJob(CPlan& plan, ILine* job)
{
    for (const auto& line : SubLines(plan, plan.jobs, u"Работа", false))
        if (IdOf(line) == IdOf(job))
            return true;
    return false;
}

// A sub-line inserted as the host's views insert it: the change is posted.
kv::ComPtr<ILine> AddLine(CPlan& plan, ILine* holder, const char16_t* type)
{
    kv::ComPtr<ILine> line;
    INSERT_SUBLINE_STRUCT s{};
    s.iFlags = ISS_CREATE | ISS_INIT | ISS_INSERT | ISS_NOTIFY | ISS_RETURN_LINE;
    s.clsid = CLSID_QMLine;
    s.pwcLineTypeName = type;
    s.pTypeMgr = plan.types.Get();
    s.iPos = ISP_LAST;
    s.ppRetLine = line.GetAddressOf();
    holder->InsertSubLine(&s);
    return line;
}

// A job whose typed duration counts: a volume of its own and the duration
// taken as entered.
kv::ComPtr<IPlanJobLine> AddSizedJob(CPlan& plan, const char16_t* name, const char16_t* days, ILine* parent = nullptr)
{
    auto job = plan.AddJob(name, days, parent);
    if (job) {
        job->SetVolume(1);
        job->SetDurationCalcType(3);
    }
    return job;
}

void SetFormInt(CPlan& plan, const char16_t* name, int value)
{
    kv::ComPtr<_IData> data;
    ASSERT_TRUE(osgard::GetFormPropertyData(plan.form, name, data.GetAddressOf())) << U8(name);
    ASSERT_EQ(data->put_Int(value), S_OK) << U8(name);
}

// Monday to Friday, one shift of the given hours, as the plan's own calendar.
void UseWorkingWeek(CPlan& plan, int fromHour, int toHour)
{
    const SHIFT shift{1, fromHour, 0, toHour, 0};
    int set = -1;
    ASSERT_EQ(plan.calendar->AddShiftSet(&shift, 1, &set), S_OK);
    const int week[7] = {CAL_DAY_WORKING, CAL_DAY_WORKING, CAL_DAY_WORKING, CAL_DAY_WORKING,
                         CAL_DAY_WORKING, CAL_DAY_OFF,     CAL_DAY_OFF};
    ASSERT_EQ(plan.calendar->SetWeek(GUID_NULL, week), S_OK);
    ASSERT_EQ(plan.calendar->SetJobShiftSet(GUID_NULL, set), S_OK);
}

std::string OpenPlan(CPlan& plan, const SYSTEMTIME& start)
{
    std::string failed = plan.Create();
    if (!failed.empty())
        return failed;
    UseWorkingWeek(plan, 8, 17);
    plan.SetProjectStart(start);
    plan.Commit();
    return {};
}

// Runs a callback once, on the first batch the plan delivers after Advise:
// it is advised after the document, so it sees what the recalculation made
// of that batch and nothing of the batches that follow.
class CFirstBatch : public kv::ComImpl<CFirstBatch, IEventSink> {
public:
    HRESULT OnEvents(IChangeContext*) noexcept override
    {
        if (!done && callback) {
            done = true;
            callback();
        }
        return S_OK;
    }
    std::function<void()> callback;
    bool done = false;

protected:
    ~CFirstBatch() override = default;
};

void CommitLookingAtFirstBatch(CPlan& plan, std::function<void()> look)
{
    kv::ComPtr<CFirstBatch> sink;
    kv::CreateObject(sink.GetAddressOf());
    sink->callback = std::move(look);
    plan.events->Advise(sink.Get());
    plan.Commit();
    plan.events->Unadvise(sink.Get());
    EXPECT_TRUE(sink->done) << "nothing was delivered";
}

const SYSTEMTIME kMonday = Date(2024, 1, 8);
const SYSTEMTIME kFriday = Date(2024, 1, 12);

class JobChanges : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(OpenPlan(plan, kMonday), ""); }
    void TearDown() override { plan.Commit(); }

    std::vector<kv::ComPtr<ILine>> Labour(ILine* job) { return SubLines(plan, job, u"Затраты"); }

    CPlan plan;
};

// ---------------------------------------------------------------------------
// New, pasted and misplaced jobs

struct NewJobCells {
    std::string workType, duration, calendarText;
    double volume = -1, production = -1;
    int brigades = -1, machines = -1, calcType = -1;
    bool guidIsLineId = false;
};

NewJobCells ReadNewJob(IPlanJobLine* job)
{
    NewJobCells c;
    c.workType = TextOf(job, &IPlanJobLine::GetWorkType);
    c.duration = TextOf(job, &IPlanJobLine::GetDuration);
    c.calendarText = TextOf(job, &IPlanJobLine::GetCalendarSettings);
    job->GetVolume(&c.volume);
    job->GetProduction(&c.production);
    job->GetBrigadesQuantity(&c.brigades);
    job->GetMachinesQuantity(&c.machines);
    job->GetDurationCalcType(&c.calcType);
    GUID g{};
    job->GetGUID(&g);
    c.guidIsLineId = g == IdOf(job) && g != GUID_NULL;
    return c;
}

TEST_F(JobChanges, NewJobWithoutDurationGetsTheDefaultsOfAJob)
{
    auto job = plan.AddJob(u"Новая", u"");
    ASSERT_TRUE(job);
    NewJobCells first;
    CommitLookingAtFirstBatch(plan, [&] { first = ReadNewJob(job); });
    EXPECT_EQ(first.workType, "Работа");
    EXPECT_EQ(first.duration, "1дн");
    EXPECT_EQ(first.volume, 1.0);
    EXPECT_EQ(first.production, 1.0);
    EXPECT_EQ(first.brigades, 1);
    EXPECT_EQ(first.machines, 0);
    EXPECT_EQ(first.calcType, 3);
    EXPECT_TRUE(first.guidIsLineId);

    // What the rest of the cycle leaves of it.
    const NewJobCells last = ReadNewJob(job);
    EXPECT_EQ(last.duration, "1дн");
    EXPECT_EQ(DurationDays(job), 1);
    EXPECT_EQ(last.volume, 1.0);
    EXPECT_EQ(last.production, 1.0);
    EXPECT_EQ(last.calcType, 3);
    EXPECT_TRUE(last.guidIsLineId);
    EXPECT_EQ(last.calendarText, "1 смена: 8:00 - 17:00; ");
    const auto labour = Labour(job);
    ASSERT_EQ(labour.size(), 1u);
    EXPECT_EQ(Text(labour[0], u"Code"), "1");
    EXPECT_EQ(Text(labour[0], u"Name"), "Трудозатраты рабочих");
    EXPECT_EQ(Text(labour[0], u"Unit"), "чел.-ч");
}

TEST_F(JobChanges, NewJobsFollowTheLastEditedCalculationType)
{
    auto edited = AddSizedJob(plan, u"Кладка", u"2");
    plan.Commit();
    edited->SetDurationCalcType(0);
    plan.Commit();

    for (const char16_t* name : {u"Веха 1", u"Веха 2"}) {
        auto next = plan.AddJob(name, u"");
        NewJobCells first;
        CommitLookingAtFirstBatch(plan, [&] { first = ReadNewJob(next); });
        EXPECT_EQ(first.workType, "Веха") << U8(name);
        EXPECT_EQ(first.duration, "0дн") << U8(name);
        EXPECT_EQ(first.calcType, 0) << U8(name);
        EXPECT_EQ(first.volume, 1.0) << U8(name);
        int type = -1;
        next->GetDurationCalcType(&type);
        EXPECT_EQ(type, 0) << U8(name) << ": the new job keeps the type";
    }
}

// A job pasted whole: its values stand as they came; it only gets its
// identity, its calendar text and, when it brings none, the labour line.
TEST_F(JobChanges, PastedJobKeepsItsValues)
{
    struct Case {
        const char* what;
        const char16_t* ownLabourCode;  // null: the job brings no labour line
        const char* labourCode;         // the one labour line it has afterwards
    };
    const Case cases[] = {
        {"with its own labour line", u"7", "7"},
        {"without a labour line", nullptr, "1"},
    };
    for (const Case& c : cases) {
        kv::ComPtr<ILine> line;
        INSERT_SUBLINE_STRUCT made{};
        made.iFlags = ISS_CREATE | ISS_INIT | ISS_RETURN_LINE;
        made.clsid = CLSID_QMPlanJobLine;
        made.pwcLineTypeName = u"Работа";
        made.pTypeMgr = plan.types.Get();
        made.ppRetLine = line.GetAddressOf();
        ASSERT_EQ(plan.jobs->InsertSubLine(&made), S_OK) << c.what;
        auto job = line.As<IPlanJobLine>();
        ASSERT_TRUE(job) << c.what;
        job->SetName(kv::Bstr(u"Вставленная"));
        job->SetVolume(1);
        job->SetProduction(0.5);
        job->SetDurationCalcType(0);
        job->SetDuration(kv::Bstr(u"2"));
        job->SetWorkType(kv::Bstr(u"Работа"));
        if (c.ownLabourCode) {
            kv::ComPtr<ILine> labour;
            INSERT_SUBLINE_STRUCT sub{};
            sub.iFlags = ISS_CREATE | ISS_INIT | ISS_INSERT | ISS_RETURN_LINE;
            sub.clsid = CLSID_QMLine;
            sub.pwcLineTypeName = u"Затраты";
            sub.pTypeMgr = plan.types.Get();
            sub.iPos = ISP_LAST;
            sub.ppRetLine = labour.GetAddressOf();
            ASSERT_EQ(line->InsertSubLine(&sub), S_OK) << c.what;
            osgard::PutCellText(labour, u"Code", c.ownLabourCode);
        }
        INSERT_SUBLINE_STRUCT paste{};
        paste.iFlags = ISS_INSERT | ISS_NOTIFY;
        paste.pLine = line.Get();
        paste.iPos = ISP_LAST;
        ASSERT_EQ(plan.jobs->InsertSubLine(&paste), S_OK) << c.what;
        plan.Commit();

        const NewJobCells got = ReadNewJob(job);
        EXPECT_EQ(got.duration, "2дн") << c.what;
        EXPECT_EQ(DurationDays(job), 2) << c.what;
        EXPECT_EQ(got.volume, 1.0) << c.what;
        EXPECT_EQ(got.production, 0.5) << c.what;
        EXPECT_EQ(got.calcType, 0) << c.what;
        EXPECT_TRUE(got.guidIsLineId) << c.what;
        EXPECT_EQ(got.calendarText, "1 смена: 8:00 - 17:00; ") << c.what;
        const auto labour = Labour(job);
        ASSERT_EQ(labour.size(), 1u) << c.what;
        EXPECT_EQ(Text(labour[0], u"Code"), c.labourCode) << c.what;
    }
}

TEST_F(JobChanges, JobInsertedBesideResourceLinesIsRemovedAgain)
{
    for (const char16_t* resource : {u"Машина", u"Материал"}) {
        auto holder = AddSizedJob(plan, u"С ресурсом", u"2");
        ASSERT_TRUE(AddLine(plan, holder, resource)) << U8(resource);
        plan.Commit();

        auto misplaced = plan.AddJob(u"Подработа", u"1", holder);
        ASSERT_TRUE(misplaced);
        plan.Commit();
        EXPECT_EQ(JobsIn(plan, holder), 0u) << U8(resource);
        EXPECT_FALSE(HasJob(plan, misplaced)) << U8(resource);
        EXPECT_EQ(SubLines(plan, holder, resource).size(), 1u) << U8(resource) << ": the resource stays";
        EXPECT_TRUE(HasJob(plan, holder)) << U8(resource);
    }
}

// ---------------------------------------------------------------------------
// Removed jobs

TEST_F(JobChanges, EmptiedGroupsAreRemovedWithTheirLastJob)
{
    // G1 { a }            remove a: G1 goes
    // G2 { H2 { b }, c }  remove b: H2 goes from G2, G2 stays with c
    // G3 { H3 { d } }     remove d: H3 goes, then G3 with it
    auto g1 = plan.AddJob(u"G1", u"");
    auto a = AddSizedJob(plan, u"a", u"1", g1);
    auto g2 = plan.AddJob(u"G2", u"");
    auto h2 = plan.AddJob(u"H2", u"", g2);
    auto b = AddSizedJob(plan, u"b", u"1", h2);
    auto c = AddSizedJob(plan, u"c", u"1", g2);
    auto g3 = plan.AddJob(u"G3", u"");
    auto h3 = plan.AddJob(u"H3", u"", g3);
    auto d = AddSizedJob(plan, u"d", u"1", h3);
    auto keep = AddSizedJob(plan, u"Отдельная", u"1");
    plan.Commit();
    ASSERT_EQ(JobsIn(plan, plan.jobs, false), 10u);

    struct Case {
        const char* what;
        IPlanJobLine* removed;
        IPlanJobLine* from;
        std::vector<IPlanJobLine*> gone, staying;
    };
    const Case cases[] = {
        {"first-level group", a, g1, {g1}, {g2, g3, keep}},
        {"group inside a group with a sibling", b, h2, {h2}, {g2, c, g3, keep}},
        {"group inside a group without a sibling", d, h3, {h3, g3}, {g2, c, keep}},
    };
    for (const Case& k : cases) {
        kv::ComPtr<ILine> out;
        ASSERT_EQ(k.from->RemoveSubLine(IdOf(k.removed), out.GetAddressOf()), S_OK) << k.what;
        plan.Commit();
        for (IPlanJobLine* job : k.gone)
            EXPECT_FALSE(HasJob(plan, job)) << k.what << ": " << TextOf(job, &IPlanJobLine::GetName);
        for (IPlanJobLine* job : k.staying)
            EXPECT_TRUE(HasJob(plan, job)) << k.what << ": " << TextOf(job, &IPlanJobLine::GetName);
    }
    EXPECT_EQ(JobsIn(plan, g2), 1u);
}

// ---------------------------------------------------------------------------
// Edited jobs

TEST_F(JobChanges, ZeroDurationMakesAMilestoneDoneOrNotStarted)
{
    struct Case {
        double completion;
        double completionAfter, performed, residual;
    };
    const Case cases[] = {
        {50, 100, 10, 0},
        {0, 0, 0, 10},
    };
    for (const Case& c : cases) {
        auto job = AddSizedJob(plan, u"Кладка", u"2");
        job->SetVolume(10);
        plan.Commit();
        job->SetCompletionPer(c.completion);
        plan.Commit();

        osgard::PutCellText(job, u"Duration", u"0");
        plan.Commit();
        LONG mile = -1;
        job->GetMileStone(&mile);
        EXPECT_EQ(mile, 1) << c.completion;
        EXPECT_EQ(Real(job, u"CompletionPer"), c.completionAfter) << c.completion;
        EXPECT_EQ(Real(job, u"PerformedVolume"), c.performed) << c.completion;
        EXPECT_EQ(Real(job, u"ResidualVolume"), c.residual) << c.completion;
    }
}

// Read right after the batch of the edit: later in the cycle each job's crews
// follow its own labour and the group sums them up again.
TEST_F(JobChanges, CrewsEnteredOnAGroupGoToItsSimpleJobs)
{
    // G { H { a, b }, c }
    auto g = plan.AddJob(u"G", u"");
    auto h = plan.AddJob(u"H", u"", g);
    auto a = AddSizedJob(plan, u"a", u"1", h);
    auto b = AddSizedJob(plan, u"b", u"1", h);
    auto c = AddSizedJob(plan, u"c", u"1", g);
    plan.Commit();

    g->SetBrigadesQuantity(3);
    struct Seen {
        const char* name;
        IPlanJobLine* job;
        int expected;
        int got = -1;
    };
    Seen seen[] = {{"G", g, 0}, {"H", h, 0}, {"a", a, 3}, {"b", b, 3}, {"c", c, 3}};
    CommitLookingAtFirstBatch(plan, [&] {
        for (Seen& s : seen)
            s.job->GetBrigadesQuantity(&s.got);
    });
    for (const Seen& s : seen)
        EXPECT_EQ(s.got, s.expected) << s.name;
}

// The count is read right after the batch of the change: later in the cycle
// the crews of the job are recomputed from its labour.
TEST_F(JobChanges, MachinesQuantityFollowsTheMachineLinesLeft)
{
    auto job = AddSizedJob(plan, u"Земляные работы", u"2");
    plan.Commit();
    auto machines = [&] {
        int n = -1;
        job->GetMachinesQuantity(&n);
        return n;
    };
    auto first = AddLine(plan, job, u"Машина");
    auto second = AddLine(plan, job, u"Машина");
    ASSERT_TRUE(first && second);
    osgard::PutCellDouble(first, u"Amount", 2);
    osgard::PutCellDouble(second, u"Amount", 1);
    int seen = -1;
    CommitLookingAtFirstBatch(plan, [&] { seen = machines(); });
    EXPECT_EQ(seen, 3) << "the amounts of both lines";

    // The machine processor recomputes each line's "Amount" from its own rate
    // and period as the cycle settles; the count follows what the lines left hold.
    struct Case {
        ILine* removed;
        ILine* kept;
    };
    for (const Case& c : {Case{first, second}, Case{second, nullptr}}) {
        int left = 0;
        if (c.kept)
            osgard::GetCellInt(c.kept, u"Amount", &left);
        kv::ComPtr<ILine> out;
        ASSERT_EQ(job->RemoveSubLine(IdOf(c.removed), out.GetAddressOf()), S_OK);
        seen = -1;
        CommitLookingAtFirstBatch(plan, [&] { seen = machines(); });
        EXPECT_EQ(seen, left);
    }
    EXPECT_EQ(machines(), 0) << "no machine line, no machines";
}

// ---------------------------------------------------------------------------
// Durations in working days and in the form's units

TEST(JobDurations, WorkingDaysAndCalendarDaysOfTheEnteredNorms)
{
    struct Case {
        const char* what;
        SYSTEMTIME start;
        int unit;  // the form's "WorkTypeUnit"
        int calcType;
        double volume, production;
        int brigades;
        double labourRate;
        int days;
        const char* calendarText;  // null: not compared
    };
    const Case cases[] = {
        {"volume 10 at 3 a day", kMonday, 2, 0, 10, 3, 1, 0, 4, "4кдн"},
        {"no production, some volume", kMonday, 2, 0, 5, 0, 1, 0, 1, "1кдн"},
        {"no production, no volume", kMonday, 2, 0, 0, 0, 1, 0, 0, nullptr},
        {"16 labour hours for 2 crews", kMonday, 2, 1, 1, 1, 2, 16, 1, "1кдн"},
        {"32 labour hours for 2 crews from a Friday", kFriday, 2, 1, 1, 1, 2, 32, 2, "4кдн"},
        {"32 calendar days in months", kMonday, 0, 0, 24, 1, 1, 0, 24, "1мес-0нед-2кдн"},
        {"9 calendar days in weeks", kMonday, 1, 0, 7, 1, 1, 0, 7, "1нед-2кдн"},
    };
    for (const Case& c : cases) {
        CPlan plan;
        ASSERT_EQ(OpenPlan(plan, c.start), "") << c.what;
        SetFormInt(plan, u"WorkTypeUnit", c.unit);
        auto job = plan.AddJob(u"Кладка", u"");
        plan.Commit();
        const auto labour = SubLines(plan, job, u"Затраты");
        ASSERT_FALSE(labour.empty()) << c.what;

        // The labour first: a job that takes its duration from resources
        // and has none would fall back to an entered duration.
        osgard::PutCellDouble(labour[0], u"Rate", c.labourRate);
        plan.Commit();
        job->SetDurationCalcType(c.calcType);
        job->SetVolume(c.volume);
        job->SetProduction(c.production);
        job->SetBrigadesQuantity(c.brigades);
        plan.Commit();

        EXPECT_EQ(DurationDays(job), c.days) << c.what;
        EXPECT_EQ(osgard::LeadingInt(kv::FromUtf8(TextOf(job, &IPlanJobLine::GetDuration))), c.days) << c.what;
        if (c.calendarText) {
            EXPECT_EQ(Text(job, u"DurationMinute"), c.calendarText) << c.what;
        }
    }
}

// A job whose duration stands as entered takes the crews its labour needs
// within its labour line's working period. A longer duration moves the period
// only when the schedule places the job again, and its float dates come in
// with the new period: the crews are those of the period as it stands then.
TEST_F(JobChanges, CrewsOfAnEnteredDurationFollowTheScheduledLabourPeriod)
{
    auto job = plan.AddJob(u"Кладка", u"");
    auto next = plan.AddJob(u"Отделка", u"");
    plan.Commit();
    plan.AddLink(job, next);
    const auto labour = Labour(job);
    ASSERT_FALSE(labour.empty());
    osgard::PutCellDouble(labour[0], u"Rate", 40);
    plan.Commit();
    job->SetDurationCalcType(3);
    job->SetVolume(1);
    plan.Commit();
    struct Case {
        const char16_t* duration;
        int days, crews;  // 40 labour hours in days of 9 working hours
    };
    for (const Case& c : {Case{u"2", 2, 3}, Case{u"5", 5, 1}, Case{u"3", 3, 2}}) {
        osgard::PutCellText(job, u"Duration", c.duration);
        plan.Commit();
        ASSERT_EQ(DurationDays(job), c.days) << c.days;
        SYSTEMTIME s{}, f{};
        osgard::GetCellDate(labour[0], u"StartDate", &s);
        osgard::GetCellDate(labour[0], u"FinishDate", &f);
        EXPECT_EQ(DateText(s), DateOf(job, &IPlanJobLine::GetStartDate)) << c.days;
        EXPECT_EQ(DateText(f), DateOf(job, &IPlanJobLine::GetFinishDate)) << c.days;
        int crews = -1;
        job->GetBrigadesQuantity(&crews);
        EXPECT_EQ(crews, c.crews) << c.days;
    }
}

TEST_F(JobChanges, DurationBeyondTheLimitIsResetWithAWarning)
{
    auto job = plan.AddJob(u"Кладка", u"");
    plan.Commit();
    job->SetDurationCalcType(0);
    plan.Commit();

    Log().Clear();
    job->SetProduction(1);
    job->SetVolume(3001);
    plan.Commit();
    int type = -1;
    job->GetDurationCalcType(&type);
    EXPECT_EQ(type, 3);
    EXPECT_EQ(DurationDays(job), 0);
    const auto& said = Log().messages;
    EXPECT_NE(std::find(said.begin(), said.end(), std::u16string(osgard::kWarnDurationOverflow)), said.end());
}

// ---------------------------------------------------------------------------
// Performance and the base plan

TEST_F(JobChanges, CompletionOfAHundredWithinRoundingGivesTheActualFinish)
{
    struct Case {
        double completion;
        bool finished;
    };
    for (const Case& c : {Case{99.9999999999, true}, Case{99.9, false}}) {
        auto job = AddSizedJob(plan, u"Кладка", u"2");
        plan.Commit();
        ASSERT_EQ(DateOf(job, &IPlanJobLine::GetFinishDate), "2024-01-09 17:00");
        job->SetCompletionPer(c.completion);
        plan.Commit();
        EXPECT_EQ(DateOf(job, &IPlanJobLine::GetActualFinishDate), c.finished ? "2024-01-09 17:00" : kNoDate)
            << c.completion;
    }
}

kv::ComPtr<ILine> BasePlanRoot(CPlan& plan)
{
    kv::ComPtr<IProperty> prop;
    kv::ComPtr<ILine> root;
    if (SUCCEEDED(plan.master->GetPropertyByName(u"БазовыйПлан", prop.GetAddressOf())) && prop)
        prop->GetDataSet(root.GetAddressOf());
    return root;
}

// The job starts on the Friday, its base plan on the Monday after: only the
// working Friday lies between them.
TEST(JobBasePlan, StartOneWorkingDayBeforeTheBasePlan)
{
    CPlan plan;
    ASSERT_EQ(OpenPlan(plan, kFriday), "");
    auto job = AddSizedJob(plan, u"Кладка", u"1");
    plan.Commit();
    ASSERT_EQ(DateOf(job, &IPlanJobLine::GetStartDate), "2024-01-12 08:00");

    auto root = BasePlanRoot(plan);
    ASSERT_TRUE(root);
    auto base = AddLine(plan, root, u"Базовый план работы");
    ASSERT_TRUE(base);
    const SYSTEMTIME baseStart = Date(2024, 1, 15, 8), baseFinish = Date(2024, 1, 15, 17);
    osgard::PutCellDate(base, u"StartDate", &baseStart);
    osgard::PutCellDate(base, u"FinishDate", &baseFinish);
    job->SetBaseLineID(IdOf(base));
    job->SetBaseStartDate(baseStart);
    plan.Commit();
    EXPECT_EQ(TextOf(job, &IPlanJobLine::GetStartDateDeviation), "-1 дн");
}

TEST_F(JobChanges, JobWithoutBasePlanKeepsItsDeviations)
{
    auto job = AddSizedJob(plan, u"Кладка", u"2");
    job->SetStartDateDeviation(kv::Bstr(u"3 дн"));
    job->SetFinishDateDeviation(kv::Bstr(u"4 дн"));
    job->SetDurationDeviation(kv::Bstr(u"5 дн"));
    job->SetCostDeviation(12.5);
    job->SetVolumeDeviation(3.25);
    plan.Commit();

    // Every edit that compares with the base plan.
    job->SetBaseStartDate(Date(2024, 1, 15, 8));
    job->SetBaseFinishDate(Date(2024, 1, 16, 17));
    job->SetBaseDuration(kv::Bstr(u"2"));
    job->SetBaseCost(40);
    job->SetBaseVolume(7);
    job->SetVolume(9);
    osgard::PutCellText(job, u"Duration", u"3");
    plan.Commit();

    EXPECT_EQ(TextOf(job, &IPlanJobLine::GetStartDateDeviation), "3 дн");
    EXPECT_EQ(TextOf(job, &IPlanJobLine::GetFinishDateDeviation), "4 дн");
    EXPECT_EQ(TextOf(job, &IPlanJobLine::GetDurationDeviation), "5 дн");
    EXPECT_EQ(Real(job, u"CostDeviation"), 12.5);
    EXPECT_EQ(Real(job, u"VolumeDeviation"), 3.25);
}

// ---------------------------------------------------------------------------
// The finish step

TEST_F(JobChanges, MovedJobRenumbersThePlan)
{
    // G { H { h } }, B, C; then C is moved to the front.
    auto g = plan.AddJob(u"G", u"");
    auto h = plan.AddJob(u"H", u"", g);
    auto hh = AddSizedJob(plan, u"h", u"1", h);
    auto b = AddSizedJob(plan, u"B", u"1");
    auto c = AddSizedJob(plan, u"C", u"1");
    plan.Commit();

    struct Expected {
        const char* name;
        IPlanJobLine* job;
        const char* before;
        const char* after;
    };
    const Expected expected[] = {
        {"G", g, "1", "2"}, {"H", h, "1.1", "2.1"}, {"h", hh, "1.1.1", "2.1.1"}, {"B", b, "2", "3"}, {"C", c, "3", "1"},
    };
    for (const Expected& e : expected)
        EXPECT_EQ(TextOf(e.job, &IPlanJobLine::GetNumber), e.before) << e.name;

    ASSERT_EQ(plan.jobs->MoveSubLine(IdOf(c), GUID_NULL, ISP_FIRST), S_OK);
    plan.Commit();
    for (const Expected& e : expected)
        EXPECT_EQ(TextOf(e.job, &IPlanJobLine::GetNumber), e.after) << e.name;
}

// The plan's catalogue gives the labour lines no quantity distribution; the
// labour type gets one here, so that the wage of a labour line has a cost.
bool GiveLabourADistribution(ITypeManager2* types)
{
    return RedefineLineType(
        types, "Затраты", {}, "    cell 25 \"QuantityDistribution\" {6E0B2C51-4A8F-4D3B-9C71-2F5D8A0E1B13} flags=1\n");
}

TEST_F(JobChanges, WageOfTheJobIsThatOfItsLastLabourLine)
{
    ASSERT_TRUE(GiveLabourADistribution(plan.types));
    auto job = AddSizedJob(plan, u"Кладка", u"2");
    struct Wage {
        double rate, price;  // cost: rate × the job's volume × price
    };
    for (const Wage& l : {Wage{3, 100}, Wage{2, 10}}) {
        auto line = AddLine(plan, job, u"Затраты");
        ASSERT_TRUE(line);
        osgard::PutCellDouble(line, u"Rate", l.rate);
        osgard::PutCellDouble(line, u"Price", l.price);
    }
    plan.Commit();
    ASSERT_EQ(Labour(job).size(), 2u);
    EXPECT_DOUBLE_EQ(Real(job, u"CostWage"), 20.0) << "the last line's, not the sum (320) nor the first (300)";
    EXPECT_DOUBLE_EQ(Real(job, u"CostWageMach"), 0.0);
    EXPECT_DOUBLE_EQ(Real(job, u"Cost"), 20.0);
}

// One job of two working days on a shift from 08:00 to 20:00: Monday 08:00
// to Tuesday 20:00, 36 hours, two calendar days begun.
TEST(JobGroupSpan, GroupDurationTextInTheGroupUnit)
{
    struct Case {
        int unit;
        const char* text;
    };
    const Case cases[] = {{2, "2кдн"}, {1, "0нед-2кдн"}, {0, "0мес-0нед-2кдн"}, {5, "Error!!!"}};
    for (const Case& c : cases) {
        CPlan plan;
        ASSERT_EQ(plan.Create(), "");
        UseWorkingWeek(plan, 8, 20);
        plan.SetProjectStart(kMonday);
        SetFormInt(plan, u"GroupTypeUnit", c.unit);
        plan.Commit();
        auto group = plan.AddJob(u"Группа", u"");
        auto job = AddSizedJob(plan, u"Кладка", u"2", group);
        plan.Commit();
        ASSERT_EQ(DateOf(job, &IPlanJobLine::GetStartDate), "2024-01-08 08:00") << c.unit;
        ASSERT_EQ(DateOf(job, &IPlanJobLine::GetFinishDate), "2024-01-09 20:00") << c.unit;
        EXPECT_EQ(Text(group, u"DurationMinute"), c.text) << c.unit;
    }
}

// ---------------------------------------------------------------------------
// Bad input

// A calendar without a working day: the walk that would turn working time
// into days never ends by itself. The edit is refused and the job keeps the
// duration it had.
TEST_F(JobChanges, CalendarWithoutWorkingDaysLeavesTheDuration)
{
    auto job = plan.AddJob(u"Кладка", u"");
    plan.Commit();
    const auto labour = Labour(job);
    ASSERT_FALSE(labour.empty());
    osgard::PutCellDouble(labour[0], u"Rate", 8);
    plan.Commit();
    job->SetDurationCalcType(1);
    job->SetBrigadesQuantity(1);
    plan.Commit();
    ASSERT_EQ(DurationDays(job), 1);

    const int allOff[7] = {CAL_DAY_OFF, CAL_DAY_OFF, CAL_DAY_OFF, CAL_DAY_OFF, CAL_DAY_OFF, CAL_DAY_OFF, CAL_DAY_OFF};
    ASSERT_EQ(plan.calendar->SetWeek(GUID_NULL, allOff), S_OK);
    plan.Commit();
    osgard::PutCellDouble(labour[0], u"Rate", 16);
    plan.Commit();
    EXPECT_EQ(DurationDays(job), 1);
    EXPECT_EQ(TextOf(job, &IPlanJobLine::GetDuration), "1дн");
}

// ---------------------------------------------------------------------------
// Costs over the days

// The entries of a line's "DaysCostDistribution", one per working day.
std::vector<double> DailyCosts(ILine* line)
{
    std::vector<double> out;
    kv::ComPtr<_IData> data;
    kv::ComPtr<IDaysCostDistribution> days;
    if (FAILED(osgard::GetCellData(line, u"DaysCostDistribution", data.GetAddressOf())) || !data ||
        data->QueryInterface(IDaysCostDistribution::iid, days.PutVoid()) != S_OK)
        return out;
    int count = 0;
    days->GetCount(&count);
    for (int i = 0; i < count; ++i) {
        double v = 0;
        days->GetDayValue(i, &v);
        out.push_back(v);
    }
    return out;
}

double Sum(const std::vector<double>& values)
{
    double sum = 0;
    for (double v : values)
        sum += v;
    return sum;
}

TEST_F(JobChanges, DailyCostsOfAJobSumToItsCostInEveryChargingMode)
{
    // A job of volume 12 over three working days. Its labour costs 300 a unit
    // (3,600); beside it a material of 2 a unit at 5 (120), a machine of 0.5 a
    // unit at 100 (600) and an additional cost of 50.
    const struct Case {
        const char* what;
        bool others;
        int charging;
        double cost;
    } cases[] = {
        {"labour alone, spread", false, 0, 3600},
        {"labour alone, at the start", false, 1, 3600},
        {"every kind, spread", true, 0, 4370},
        {"every kind, at the start", true, 1, 4370},
        {"every kind, at the finish", true, 2, 4370},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto job = AddSizedJob(plan, u"Кладка", u"3");
        job->SetVolume(12);
        plan.Commit();
        auto labour = Labour(job);
        std::vector<kv::ComPtr<ILine>> lines{labour.empty() ? AddLine(plan, job, u"Затраты") : labour[0]};
        osgard::PutCellDouble(lines[0], u"Price", 300);
        if (c.others) {
            const struct {
                const char16_t* type;
                double rate, price;
            } resources[] = {{u"Материал", 2, 5}, {u"Машина", 0.5, 100}};
            for (const auto& r : resources) {
                lines.push_back(AddLine(plan, job, r.type));
                osgard::PutCellText(lines.back(), u"Name", r.type);
                osgard::PutCellDouble(lines.back(), u"Rate", r.rate);
                osgard::PutCellDouble(lines.back(), u"Price", r.price);
            }
            lines.push_back(AddLine(plan, job, u"Доп_затраты"));
            osgard::PutCellDouble(lines.back(), u"Cost", 50);
        }
        for (const auto& line : lines) {
            ASSERT_TRUE(line);
            osgard::PutCellInt(line, u"CostCharging", c.charging);
        }
        plan.Commit();

        EXPECT_DOUBLE_EQ(Real(job, u"CostWage"), 3600);
        EXPECT_NEAR(Real(job, u"Cost"), c.cost, 0.005);
        const auto days = DailyCosts(job);
        ASSERT_EQ(days.size(), 3u);
        EXPECT_NEAR(Sum(days), c.cost, 0.005);
        if (c.charging == 1) {
            EXPECT_NEAR(days.front(), c.cost, 0.005);
        }
        if (c.charging == 2) {
            EXPECT_NEAR(days.back(), c.cost, 0.005);
        }
    }
}

TEST_F(JobChanges, EditedAdditionalCostIsSpreadAgainAtOnce)
{
    auto job = AddSizedJob(plan, u"Кладка", u"2");
    plan.Commit();
    auto extra = AddLine(plan, job, u"Доп_затраты");
    ASSERT_TRUE(extra);
    osgard::PutCellDouble(extra, u"Cost", 1650);
    plan.Commit();
    ASSERT_NEAR(Sum(DailyCosts(job)), 1650, 0.005);

    const struct {
        const char16_t* cell;
        double value;
        std::vector<double> days;
    } edits[] = {
        {u"Cost", 1750, {875, 875}},
        {u"CostCharging", 1, {1750, 0}},
        {u"CostCharging", 2, {0, 1750}},
        {u"Cost", 1000, {0, 1000}},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(U8(e.cell) + " " + std::to_string(e.value));
        if (std::u16string_view(e.cell) == u"CostCharging")
            osgard::PutCellInt(extra, e.cell, int(e.value));
        else
            osgard::PutCellDouble(extra, e.cell, e.value);
        plan.Commit();
        const auto days = DailyCosts(job);
        ASSERT_EQ(days.size(), e.days.size());
        for (size_t i = 0; i < days.size(); ++i)
            EXPECT_NEAR(days[i], e.days[i], 0.005) << "day " << i;
    }
}

TEST_F(JobChanges, EditedChargingMovesTheCostOfEveryKindAtOnce)
{
    // One line of each kind costing 600 on a job of volume 1 over two working days.
    const struct {
        const char16_t* type;
        const char16_t* costCell;
        double rate;
    } kinds[] = {
        {u"Затраты", u"Price", 0},
        {u"Материал", u"Price", 1},
        {u"Машина", u"Price", 1},
        {u"Доп_затраты", u"Cost", 0},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(U8(k.type));
        auto job = AddSizedJob(plan, u"Кладка", u"2");
        plan.Commit();
        auto line = AddLine(plan, job, k.type);
        ASSERT_TRUE(line);
        for (const auto& labour : Labour(job))
            if (IdOf(labour) != IdOf(line))
                osgard::PutCellDouble(labour, u"Price", 0);
        osgard::PutCellDouble(line, k.costCell, 600);
        if (k.rate > 0)
            osgard::PutCellDouble(line, u"Rate", k.rate);
        plan.Commit();
        const struct {
            int charging;
            std::vector<double> days;
        } edits[] = {{1, {600, 0}}, {2, {0, 600}}, {0, {300, 300}}};
        for (const auto& e : edits) {
            osgard::PutCellInt(line, u"CostCharging", e.charging);
            plan.Commit();
            const auto days = DailyCosts(job);
            ASSERT_EQ(days.size(), e.days.size()) << "charging " << e.charging;
            for (size_t i = 0; i < days.size(); ++i)
                EXPECT_NEAR(days[i], e.days[i], 0.005) << "charging " << e.charging << ", day " << i;
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// The quantity distributions of a moved job

TEST_F(JobChanges, MovedJobsQuantityFollowsItsNewDates)
{
    // b (three working days of volume 3) follows a; its material of 2 a unit
    // spreads 6 over b's working time. Lengthening a moves b, alone or with
    // its material's rate edited in the same commit.
    const struct Case {
        const char* what;
        double newRate;  // 0: unchanged
        double total;
    } cases[] = {
        {"moved", 0, 6},
        {"moved with its rate edited", 5, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto a = AddSizedJob(plan, u"a", u"1");
        auto b = AddSizedJob(plan, u"b", u"3");
        ASSERT_TRUE(a && b);
        b->SetVolume(3);
        plan.Commit();
        plan.AddLink(a, b);
        auto material = AddLine(plan, b, u"Материал");
        ASSERT_TRUE(material);
        osgard::PutCellDouble(material, u"Rate", 2);
        plan.Commit();
        SYSTEMTIME oldStart{};
        b->GetStartDate(&oldStart);

        osgard::PutCellText(a, u"Duration", u"4");
        if (c.newRate > 0)
            osgard::PutCellDouble(material, u"Rate", c.newRate);
        plan.Commit();
        SYSTEMTIME start{}, finish{};
        b->GetStartDate(&start);
        b->GetFinishDate(&finish);
        ASSERT_NE(DateText(start), DateText(oldStart));
        ASSERT_EQ(DurationDays(b), 3);

        kv::ComPtr<_IData> data;
        ASSERT_TRUE(SUCCEEDED(osgard::GetCellData(material, u"QuantityDistribution", data.GetAddressOf())));
        kv::ComPtr<IQuantityDistribution> q;
        ASSERT_EQ(data->QueryInterface(IQuantityDistribution::iid, q.PutVoid()), S_OK);
        double whole = -1, moved = -1, before = -1;
        EXPECT_EQ(q->GetTotalQuantity(material, &whole), S_OK);
        EXPECT_EQ(q->GetPeriodQuantity(material, start, finish, &moved), S_OK);
        EXPECT_EQ(q->GetPeriodQuantity(material, oldStart, start, &before), S_OK);
        EXPECT_NEAR(whole, c.total, 1e-9);
        EXPECT_NEAR(moved, c.total, 1e-9);
        EXPECT_NEAR(before, 0, 1e-9);
    }
}
