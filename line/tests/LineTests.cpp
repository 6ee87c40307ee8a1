// The generic line: building from a type, cells, change reports, the script
// face of cells and the line's own answers.
#include "LineFixture.h"

#include <kvcom/errorinfo.h>

#include <climits>
#include <tuple>

namespace ostrel::test {
namespace {

// Drives a generic line through its COM and script interfaces and compares the answers with
// literal values. Most tests turn a type description into a line with NewLine and read it back by
// cell ID, by name or through an enumerator. Tests of change reports first attach the fixture's
// owner with SetSite and a cookie; the owner then keeps a text per report, such as "cell 42 L 100"
// for cookie 42, line L and cell 100. The site has to be set before the write or call whose report
// is expected.
TEST_F(LineTest, InitBuildsCellsWithInitialValuesFromTheType)
{
    auto line = NewLine(job);
    tagCAL ids{};
    ASSERT_EQ(line->GetCellIDs(&ids), S_OK);
    // The IDs are copied out before the array is freed with CoTaskMemFree, since the caller owns
    // what GetCellIDs allocates.
    std::vector<LONG> got(ids.pElems, ids.pElems + ids.cElems);
    CoTaskMemFree(ids.pElems);
    EXPECT_EQ(got, (std::vector<LONG>{100, 101, 102}));
    EXPECT_EQ(CellValue(line, 100), 5);
    EXPECT_EQ(CellValue(line, 102), 7);
    kv::Bstr name;
    ASSERT_EQ(line->GetTypeName(&name), S_OK);
    EXPECT_EQ(name.Str(), u"Работа");
    GUID type{};
    line->GetType(&type);
    EXPECT_EQ(type, kJobType);
}

TEST_F(LineTest, CellsWithoutInitialValueOrWithRepeatedIdAreLeftOut)
{
    TypeDef t = job;
    // Cell 2 carries false in its last field and gets no cell. The second entry with ID 1 is
    // dropped, so cell 1 keeps the first entry's value 1 and not 9, and the IDs left are 1 and 3.
    t.cells = {{1, u"A", 1, 0}, {2, u"NoInit", 0, 0, false}, {1, u"Again", 9, 0}, {3, u"C", 3, 0}};
    auto line = NewLine(t);
    tagCAL ids{};
    line->GetCellIDs(&ids);
    std::vector<LONG> got(ids.pElems, ids.pElems + ids.cElems);
    CoTaskMemFree(ids.pElems);
    EXPECT_EQ(got, (std::vector<LONG>{1, 3}));
    EXPECT_EQ(CellValue(line, 1), 1);
}

TEST_F(LineTest, GetCellByIdFindsCellsWithAndWithoutGaps)
{
    auto contiguous = NewLine(job);
    auto gaps = NewLine(resource);
    TypeDef unorderedType = resource;
    // The order of the type is not the order of the IDs, so neither the first nor the last cell
    // bounds them by position. ID 11 lies inside the range 3 to 12 and must still be missing.
    unorderedType.cells = {{10, u"A", 1, 0}, {3, u"B", 2, 0}, {12, u"C", 3, 0}, {7, u"D", 4, 0}};
    auto unordered = NewLine(unorderedType);
    // A run, a gap of one, a run, a wide gap and a last run, as resource types have.
    TypeDef runsType = resource;
    runsType.cells = {{0, u"A", 1, 0}, {1, u"B", 2, 0},  {3, u"C", 3, 0}, {4, u"D", 4, 0},
                      {10, u"E", 5, 0}, {11, u"F", 6, 0}, {12, u"G", 7, 0}};
    auto runs = NewLine(runsType);
    // IDs too far apart for a table of positions, and the extremes of an int.
    TypeDef spreadType = resource;
    // The distances probe integer overflow: from the lowest ID to INT_MAX it is 2,147,483,647 +
    // 2,000,000,000 = 4,147,483,647, more than a 32-bit int holds. A wrapped offset could land on
    // a wrong cell instead of giving E_INVALIDARG.
    spreadType.cells = {{5, u"A", 1, 0}, {1'000'000, u"B", 2, 0}, {-2'000'000'000, u"C", 3, 0}};
    auto spread = NewLine(spreadType);
    // Cells created after the type's, near them and far from them.
    auto created = NewLine(job);
    auto extra = Make<CTestData>();
    extra->put_Int(8);
    ASSERT_EQ(created->CreateCell(90, kv::Bstr(u"Near"), CLSID_TestIntData, extra, 0), S_OK);
    // A fresh data object, so that the 8 expected of cell 90 does not depend on whether CreateCell
    // keeps the object it is handed or copies it.
    extra = Make<CTestData>();
    extra->put_Int(9);
    ASSERT_EQ(created->CreateCell(50'000'000, kv::Bstr(u"Far"), CLSID_TestIntData, extra, 0), S_OK);
    // Rows hold plain pointers; the smart pointers above keep the lines alive for the whole loop.
    // A value of -1 marks a missing cell, so no real cell here may hold -1.
    struct Case {
        ILine* line;
        int id;
        HRESULT hr;
        int value;
    } cases[] = {
        {contiguous, 100, S_OK, 5}, {contiguous, 102, S_OK, 7}, {contiguous, 103, E_INVALIDARG, -1},
        {gaps, 5, S_OK, 1},         {gaps, 9, S_OK, 2},         {gaps, 20, S_OK, 3},
        {gaps, 6, E_INVALIDARG, -1}, {gaps, -3, E_INVALIDARG, -1}, {gaps, 21, E_INVALIDARG, -1},
        {unordered, 10, S_OK, 1},   {unordered, 3, S_OK, 2},    {unordered, 12, S_OK, 3},
        {unordered, 7, S_OK, 4},    {unordered, 11, E_INVALIDARG, -1},
        {runs, 0, S_OK, 1},         {runs, 1, S_OK, 2},         {runs, 3, S_OK, 3},
        {runs, 4, S_OK, 4},         {runs, 10, S_OK, 5},        {runs, 11, S_OK, 6},
        {runs, 12, S_OK, 7},        {runs, 2, E_INVALIDARG, -1}, {runs, 5, E_INVALIDARG, -1},
        {runs, 9, E_INVALIDARG, -1}, {runs, 13, E_INVALIDARG, -1}, {runs, -1, E_INVALIDARG, -1},
        {runs, INT_MIN, E_INVALIDARG, -1}, {runs, INT_MAX, E_INVALIDARG, -1},
        {spread, 5, S_OK, 1},       {spread, 1'000'000, S_OK, 2}, {spread, -2'000'000'000, S_OK, 3},
        {spread, 6, E_INVALIDARG, -1}, {spread, INT_MIN, E_INVALIDARG, -1}, {spread, INT_MAX, E_INVALIDARG, -1},
        {created, 100, S_OK, 5},    {created, 90, S_OK, 8},     {created, 50'000'000, S_OK, 9},
        {created, 91, E_INVALIDARG, -1},
    };
    for (const Case& c : cases) {
        kv::ComPtr<ICell> cell;
        EXPECT_EQ(c.line->GetCellByID(c.id, &cell), c.hr) << c.id;
        EXPECT_EQ(CellValue(c.line, c.id), c.value) << c.id;
        // The same cell read with no cell object; a missing cell is left to the cell objects.
        kv::ComPtr<ICellValues> values;
        ASSERT_EQ(c.line->QueryInterface(IID_ICellValues, values.PutVoid()), S_OK);
        // Starts at -1, the value a missing cell is expected to show. For ID 103 of the contiguous
        // line GetCellByID answers E_INVALIDARG, while ReadCellInt answers E_NOTIMPL and the
        // variable must still end as -1.
        int direct = -1;
        EXPECT_EQ(values->ReadCellInt(c.id, &direct), c.hr == S_OK ? S_OK : E_NOTIMPL) << c.id;
        EXPECT_EQ(direct, c.value) << c.id;
        // Its data object, as the cell object gives it.
        kv::ComPtr<_IData> data;
        EXPECT_EQ(values->ReadCellData(c.id, &data), c.hr) << c.id;
        // Pointers are compared, not values: an equal copy of the data object would fail.
        EXPECT_EQ(data.Get(), CellData(c.line, c.id).Get()) << c.id;
    }
}

TEST_F(LineTest, GetCellByNameIgnoresLetterCase)
{
    auto line = NewLine(job);
    kv::ComPtr<ICellValues> values;
    ASSERT_EQ(line->QueryInterface(IID_ICellValues, values.PutVoid()), S_OK);
    // "Volum" is a mere prefix of "Volume" and must not match, so ignoring case does not loosen
    // the length of the name.
    const std::tuple<const char16_t*, HRESULT, int> cases[] = {
        {u"Volume", S_OK, 100}, {u"VOLUME", S_OK, 100}, {u"cost", S_OK, 102}, {u"Volum", E_INVALIDARG, -1}};
    for (auto [name, hr, id] : cases) {
        kv::ComPtr<ICell> cell;
        EXPECT_EQ(line->GetCellByName(kv::Bstr(name), &cell), hr);
        // The ID the line tells for the name is the one of the cell found by name.
        int found = -1;
        EXPECT_EQ(values->FindCellID(name, &found), hr);
        EXPECT_EQ(found, id);
    }
    kv::ComPtr<ICell> cell;
    EXPECT_EQ(line->GetCellByName(nullptr, &cell), E_INVALIDARG);
}

TEST_F(LineTest, WritingANotifyingCellReportsOnceToTheOwner)
{
    auto line = NewLine(job, "L");
    // The cookie 42 has no meaning to the line; it comes back in the report, which lets an owner
    // tell its lines apart.
    ASSERT_EQ(line->SetSite(owner, 42), S_OK);
    CellData(line, 100)->put_Int(11);  // notifying
    CellData(line, 100)->put_Int(11);  // no change
    CellData(line, 101)->put_Int(3);   // not notifying
    EXPECT_EQ(owner->events, (std::vector<std::string>{"cell 42 L 100"}));
}

TEST_F(LineTest, WritingThroughTheDispatchFaceReportsToo)
{
    auto line = NewLine(job, "L");
    line->SetSite(owner, 5);
    kv::ComPtr<_ILine> disp;
    ASSERT_EQ(line->QueryInterface(IID__ILine, disp.PutVoid()), S_OK);
    kv::ComPtr<_ICells> cells;
    ASSERT_EQ(disp->get_Cells(&cells), S_OK);
    kv::Variant item;
    // The item is reached as a script would reach it, by a name in mixed case. The write goes to
    // the dispatch object in the variant, and CellValue then reads 99 from the line, which shows
    // that the item is the cell's own data and not a copy.
    ASSERT_EQ(cells->get_Item(kv::Variant(u"cOsT"), &item), S_OK);
    ASSERT_EQ(item.vt, VT_DISPATCH);
    kv::ComPtr<_IData> data;
    ASSERT_EQ(item.pdispVal->QueryInterface(IID__IData, data.PutVoid()), S_OK);
    data->put_Int(99);
    EXPECT_EQ(owner->events, (std::vector<std::string>{"cell 5 L 102"}));
    EXPECT_EQ(CellValue(line, 102), 99);
}

TEST_F(LineTest, CellCollectionItemAnswers)
{
    auto line = NewLine(job);
    kv::ComPtr<_ICells> cells;
    static_cast<CLine*>(line.Get())->get_Cells(&cells);
    // Any integer width tried here works as an ID, and a string is taken as a name without regard
    // to case. A double is refused as a type even though 1.0 could be converted, and an unknown ID
    // or name has an answer of its own, different from GetCellByID's E_INVALIDARG.
    struct Case {
        kv::Variant index;
        HRESULT hr;
    } cases[] = {
        {kv::Variant(LONG(101)), S_OK},
        {kv::Variant(101, VT_I2), S_OK},
        {kv::Variant(u"name"), S_OK},
        {kv::Variant(LONG(7)), DISP_E_MEMBERNOTFOUND},
        {kv::Variant(u"none"), DISP_E_MEMBERNOTFOUND},
        {kv::Variant(1.0), DISP_E_BADVARTYPE},
    };
    for (auto& c : cases) {
        kv::Variant out;
        EXPECT_EQ(cells->get_Item(c.index, &out), c.hr);
    }
    int count = 0;
    cells->get_Count(&count);
    EXPECT_EQ(count, 3);
}

TEST_F(LineTest, OnCellDataChangedChecksTheCookie)
{
    auto line = NewLine(job, "L");
    line->SetSite(owner, 1);
    // The argument is the cookie of a cell, not its ID or the owner's cookie. In this type cookie
    // 2 leads to cell 102, while 7 belongs to no cell.
    EXPECT_EQ(line->OnCellDataChanged(7), E_INVALIDARG);
    EXPECT_EQ(line->OnCellDataChanged(1), E_INVALIDARG);  // a silent cell keeps cookie 0
    EXPECT_EQ(line->OnCellDataChanged(2), S_OK);
    EXPECT_EQ(owner->events, (std::vector<std::string>{"cell 1 L 102"}));
}

TEST_F(LineTest, CreateCellAnnouncesANotifyingCellOnce)
{
    auto line = NewLine(job, "L");
    line->SetSite(owner, 3);
    auto value = Make<CTestData>();
    value->put_Int(12);
    EXPECT_EQ(line->CreateCell(500, kv::Bstr(u"Extra"), CLSID_TestIntData, value, 1), S_OK);
    // A repeated ID is refused even under another name, and the refused call must add no second
    // report.
    EXPECT_EQ(line->CreateCell(500, kv::Bstr(u"Again"), CLSID_TestIntData, value, 1), E_FAIL);
    EXPECT_EQ(CellValue(line, 500), 12);
    EXPECT_EQ(owner->events, (std::vector<std::string>{"cell 3 L 500"}));
}

TEST_F(LineTest, ScriptsAreFoundByExactName)
{
    auto line = NewLine(job);
    EXPECT_EQ(line->ExecuteScript(kv::Bstr(u"Check")), S_OK);
    // S_FALSE is a success code, so SUCCEEDED could not tell a script that ran from one that was
    // not found; the exact value matters. Unlike cell names, script names respect letter case.
    EXPECT_EQ(line->ExecuteScript(kv::Bstr(u"check")), S_FALSE);
    EXPECT_EQ(line->ExecuteScript(kv::Bstr(u"OnCreate")), S_OK);  // empty text runs nothing
    EXPECT_EQ(line->ExecuteScript(kv::Bstr(u"Missing")), S_FALSE);
}

TEST_F(LineTest, LevelAndHostFollowTheOwner)
{
    BuildTree();
    struct Case {
        ILine* line;
        int level;
    } cases[] = {{top, 0}, {a, 1}, {a1, 2}, {a11, 3}};
    for (auto& c : cases) {
        // Starts at -2, which no row expects, so a call that leaves the variable alone cannot
        // pass.
        int level = -2;
        EXPECT_EQ(c.line->GetLevel(&level), S_OK);
        EXPECT_EQ(level, c.level);
    }
    // With no owner the level is -1, one less than the 0 of a top line, and get_Parent fails.
    auto lone = NewLine(job);
    int level = 0;
    lone->GetLevel(&level);
    EXPECT_EQ(level, -1);
    kv::ComPtr<IUnknown> host;
    a1->GetHost(&host);
    // Interface pointers of one COM object may differ in address, so the host is compared by
    // object identity.
    EXPECT_TRUE(kv::SameObject(host, a));
    kv::ComPtr<IDispatch> parent;
    EXPECT_EQ(static_cast<CLine*>(a1.Get())->get_Parent(&parent), S_OK);
    EXPECT_EQ(static_cast<CLine*>(lone.Get())->get_Parent(&parent), E_FAIL);
}

TEST_F(LineTest, CellEnumeratorHandsOutOneCellPerCall)
{
    auto line = NewLine(job);
    kv::ComPtr<IEnumCell> e;
    ASSERT_EQ(line->GetCellEnum(&e), S_OK);
    std::vector<int> ids;
    for (;;) {
        // Room for five cells is offered, yet each call fills just the first slot and still
        // answers S_OK. Callers must therefore loop until another answer comes and not take S_OK
        // to mean a full array.
        ICell* cells[5] = {};
        if (e->Next(5, cells, nullptr) != S_OK)
            break;
        int id = 0;
        cells[0]->GetID(&id);
        ids.push_back(id);
        EXPECT_EQ(cells[1], nullptr);
        // The array holds plain pointers, so the reference that Next hands over is released by
        // hand.
        cells[0]->Release();
    }
    EXPECT_EQ(ids, (std::vector<int>{100, 101, 102}));
    EXPECT_EQ(e->Skip(1), S_FALSE);
    kv::ComPtr<IEnumCell> clone;
    EXPECT_EQ(e->Clone(&clone), E_UNEXPECTED);
}

TEST_F(LineTest, QueryInterfaceGivesTheDispatchFaceAsIdentity)
{
    auto line = NewLine(job);
    kv::ComPtr<IUnknown> unk;
    kv::ComPtr<_ILine> disp;
    line->QueryInterface(IID_IUnknown, unk.PutVoid());
    line->QueryInterface(IID__ILine, disp.PutVoid());
    // COM requires one IUnknown pointer per object. Here it must be the one of the dispatch
    // interface.
    EXPECT_EQ(unk.Get(), static_cast<IUnknown*>(disp.Get()));
    GUID clsid{};
    line->GetClassID(&clsid);
    EXPECT_EQ(clsid, CLSID_QMLine);
}

TEST_F(LineTest, DispatchNamesReachTheLine)
{
    auto line = NewLine(job);
    kv::ComPtr<IDispatch> disp;
    line->QueryInterface(IID_IDispatch, disp.PutVoid());
    // The lower-case spelling checks that names are resolved without regard to case. The cast is
    // needed because LPOLESTR points to non-const characters.
    LPOLESTR names[] = {const_cast<LPOLESTR>(u"typename")};
    DISPID id = -1;
    ASSERT_EQ(disp->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    EXPECT_EQ(id, DISPID_ILINE_TYPENAME);
    DISPPARAMS none{};
    kv::Variant result;
    ASSERT_EQ(disp->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
    ASSERT_EQ(result.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(result.bstrVal), u"Работа");
}

}  // namespace
}  // namespace ostrel::test
