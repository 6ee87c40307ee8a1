// The type manager: its tree for the designer, the form views of a data
// form, creating and deleting through nodes, identities, and its storage.
#include "ManagerFixture.h"

#include "types/TypeStreams.h"

#include <kvcom/text.h>
#include <kvcom/variant.h>

namespace tavrin::types::test {
namespace {

// Checks what the manager shows the designer and how it acts on node types and IDs. Node and Tree
// turn the manager's flat node array into values that compare as a whole, closing row included, so
// a wrong ID, parent or order fails a test. Other tests change a manager through nodes and look
// the items up again, or send it through storages and compare streams and trees. Types placed in a
// TypeSet are set up before NewManager receives it.
struct Node {
    int id, parent;
    std::u16string text;
    bool bold;
    GUID type, typeID;
    bool operator==(const Node&) const = default;
};

std::vector<Node> Tree(ITableFormViewTypeManager* manager)
{
    FVTM_TREE_NODE_INFO_STRUCT* nodes = nullptr;
    EXPECT_EQ(manager->GetTree(&nodes), S_OK);
    std::vector<Node> tree;
    // The array comes without a count: a row with node ID -1 ends it. That row is copied before
    // the loop stops, so expected trees must list it too.
    for (int i = 0;; ++i) {
        const FVTM_TREE_NODE_INFO_STRUCT& n = nodes[i];
        tree.push_back({n.iNodeID, n.iParNodeID, NameOf(n.bstrNodeText), n.bIsBold != 0, n.guidTypeID, n.guidID});
        if (n.iNodeID == -1)
            break;
    }
    CoTaskMemFree(nodes);
    return tree;
}

using TypeManagerTests = TypeManagerTest;

TEST_F(TypeManagerTests, EmptyManagerTree)
{
    const auto manager = NewManager();
    // The root and both folders exist even without types. The closing row has parent 0, not -1,
    // and a text that NameOf gives as (null).
    const std::vector<Node> expected = {
        {0, -1, u"Табличные", true, FVTM_NODE_TABLE_ROOT, {}},
        {1, 0, u"Виды расчетов", true, FVTM_NODE_MASTER_VIEWS, {}},
        {2, 0, u"Виды форм", true, FVTM_NODE_FORM_VIEWS, {}},
        {-1, 0, u"(null)", false, {}, {}},
    };
    EXPECT_EQ(Tree(manager), expected);
}

TEST_F(TypeManagerTests, TreeOfOneMasterWithTwoLinesAndOneForm)
{
    TypeSet types = MakeFixture();
    // Leaves one master, so the numbering in the expected tree stays easy to follow.
    types.masters.pop_back();
    const auto manager = NewManager(&types);
    const std::vector<Node> expected = {
        {0, -1, u"Табличные", true, FVTM_NODE_TABLE_ROOT, {}},
        {1, 0, u"Виды расчетов", true, FVTM_NODE_MASTER_VIEWS, {}},
        {2, 1, u"Расчет", false, FVTM_NODE_MASTER_VIEW, kMasterA},
        {3, 2, u"Виды строк", true, FVTM_NODE_LINE_VIEWS, {}},
        {4, 3, u"Работа", false, FVTM_NODE_LINE_VIEW, kLineA1},
        {5, 3, u"Пустая", false, FVTM_NODE_LINE_VIEW, kLineA2},
        {6, 0, u"Виды форм", true, FVTM_NODE_FORM_VIEWS, {}},
        {7, 6, u"Табличный", false, FVTM_NODE_FORM_VIEW, kFormID},
        {-1, 0, u"(null)", false, {}, {}},
    };
    EXPECT_EQ(Tree(manager), expected);
}

TEST_F(TypeManagerTests, FormViewsOfADataForm)
{
    TypeSet types = MakeFixture();
    // This form view gets no data form, so it may appear when all form views are asked for but not
    // under a certain data form.
    types.CreateForm()->name = u"Второй";
    const auto manager = NewManager(&types);
    // A zero ID asks for all form views, a known data form for those bound to it, and an ID that
    // no form view lists gives an empty array with S_OK.
    struct Case {
        GUID dataForm;
        std::vector<std::u16string> names;
    } const cases[] = {
        {GUID{}, {u"Табличный", u"Второй"}},
        {kDataFormID, {u"Табличный"}},
        {kMasterA, {}},
    };
    for (const Case& c : cases) {
        FVTM_FORM_VIEW_TYPE_INFO_STRUCT* descs = nullptr;
        ASSERT_EQ(manager->GetFormViewDescs(c.dataForm, &descs), S_OK);
        std::vector<std::u16string> names;
        size_t i = 0;
        // As with the tree there is no count; the array ends at a zero type ID, and that closing
        // row has a null name.
        for (; descs[i].guidTypeID != GUID{}; ++i)
            names.push_back(NameOf(descs[i].bstrName));
        EXPECT_EQ(descs[i].bstrName, nullptr);
        CoTaskMemFree(descs);
        EXPECT_EQ(names, c.names);
    }
    kv::ComPtr<IFormTblViewTypeInfo> none;
    // The single lookup treats an unknown data form as an error, where the list above just comes
    // back empty.
    EXPECT_EQ(manager->GetFormViewTypeInfoByDFTID(kMasterA, &none), E_INVALIDARG);
    EXPECT_EQ(manager->GetFormViewTypeInfoByDFTID(kDataFormID, &none), S_OK);
}

TEST_F(TypeManagerTests, CreateAndDeleteThroughNodes)
{
    TypeSet types = MakeFixture();
    const auto manager = NewManager(&types);
    // A marker that none of the expected results equals, so a call that leaves its out-parameters
    // alone can be told from one that writes them.
    const GUID untouched = kv::MakeGuid("99999999-0000-0000-0000-000000000099");
    // Folder nodes create an item of their kind. The lines folder needs the ID of a line to find
    // the master; with the zero ID that Tree shows for the folder itself, nothing is made.
    struct Case {
        const char* name;
        GUID nodeType, id;
        bool creates;
        GUID madeType;
    } const cases[] = {
        {"root", FVTM_NODE_TABLE_ROOT, {}, false, {}},
        {"line view", FVTM_NODE_LINE_VIEW, kLineA1, false, {}},
        {"masters folder", FVTM_NODE_MASTER_VIEWS, {}, true, FVTM_NODE_MASTER_VIEW},
        {"forms folder", FVTM_NODE_FORM_VIEWS, {}, true, FVTM_NODE_FORM_VIEW},
        {"lines folder with a line's ID", FVTM_NODE_LINE_VIEWS, kLineB1, true, FVTM_NODE_LINE_VIEW},
        {"lines folder with its own ID", FVTM_NODE_LINE_VIEWS, {}, false, {}},
    };
    for (const Case& c : cases) {
        GUID type = untouched, id = untouched;
        // The answer is S_OK whether or not something was created, so the out-parameters have to
        // tell the cases apart.
        EXPECT_EQ(manager->CreateElement(c.nodeType, c.id, &type, &id), S_OK) << c.name;
        EXPECT_EQ(type, c.creates ? c.madeType : untouched) << c.name;
        EXPECT_EQ(id != untouched, c.creates) << c.name;
    }
    CAUUID lines{};
    ASSERT_EQ(manager->GetLineViewTypeIDs(kMasterB, &lines), S_OK);
    // The line made through the ID of line B1 must land in that line's master: one from the
    // fixture plus one new.
    EXPECT_EQ(lines.cElems, 2u);
    CoTaskMemFree(lines.pElems);
    // The 4 stands for the root, two folders and the closing row. Each master adds itself and a
    // lines folder, so the total is 4 + 6 + 4 + 2 = 16 rows.
    EXPECT_EQ(Tree(manager).size(), 4u + 2 * 3 + 4 + 2);  // 3 masters, 4 lines, 2 forms

    // The direct call reports a missing master, but the same ID through DeleteElement below is
    // accepted with S_OK.
    EXPECT_EQ(manager->DeleteMasterViewType(kFormID), E_INVALIDARG);
    EXPECT_EQ(manager->DeleteElement(FVTM_NODE_MASTER_VIEW, kFormID), S_OK);
    EXPECT_EQ(manager->DeleteElement(FVTM_NODE_LINE_VIEW, kLineA1), S_OK);
    EXPECT_EQ(manager->DeleteElement(FVTM_NODE_FORM_VIEW, kFormID), S_OK);
    EXPECT_EQ(manager->DeleteElement(FVTM_NODE_MASTER_VIEW, kMasterB), S_OK);
    kv::ComPtr<IMasterTblViewTypeInfo> gone;
    EXPECT_EQ(manager->GetMasterViewTypeInfo(kMasterB, &gone), E_INVALIDARG);
    kv::ComPtr<ILineTblViewTypeInfo> line;
    EXPECT_EQ(manager->GetLineViewTypeInfo(kMasterA, kLineA1, &line), E_INVALIDARG);
    // Deleting line A1 must leave its sibling in the same master.
    EXPECT_EQ(manager->GetLineViewTypeInfo(kMasterA, kLineA2, &line), S_OK);
}

TEST_F(TypeManagerTests, IdentityNamesAndPageProviders)
{
    TypeSet types = MakeFixture();
    const auto manager = NewManager(&types);
    CLSID clsid{};
    EXPECT_EQ(manager->GetFormViewCLSID(&clsid), S_OK);
    // The view's class ID is a different one from the manager's own, which the type ID and the
    // persistence class ID below share.
    EXPECT_EQ(clsid, kv::MakeGuid("0F77B102-AAE6-11D5-ADD1-EF7A7548090C"));
    EXPECT_EQ(manager->GetTypeID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_QMTableFormViewTypeManager);
    EXPECT_EQ(As<IPersistXml>(manager.Get())->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_QMTableFormViewTypeManager);
    BSTR name = nullptr;
    manager->GetName1(&name);
    EXPECT_EQ(NameOf(name), u"Таблица");
    manager->GetName2(&name);
    EXPECT_EQ(NameOf(name), u"Таблица");

    // Failures differ by node type: a missing line gives E_FAIL, a missing master E_INVALIDARG,
    // and a folder has no provider at all. A line is found by its ID alone, without its master.
    struct Case {
        GUID nodeType, id;
        HRESULT hr;
        GUID page;
    } const cases[] = {
        {FVTM_NODE_LINE_VIEW, kLineB1, S_OK, CLSID_QMTableLineViewTypeInfoPropPage},
        {FVTM_NODE_LINE_VIEW, kFormID, E_FAIL, {}},
        {FVTM_NODE_MASTER_VIEW, kMasterA, S_OK, CLSID_QMTableMasterViewTypeInfoPropPage},
        {FVTM_NODE_MASTER_VIEW, kFormID, E_INVALIDARG, {}},
        {FVTM_NODE_FORM_VIEW, kFormID, S_OK, CLSID_QMTableFormViewTypeInfoPropPage},
        {FVTM_NODE_FORM_VIEWS, {}, E_FAIL, {}},
    };
    for (const Case& c : cases) {
        kv::ComPtr<ISpecifyPropertyPages> provider;
        EXPECT_EQ(manager->GetPropPageProvider(c.nodeType, c.id, &provider), c.hr);
        // The failing rows have no provider to ask for pages.
        if (c.hr != S_OK)
            continue;
        CAUUID pages{};
        provider->GetPages(&pages);
        EXPECT_EQ(pages.pElems[0], c.page);
        CoTaskMemFree(pages.pElems);
    }
}

TEST_F(TypeManagerTests, StorageRoundTripAndAStorageWithoutForms)
{
    TypeSet types = MakeFixture();
    const auto manager = NewManager(&types);
    const kv::ComPtr<IStorage> storage = MemoryStorage();
    ASSERT_EQ(As<IPersistStorage>(manager.Get())->Save(storage, TRUE), S_OK);

    const auto loaded = NewManager();
    ASSERT_EQ(As<IPersistStorage>(loaded.Get())->Load(storage), S_OK);
    const auto again = MemoryStorage();
    // Saving what was loaded and comparing both streams byte by byte covers each stored field
    // without naming it.
    ASSERT_EQ(As<IPersistStorage>(loaded.Get())->Save(again, TRUE), S_OK);
    for (const char16_t* name : {kMasterStream, kFormStream}) {
        kv::ComPtr<IStream> first, second;
        ASSERT_EQ(storage->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &first), S_OK);
        ASSERT_EQ(again->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &second), S_OK);
        std::vector<uint8_t> a(4096), b(4096);
        ULONG na = 0, nb = 0;
        first->Read(a.data(), ULONG(a.size()), &na);
        second->Read(b.data(), ULONG(b.size()), &nb);
        // Cuts both buffers to the bytes really read, so a difference in length also shows up in
        // the comparison.
        a.resize(na), b.resize(nb);
        EXPECT_EQ(a, b) << kv::ToUtf8(name);
        // Two empty streams would compare equal; the length check rules that out.
        EXPECT_GT(na, 4u);
    }

    // This storage gets the master stream but no form stream, and the load must fail with the
    // error for the missing one.
    const auto noForms = MemoryStorage();
    kv::ComPtr<IStream> masters;
    ASSERT_EQ(noForms->CreateStream(kMasterStream, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &masters),
              S_OK);
    const HRESULT hr = As<IPersistStorage>(loaded.Get())->Load(noForms);
    EXPECT_EQ(hr, STG_E_FILENOTFOUND);
    // loaded still holds the types from the first load, so its tree must match that of the manager
    // they were saved from.
    EXPECT_EQ(Tree(loaded), Tree(manager)) << "a refused load leaves the types";
    EXPECT_EQ(As<IPersistStorage>(loaded.Get())->Load(nullptr), E_INVALIDARG);
}

}  // namespace
}  // namespace tavrin::types::test
