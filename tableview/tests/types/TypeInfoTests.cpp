// The type-info objects over the fixture: creation with free IDs and names,
// the setter rule, lookups that fail, lists and pages, and objects on records
// their owner dropped.
#include "ManagerFixture.h"

#include <kvcom/variant.h>

namespace tavrin::types::test {
namespace {

using MasterInfo = kv::ComPtr<IMasterTblViewTypeInfo>;
using LineInfo = kv::ComPtr<ILineTblViewTypeInfo>;
using CellInfo = kv::ComPtr<ICellTblViewTypeInfo>;

// Exercises the master, line, cell, form and GUI objects that the manager hands out. Each test
// gets a new type set and a manager built on it, fetches objects by ID, changes them through their
// setters or creators, and reads the result back through the same or a freshly fetched object.
// Several checks depend on an object working on the live record: a change made through the line
// must show in a cell object fetched earlier.
class TypeInfoTest : public TypeManagerTest {
protected:
    LineInfo Line(const GUID& master, const GUID& line)
    {
        LineInfo info;
        EXPECT_EQ(manager->GetLineViewTypeInfo(master, line, &info), S_OK);
        return info;
    }
    // Copies the returned array into a vector and frees it, so callers can change the line while
    // walking the list. No cells gives an empty vector.
    std::vector<int32_t> CellIDs(ILineTblViewTypeInfo* line)
    {
        CAL ids{};
        EXPECT_EQ(line->GetCellViewTypeIDs(&ids), S_OK);
        std::vector<int32_t> list(ids.pElems, ids.pElems + ids.cElems);
        CoTaskMemFree(ids.pElems);
        return list;
    }

    // Must stay declared before manager, whose initializer takes its address; members are
    // initialized in order of declaration.
    TypeSet types = MakeFixture();
    kv::ComPtr<ITableFormViewTypeManager> manager = NewManager(&types);
};

TEST_F(TypeInfoTest, NewCellViewTakesTheSmallestFreeID)
{
    // The held IDs come first, then the ID expected for the next cell: 0, 1 and 3 leave the gap 2,
    // while 0, 1 and 2 leave no gap and give 3.
    struct Case {
        std::vector<int32_t> held;
        int32_t made;
    } const cases[] = {{{0, 1, 3}, 2}, {{}, 0}, {{1, 2}, 0}, {{0, 1, 2}, 3}};
    const LineInfo line = Line(kMasterA, kLineA2);
    for (const Case& c : cases) {
        // The cases share one line view, so the cells of the case before are removed first.
        for (int32_t id : CellIDs(line))
            ASSERT_EQ(line->DeleteCellViewType(id), S_OK);
        // Each new cell is moved to its wanted ID before the next is created. For 0, 1, 3 the
        // third cell is made as 2 and moved to 3, which opens the gap; for 1, 2 both are made as 0
        // and moved away.
        for (int32_t id : c.held) {
            CellInfo cell;
            ASSERT_EQ(line->CreateCellViewType(&cell), S_OK);
            cell->SetViewCellID(id);
        }
        CellInfo made;
        ASSERT_EQ(line->CreateCellViewType(&made), S_OK);
        int id = -1;
        made->GetViewCellID(&id);
        EXPECT_EQ(id, c.made) << c.held.size();
    }
}

TEST_F(TypeInfoTest, NewLineViewNamesAsTable)
{
    // The suffix starts at (2) and goes up to the first free name. A name differing only in case
    // counts as taken, and a present (2) doesn't block the plain name.
    struct Case {
        std::vector<std::u16string> present;
        std::u16string made;
    } const cases[] = {
        {{u"Вид строки новый", u"Вид строки новый(2)"}, u"Вид строки новый(3)"},
        {{u"вид строки новый"}, u"Вид строки новый(2)"},
        {{u"Вид строки новый(2)"}, u"Вид строки новый"},
        {{}, u"Вид строки новый"},
    };
    for (const Case& c : cases) {
        // A new master per case starts without line views, so names from earlier cases can't take
        // part.
        MasterInfo master;
        ASSERT_EQ(manager->CreateMasterViewType(&master), S_OK);
        for (const std::u16string& name : c.present) {
            LineInfo line;
            ASSERT_EQ(master->CreateLineViewType(&line), S_OK);
            kv::Bstr text(name);
            // renaming in place keeps a name that differs only by case, so
            // each line is renamed from a neutral one
            line->SetTypeName(kv::Bstr(u"x"));
            line->SetTypeName(text);
        }
        LineInfo made;
        ASSERT_EQ(master->CreateLineViewType(&made), S_OK);
        BSTR name = nullptr;
        made->GetTypeName(&name);
        EXPECT_EQ(NameOf(name), c.made);
        GUID masterID{}, viewMaster{};
        master->GetTypeID(&masterID);
        made->GetViewMasterTypeID(&viewMaster);
        EXPECT_EQ(viewMaster, masterID);
        // A new line view isn't empty: it comes with one cell view, numbered 0.
        EXPECT_EQ(CellIDs(made), std::vector<int32_t>{0});
    }
}

TEST_F(TypeInfoTest, NewMasterAndFormViewsAvoidPresentNames)
{
    const auto empty = NewManager();
    std::vector<std::u16string> names;
    for (int i = 0; i < 2; ++i) {
        MasterInfo master;
        ASSERT_EQ(empty->CreateMasterViewType(&master), S_OK);
        BSTR name = nullptr;
        master->GetTypeName(&name);
        names.push_back(NameOf(name));
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Вид расчета новый", u"Вид расчета новый(2)"}));
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(empty->CreateFormViewType(nullptr), S_OK) << "a null out-pointer still creates";
    CAUUID forms{};
    ASSERT_EQ(empty->GetFormViewTypeIDs(&forms), S_OK);
    // Has to stop the test on a wrong count, because the second element is read next.
    ASSERT_EQ(forms.cElems, 2u);
    kv::ComPtr<IFormTblViewTypeInfo> second;
    // The list is expected in creation order, so index 1 is the form made second.
    ASSERT_EQ(empty->GetFormViewTypeInfo(forms.pElems[1], &second), S_OK);
    CoTaskMemFree(forms.pElems);
    BSTR name = nullptr;
    second->GetTypeName(&name);
    EXPECT_EQ(NameOf(name), u"Вид формы табличный(2)");
}

TEST_F(TypeInfoTest, SetterRuleAsTable)
{
    const LineInfo line = Line(kMasterA, kLineA1);
    // the stored data line type keeps the bound cells; another unbinds them
    line->SetDataLineTypeID(kDataLineID);
    CellInfo cell;
    ASSERT_EQ(line->GetCellViewTypeInfo(0, &cell), S_OK);
    int dataCell = 0;
    cell->GetDataCellID(&dataCell);
    EXPECT_EQ(dataCell, 101);
    // The cell object was fetched before this call, yet must report -1 afterwards: the line's
    // setter reaches the record behind it.
    line->SetDataLineTypeID(kDataMasterID);
    cell->GetDataCellID(&dataCell);
    EXPECT_EQ(dataCell, -1);
    CellInfo second;
    ASSERT_EQ(line->GetCellViewTypeInfo(1, &second), S_OK);
    second->GetDataCellID(&dataCell);
    EXPECT_EQ(dataCell, -1);

    line->SetTypeName(kv::Bstr(u"РАБОТА"));
    BSTR name = nullptr;
    line->GetTypeName(&name);
    EXPECT_EQ(NameOf(name), u"Работа") << "a name differing only in case is kept";
    // A name that differs in more than case does replace the old one.
    line->SetTypeName(kv::Bstr(u"Работы"));
    line->GetTypeName(&name);
    EXPECT_EQ(NameOf(name), u"Работы");
    EXPECT_EQ(line->SetTypeName(nullptr), E_INVALIDARG);

    // The fixture text is the same word with a capital letter. Unlike a type name, a change of
    // case alone is stored here.
    cell->SetText(kv::Bstr(u"код"));
    cell->SetText(nullptr);  // leaves the text
    BSTR text = nullptr;
    cell->GetText(&text);
    EXPECT_EQ(NameOf(text), u"код") << "the cell text compares exactly";

    kv::ComPtr<IFormTblViewTypeInfo> form;
    ASSERT_EQ(manager->GetFormViewTypeInfo(kFormID, &form), S_OK);
    // Adding the same ID twice must store it once. With the fixture's own data form that makes 2
    // IDs, and deleting an ID that isn't in the list succeeds without changing the count.
    form->AddDataFormTypeID(kDataMasterID);
    form->AddDataFormTypeID(kDataMasterID);
    EXPECT_EQ(form->DeleteDataFormTypeID(kLineA1), S_OK);
    CAUUID ids{};
    form->GetDataFormTypeIDs(&ids);
    EXPECT_EQ(ids.cElems, 2u);
    CoTaskMemFree(ids.pElems);
}

TEST_F(TypeInfoTest, DeletingAndMissingItemsAnswerAsDocumented)
{
    MasterInfo master;
    ASSERT_EQ(manager->GetMasterViewTypeInfo(kMasterA, &master), S_OK);
    // Deleting a line view that doesn't exist is answered with success, while the cell deletion
    // below reports a missing ID as an invalid argument.
    EXPECT_EQ(master->DeleteLineViewType(kFormID), S_OK);
    const LineInfo line = Line(kMasterA, kLineA1);
    EXPECT_EQ(line->DeleteCellViewType(7), E_INVALIDARG);
    CellInfo none;
    EXPECT_EQ(line->GetCellViewTypeInfo(7, &none), E_INVALIDARG);
    EXPECT_FALSE(none);
    LineInfo noLine;
    // This line exists, but under the other master; the lookup must not reach beyond its own
    // master.
    EXPECT_EQ(master->GetLineViewTypeInfo(kLineB1, &noLine), E_INVALIDARG);
    EXPECT_EQ(master->GetLineViewTypeInfoByDLTID(kDataLineID, &noLine), S_OK);
    // A null out-pointer still creates. The line had cells 0 and 1, so the new one gets 2.
    EXPECT_EQ(line->CreateCellViewType(nullptr), S_OK);
    EXPECT_EQ(CellIDs(line), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(master->CreateLineViewType(nullptr), S_OK);
    CAUUID lines{};
    master->GetLineViewTypeIDs(&lines);
    // Two lines from the fixture plus the one just created.
    EXPECT_EQ(lines.cElems, 3u);
    CoTaskMemFree(lines.pElems);
}

TEST_F(TypeInfoTest, PagesOfEachObject)
{
    MasterInfo master;
    manager->GetMasterViewTypeInfo(kMasterA, &master);
    kv::ComPtr<IFormTblViewTypeInfo> form;
    manager->GetFormViewTypeInfo(kFormID, &form);
    kv::ComPtr<IFormViewGuiProfileTypeInfo> gui;
    ASSERT_EQ(form->GetGuiProfileTypeInfo(&gui), S_OK);
    const LineInfo line = Line(kMasterA, kLineA1);
    // The table holds plain pointers without references; the smart pointers above keep the objects
    // alive while it is walked.
    struct Case {
        IUnknown* object;
        GUID page;
    } const cases[] = {
        {master.Get(), CLSID_QMTableMasterViewTypeInfoPropPage},
        {line.Get(), CLSID_QMTableLineViewTypeInfoPropPage},
        {form.Get(), CLSID_QMTableFormViewTypeInfoPropPage},
        {gui.Get(), GUID{}},
        {manager.Get(), GUID{}},
    };
    for (const Case& c : cases) {
        CAUUID pages{};
        ASSERT_EQ(As<ISpecifyPropertyPages>(c.object)->GetPages(&pages), S_OK);
        // Objects without a page of their own still answer with one element, a zero GUID, rather
        // than an empty list.
        ASSERT_EQ(pages.cElems, 1u);
        EXPECT_EQ(pages.pElems[0], c.page);
        CoTaskMemFree(pages.pElems);
    }
    int location = -1;
    gui->GetLocation(&location);
    EXPECT_EQ(location, GUI_LOCATION_TEXT);
}

TEST_F(TypeInfoTest, ObjectsOnDroppedRecordsStayUsable)
{
    MasterInfo master;
    ASSERT_EQ(manager->GetMasterViewTypeInfo(kMasterB, &master), S_OK);
    const LineInfo line = Line(kMasterB, kLineB1);
    CellInfo cell;
    ASSERT_EQ(line->GetCellViewTypeInfo(0, &cell), S_OK);
    // Deleting this master and then clearing the manager takes the records out of the tree while
    // master, line and cell are still held.
    ASSERT_EQ(manager->DeleteMasterViewType(kMasterB), S_OK);
    ASSERT_EQ(manager->Clear(), S_OK);
    BSTR text = nullptr;
    ASSERT_EQ(cell->GetText(&text), S_OK);
    EXPECT_EQ(NameOf(text), u"Всего");
    // Editing goes on outside the tree: the line gives up its cell, and the cell object then still
    // accepts a text although no line lists it.
    EXPECT_EQ(line->DeleteCellViewType(0), S_OK);
    EXPECT_EQ(cell->SetText(kv::Bstr(u"после")), S_OK);
    BSTR name = nullptr;
    master->GetTypeName(&name);
    EXPECT_EQ(NameOf(name), u"Итоги");
    // The manager itself no longer knows the ID, even though an object for that master is still in
    // use.
    EXPECT_EQ(manager->DeleteMasterViewType(kMasterB), E_INVALIDARG);
}

}  // namespace
}  // namespace tavrin::types::test
