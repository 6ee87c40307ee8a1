/*
 * Checks a job line as a COM object through the calls a client makes: default values, the
 * interfaces it answers, its cell companions and its tree of sub-lines. Each test builds its own
 * lines with NewJobLine and shares no state with the others. Cells are reached in three ways, by
 * ID or name on the line, by position in the enumerator, and by key in the collection. The later
 * tests insert lines into one another and check what passes between them: site, host, identity,
 * counting by type and removal.
 */
#include "JobLineCompanions.h"
#include "TestSupport.h"

#include <kvcom/text.h>

#include <gtest/gtest.h>

using namespace brask;
using brask::test::NewJobLine;

TEST(JobLine, NewLineHasTheTableDefaults)
{
    auto line = NewJobLine();
    ASSERT_TRUE(line);
    double d = 0;
    int i = 0;
    LONG l = 0;
    kv::Bstr text;
    VARIANT date;
    VariantInit(&date);

    EXPECT_EQ(line->get_Volume(&d), S_OK);
    EXPECT_EQ(d, -1.0);
    EXPECT_EQ(line->get_WorkType(&text), S_OK);
    EXPECT_EQ(text.Utf8(), "Работа");
    EXPECT_EQ(line->get_Text7(&text), S_OK);
    EXPECT_EQ(text.Utf8(), "Создание");
    EXPECT_EQ(line->get_Text6(&text), S_OK);
    EXPECT_EQ(text.Utf8(), "");
    struct IntCase {
        HRESULT (CJobLine::*get)(LONG*);
        LONG expected;
    } longs[] = {{&CJobLine::get_Isolated, 1}, {&CJobLine::get_Visible, 1}, {&CJobLine::get_Critical, 0},
                 {&CJobLine::get_MileStone, 0}, {&CJobLine::get_SelectingFilterFlag, 0}};
    // l carries over from row to row, so the first expected 0 follows a 1 and shows that the
    // getter really wrote its answer.
    for (const IntCase& c : longs) {
        EXPECT_EQ(((*line).*c.get)(&l), S_OK);
        EXPECT_EQ(l, c.expected);
    }
    EXPECT_EQ(line->get_DurationCalcType(&i), S_OK);
    EXPECT_EQ(i, 1);
    EXPECT_EQ(line->get_VolumeCalcType(&i), S_OK);
    EXPECT_EQ(i, 1);
    // The variable starts at a different side, so a getter that returned S_OK without writing
    // would fail the comparison.
    JobSide side = JS_FIXED;
    EXPECT_EQ(line->get_Side(&side), S_OK);
    EXPECT_EQ(side, JS_EARLY);
    // Every field starts at 1, so the zero year, month and day checked below must come from
    // GetStartDate.
    SYSTEMTIME st{1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(line->GetStartDate(&st), S_OK);
    EXPECT_FALSE(st.wYear || st.wMonth || st.wDay);
    EXPECT_EQ(line->get_StartDate(&date), E_FAIL) << "an unset date has no variant time";
    EXPECT_EQ(line->GetDurationTime(&st), S_OK);
    EXPECT_EQ(st.wMilliseconds, 1) << "durations start in calendar units";
    EXPECT_EQ(line->GetDelay(&st), S_OK);
    EXPECT_EQ(st.wMilliseconds, 0) << "the delay starts in working units";
    // This is the GUID cell, empty on a new line. The line's own identity is read by GetID below
    // and is set from the start.
    GUID cellID{1};
    EXPECT_EQ(line->GetGUID(&cellID), S_OK);
    EXPECT_EQ(cellID, GUID_NULL);
    GUID lineID{};
    EXPECT_EQ(line->GetID(&lineID), S_OK);
    EXPECT_NE(lineID, GUID_NULL);
    // A new line already counts as modified, so a test that watches this flag has to clear it
    // first.
    EXPECT_TRUE(line->IsModified());
    GUID type{};
    EXPECT_EQ(line->GetType(&type), S_OK);
    EXPECT_EQ(type, GUID_JobLineType);
    EXPECT_EQ(line->GetTypeName(&text), S_OK);
    EXPECT_EQ(text.Utf8(), "Работа");
    GUID clsid{};
    EXPECT_EQ(line->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_QMPlanJobLine);
}

TEST(JobLine, AnswersOnlyItsInterfaces)
{
    auto line = NewJobLine();
    struct Case {
        IID iid;
        bool answers;
    } cases[] = {
        {IID_IUnknown, true},      {IID_IDispatch, true},         {IID__ILine, true},
        {IID_ILine, true},         {IID__IPlanJobLine, true},     {IID_IPlanJobLine, true},
        {IID_IPersistUndo, true},  {IID_ISpecifyPropertyPages, true}, {IID_ISupportErrorInfo, false},
        {IID_ILineSite, false},    {IID__ICells, false},
    };
    // Only S_OK counts as an answer. The pointer lives for one pass, so a reference that was
    // handed out is released before the next interface is asked for.
    for (const Case& c : cases) {
        kv::ComPtr<IUnknown> p;
        EXPECT_EQ(line->QueryInterface(c.iid, p.PutVoid()) == S_OK, c.answers) << kv::GuidToUtf8(c.iid);
    }
}

TEST(JobLine, CellLookups)
{
    auto line = NewJobLine();
    kv::ComPtr<ICell> cell;
    int id = 0;
    kv::Bstr name;
    // The cell's name is Volume, so this lower-case lookup shows that names are matched without
    // regard to letter case.
    ASSERT_EQ(line->GetCellByName(kv::Bstr(u"volume"), &cell), S_OK);
    cell->GetID(&id);
    EXPECT_EQ(id, 103);
    // Valid IDs run from 100 to 201. 99 and 202 lie just outside the range, and the name in a
    // refused row is not read.
    struct Case {
        int id;
        HRESULT expected;
        const char* name;
    } cases[] = {{99, E_INVALIDARG, ""}, {202, E_INVALIDARG, ""}, {100, S_OK, "Number"}, {201, S_OK, "AltCode"},
                 {131, S_OK, "DurationMinute"}, {180, S_OK, "PerformanceVolumeIndex"}};
    for (const Case& c : cases) {
        EXPECT_EQ(line->GetCellByID(c.id, &cell), c.expected) << c.id;
        if (c.expected == S_OK) {
            cell->GetName(&name);
            EXPECT_EQ(name.Utf8(), c.name);
            // Starting at 7 makes sure that the 0 is written by GetFlags.
            int flags = 7;
            EXPECT_EQ(cell->GetFlags(&flags), S_OK);
            EXPECT_EQ(flags, 0);
        }
    }
    // The two kinds of null differ: a null name is a bad argument, while a null place for the
    // result is E_POINTER.
    EXPECT_EQ(line->GetCellByName(nullptr, &cell), E_INVALIDARG);
    EXPECT_EQ(line->GetCellByName(kv::Bstr(u"Volume"), nullptr), E_POINTER);
    EXPECT_EQ(line->GetCellByID(103, nullptr), E_POINTER);
    EXPECT_EQ(line->GetCellByName(kv::Bstr(u"Nothing"), &cell), E_INVALIDARG);

    tagCAL ids{};
    ASSERT_EQ(line->GetCellIDs(&ids), S_OK);
    // IDs 100 to 201 inclusive make 102 cells, listed in ascending order without gaps.
    ASSERT_EQ(ids.cElems, 102u);
    for (ULONG k = 0; k < ids.cElems; ++k)
        EXPECT_EQ(ids.pElems[k], LONG(100 + k));
    // The array belongs to the caller and comes from the COM task allocator.
    CoTaskMemFree(ids.pElems);
}

TEST(JobLine, CellEnumeratorAndCollection)
{
    auto line = NewJobLine();
    kv::ComPtr<IEnumCell> e;
    ASSERT_EQ(line->GetCellEnum(&e), S_OK);
    kv::ComPtr<ICell> cell;
    kv::Bstr name;
    // The enumerator counts positions from 0, so position 101 is the cell with ID 201. Position
    // 102 is already past the end and gives S_FALSE, not an error.
    ASSERT_EQ(e->GetAt(101, &cell), S_OK);
    cell->GetName(&name);
    EXPECT_EQ(name.Utf8(), "AltCode");
    EXPECT_EQ(e->GetAt(102, &cell), S_FALSE);
    EXPECT_EQ(e->GetAt(-1, &cell), S_FALSE);
    int calls = 0;
    ICell* one = nullptr;
    // There is room for one pointer only, although five cells are asked for; the enumerator must
    // not write more than one. Each cell arrives with a reference that the loop has to release.
    while (e->Next(5, &one, nullptr) == S_OK) {
        one->Release();
        ++calls;
    }
    EXPECT_EQ(calls, 102) << "one cell per call whatever the count asked";
    EXPECT_EQ(e->Next(1, &one, nullptr), S_FALSE);
    EXPECT_EQ(e->Skip(1), S_FALSE);
    kv::ComPtr<IEnumCell> clone;
    EXPECT_EQ(e->Clone(&clone), E_UNEXPECTED);
    EXPECT_EQ(e->Reset(), S_OK);

    kv::ComPtr<_ICells> cells;
    ASSERT_EQ(line->get_Cells(&cells), S_OK);
    int count = 0;
    EXPECT_EQ(cells->get_Count(&count), S_OK);
    EXPECT_EQ(count, 102);
    // The collection takes positions too, but with its own error codes: 102, equal to the count,
    // is a member not found, while 103 and -1 are invalid arguments. A real number is a wrong
    // type, even where its value would be a valid position.
    struct Case {
        kv::Variant key;
        HRESULT expected;
    } cases[] = {
        {kv::Variant(LONG(103)), E_INVALIDARG},        {kv::Variant(LONG(102)), DISP_E_MEMBERNOTFOUND},
        {kv::Variant(LONG(-1)), E_INVALIDARG},         {kv::Variant(3, VT_I2), E_INVALIDARG + 0},
        {kv::Variant(2.0), DISP_E_BADVARTYPE},         {kv::Variant(u"NoSuchCell"), DISP_E_MEMBERNOTFOUND},
    };
    cases[3].key = kv::Variant(103, VT_I2);  // the same rule for 16-bit keys
    for (Case& c : cases) {
        VARIANT out;
        VariantInit(&out);
        EXPECT_EQ(cells->get_Item(c.key, &out), c.expected) << c.key.vt;
        VariantClear(&out);
    }
    EXPECT_EQ(cells->get_Item(kv::Variant(LONG(3)), nullptr), E_INVALIDARG);
}

TEST(JobLine, CompanionsKeepTheirJobLineAlive)
{
    kv::ComPtr<ICell> cell;
    kv::ComPtr<_ICells> cells;
    kv::ComPtr<IEnumCell> cellEnum;
    {
        // The three companions are taken inside this block, so when it ends they alone can keep
        // the line alive.
        auto line = NewJobLine();
        line->GetCellByID(102, &cell);
        line->get_Cells(&cells);
        line->GetCellEnum(&cellEnum);
    }
    // The line is gone from the test's hands; its cells still answer.
    kv::Bstr name;
    EXPECT_EQ(cell->GetName(&name), S_OK);
    EXPECT_EQ(name.Utf8(), "Name");
    int count = 0;
    EXPECT_EQ(cells->get_Count(&count), S_OK);
    kv::ComPtr<ICell> at;
    EXPECT_EQ(cellEnum->GetAt(0, &at), S_OK);
}

TEST(JobLine, SiteObjectWithoutAnOwnerAnswersQuietly)
{
    // The outer line gets no site of its own, so whatever the sub-line sends upward stops there.
    auto line = NewJobLine();
    auto sub = NewJobLine();
    INSERT_SUBLINE_STRUCT iss{};
    iss.iFlags = ISS_INSERT;
    iss.pLine = sub.Get();
    iss.iPos = ISP_LAST;
    ASSERT_EQ(line->InsertSubLine(&iss), S_OK);
    // The sub-line's reports reach the job line's site object, which has nobody above it.
    kv::Bstr v(u"x");
    EXPECT_EQ(sub->put_Name(v), S_OK);
    int level = 0;
    EXPECT_EQ(sub->GetLevel(&level), S_OK);
    EXPECT_EQ(level, -1) << "the site object leaves the level untouched without an owner";
    kv::ComPtr<IUnknown> host;
    EXPECT_EQ(sub->GetHost(&host), S_OK);
    // SameObject is used because the host may arrive through another interface pointer of the same
    // object.
    EXPECT_TRUE(kv::SameObject(host.Get(), line->GetUnknown()));
}

TEST(JobLine, ASubLineOutlivingItsJobLineIsSafe)
{
    // The sub-line is declared outside the block, so it outlives the line it is inserted into.
    auto sub = NewJobLine();
    {
        auto line = NewJobLine();
        INSERT_SUBLINE_STRUCT iss{};
        iss.iFlags = ISS_INSERT;
        iss.pLine = sub.Get();
        ASSERT_EQ(line->InsertSubLine(&iss), S_OK);
    }
    // The job line cleared the sub-line's site when it went.
    kv::ComPtr<IUnknown> host;
    EXPECT_EQ(sub->GetHost(&host), S_OK);
    EXPECT_FALSE(host);
    EXPECT_EQ(sub->put_Name(kv::Bstr(u"after")), S_OK);
}

TEST(JobLine, SubLinesCountAsJobsByName)
{
    auto line = NewJobLine();
    for (int k = 0; k < 3; ++k) {
        auto sub = NewJobLine();
        INSERT_SUBLINE_STRUCT iss{};
        iss.iFlags = ISS_INSERT;
        iss.pLine = sub.Get();
        iss.iPos = ISP_LAST;
        ASSERT_EQ(line->InsertSubLine(&iss), S_OK);
    }
    // The first two names differ only in letter case and must both find the three sub-lines.
    struct Case {
        const char16_t* name;
        int count;
    } cases[] = {{u"Работа", 3}, {u"работа", 3}, {u"", 3}, {u"Связь", 0}};
    for (const Case& c : cases) {
        // Starting at -1 shows that a count of 0 is really written for a type without sub-lines.
        int n = -1;
        EXPECT_EQ(line->GetSubLineCountByTypeName(c.name, &n, 1), S_OK);
        EXPECT_EQ(n, c.count) << kv::ToUtf8(c.name);
    }
    int n = 0;
    EXPECT_EQ(line->GetSubLineCount(GUID_JobLineType, &n, 1), S_OK);
    EXPECT_EQ(n, 3);
    tagCAUNK lines{};
    EXPECT_EQ(line->GetSubLinesByTypeName(u"Работа", &lines, 0), S_OK);
    EXPECT_EQ(lines.cElems, 3u);
    // Each element carries a reference of its own, so the elements are released before the array
    // is freed.
    for (ULONG k = 0; k < lines.cElems; ++k)
        lines.pElems[k]->Release();
    CoTaskMemFree(lines.pElems);
}

TEST(JobLine, TopLineFindsLinesByGuidThroughItsIndex)
{
    auto top = NewJobLine();
    // The recording site stands in as the owner of the top line and counts the removals reported
    // to it.
    kv::ComPtr<brask::test::CRecordingSite> owner;
    kv::CreateObject(owner.ReleaseAndGetAddressOf());
    ASSERT_EQ(top->SetSite(owner.Get(), 7), S_OK);
    auto middle = NewJobLine();
    auto bottom = NewJobLine();
    INSERT_SUBLINE_STRUCT iss{};
    iss.iFlags = ISS_INSERT;
    iss.pLine = middle.Get();
    ASSERT_EQ(top->InsertSubLine(&iss), S_OK);
    iss.pLine = bottom.Get();
    ASSERT_EQ(middle->InsertSubLine(&iss), S_OK);

    // The first ID is kept so that it can be looked up again after the change and must then fail.
    GUID bottomID{};
    bottom->GetID(&bottomID);
    kv::ComPtr<ILine> found;
    ASSERT_EQ(top->GetSubLine(bottomID, &found), S_OK);
    EXPECT_TRUE(kv::SameObject(found.Get(), bottom->GetUnknown()));

    GUID renamed{};
    CoCreateGuid(&renamed);
    // The line that changes is two levels below the top, so the new ID has to reach the top line's
    // index from there.
    ASSERT_EQ(bottom->SetID(renamed), S_OK);
    EXPECT_EQ(top->GetSubLine(renamed, &found), S_OK);
    EXPECT_EQ(top->GetSubLine(bottomID, &found), E_INVALIDARG);

    GUID middleID{};
    middle->GetID(&middleID);
    // Removing the middle line takes the bottom one with it: two removals are reported, and the
    // bottom line's ID is no longer found.
    EXPECT_EQ(top->RemoveSubLine(middleID, nullptr), S_OK);
    EXPECT_EQ(owner->removed, 2) << "the removed line, then each line below it";
    EXPECT_EQ(top->GetSubLine(renamed, &found), E_INVALIDARG);
    // The owner is declared after the top line and its pointer goes first, so the line is detached
    // while both still exist.
    top->SetSite(nullptr, 0);
}

TEST(JobLine, DelSubLineTakesOnlyJobLines)
{
    auto line = NewJobLine();
    EXPECT_EQ(line->DelSubLine(nullptr), E_POINTER);
    auto stranger = NewJobLine();
    kv::ComPtr<_ILine> disp;
    // DelSubLine takes an _ILine pointer, so the unrelated line is passed through that interface.
    stranger->QueryInterface(IID__ILine, disp.PutVoid());
    EXPECT_EQ(line->DelSubLine(disp.Get()), E_INVALIDARG) << "a job line that is not a sub-line is not found";
}
