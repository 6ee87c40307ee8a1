// The network view type manager as the host and the designer meet it:
// created from the test registry, then driven through its interfaces (names,
// the designer's tree, creating and deleting, type infos, storage).
#include "ManagerSupport.h"

#include <kvcom/guid.h>
#include <kvcom/text.h>

#include <unistd.h>

#include <cstdio>
#include <memory>

namespace nodrel::test {
namespace {

// One row of the designer's tree, copied out of the manager's array so that it outlives the array.
struct Node {
    int id, parent;
    std::u16string text;
    int bold;
    GUID kind, typeID;
};

// Walks the array up to the row whose ID is -1 and keeps that row as the last element. Sizes
// therefore count it: a manager without types gives four folders and the end row, 5 in all.
std::vector<Node> Tree(INetFormViewTypeManager* manager)
{
    FVTM_TREE_NODE_INFO_STRUCT* nodes = nullptr;
    EXPECT_EQ(manager->GetTree(&nodes), S_OK);
    std::vector<Node> tree;
    for (auto* n = nodes;; ++n) {
        // The texts are separate allocations that freeing the array would not release, so each one
        // is taken over here first.
        tree.push_back({n->iNodeID, n->iParNodeID, Take(n->bstrNodeText), n->bIsBold, n->guidTypeID, n->guidID});
        if (n->iNodeID == -1)
            break;
    }
    CoTaskMemFree(nodes);
    return tree;
}

TEST(NetTypeManager, IdentityNamesAndAggregation)
{
    auto manager = NewManager();
    ASSERT_TRUE(manager);
    GUID id{};
    EXPECT_EQ(manager->GetTypeID(&id), S_OK);
    EXPECT_EQ(id, CLSID_QMNetFormViewTypeManager);
    EXPECT_EQ(As<IPersistStorage>(manager.Get())->GetClassID(&id), S_OK);
    EXPECT_EQ(id, CLSID_QMNetFormViewTypeManager);
    EXPECT_EQ(manager->GetFormViewCLSID(&id), S_OK);
    EXPECT_EQ(id, kv::MakeGuid("3484E617-46FF-446E-87DF-594E49BC0F92"));
    EXPECT_EQ(manager->GetFormViewCLSID(nullptr), E_INVALIDARG);
    BSTR name = nullptr;
    EXPECT_EQ(manager->GetName1(&name), S_OK);
    EXPECT_EQ(Take(name), u"Сетевая диаграмма");
    EXPECT_EQ(manager->GetName2(&name), S_OK);
    EXPECT_EQ(Take(name), u"Сетевая диаграмма");
    // These interfaces must all be reachable from the manager by QueryInterface; IPersistUndo,
    // asked for below, must not be.
    for (const IID& iid : {IPersist::iid, IPersistXml::iid, ISpecifyPropertyPages::iid, IFormViewTypeManager::iid}) {
        kv::ComPtr<IUnknown> face;
        EXPECT_EQ(manager->QueryInterface(iid, face.PutVoid()), S_OK) << kv::ToUtf8(kv::GuidToString(iid));
    }
    kv::ComPtr<IUnknown> undo;
    EXPECT_EQ(manager->QueryInterface(IPersistUndo::iid, undo.PutVoid()), E_NOINTERFACE);

    kv::ComPtr<IUnknown> outer = As<IUnknown>(manager.Get());
    kv::ComPtr<IUnknown> aggregated;
    // COM lets an aggregating caller ask only for IUnknown. Asking for exactly that leaves the
    // outer object itself as the reason for the refusal.
    EXPECT_EQ(CoCreateInstance(CLSID_QMNetFormViewTypeManager, outer.Get(), CLSCTX_INPROC_SERVER, IUnknown::iid,
                               aggregated.PutVoid()),
              CLASS_E_NOAGGREGATION);

    CAUUID pages{};
    ASSERT_EQ(As<ISpecifyPropertyPages>(manager.Get())->GetPages(&pages), S_OK);
    // The manager has no page of its own, yet it answers with one zero GUID and not with an empty
    // list.
    EXPECT_EQ(Take(pages), std::vector<GUID>{GUID{}});
}

TEST(NetTypeManager, TreeListsTheFoldersAndTheTypesUnderThem)
{
    auto manager = NewManager();
    ASSERT_TRUE(manager);
    const std::vector<Node> empty = Tree(manager);
    struct Expected {
        int id, parent;
        std::u16string text;
        GUID kind;
    };
    // The last row is the one that ends the array. Its contents are checked as well: parent 0, the
    // text "(null)", a zero kind and, unlike the folders, no bold.
    const Expected folders[] = {{0, -1, u"Сетевые диаграммы", NK_NET_ROOT},
                                {1, 0, u"Виды форм", NK_NET_FORM_VIEWS},
                                {2, 0, u"Виды Объектов", NK_NET_OBJECT_VIEWS},
                                {3, 0, u"Виды Связей", NK_NET_LINK_VIEWS},
                                {-1, 0, u"(null)", GUID{}}};
    ASSERT_EQ(empty.size(), std::size(folders));
    for (size_t i = 0; i < empty.size(); ++i) {
        EXPECT_EQ(empty[i].id, folders[i].id) << i;
        EXPECT_EQ(empty[i].parent, folders[i].parent) << i;
        EXPECT_EQ(empty[i].text, folders[i].text) << i;
        EXPECT_EQ(empty[i].kind, folders[i].kind) << i;
        EXPECT_EQ(empty[i].bold, folders[i].id == -1 ? 0 : 1) << i;
        EXPECT_EQ(empty[i].typeID, GUID{}) << i;
    }

    kv::ComPtr<IFormNetViewTypeInfo> first;
    ASSERT_EQ(manager->CreateFormViewType(&first), S_OK);
    // The out pointer is optional: with null the type is still created, and it appears as the
    // second form in the tree below.
    ASSERT_EQ(manager->CreateFormViewType(nullptr), S_OK);
    kv::ComPtr<IObjectNetViewTypeInfo> object;
    ASSERT_EQ(manager->CreateObjectViewType(&object), S_OK);
    GUID firstID{}, objectID{};
    first->GetTypeID(&firstID);
    object->GetTypeID(&objectID);
    const std::vector<Node> tree = Tree(manager);
    // Node IDs number the rows from the top down, so they shift as types are added. The two forms
    // take 2 and 3, which moves the object folder from 2 to 4 and the link folder from 3 to 6. An
    // ID is thus good for one tree only, while typeID identifies the type itself.
    const std::vector<std::pair<int, int>> shape = {{0, -1}, {1, 0}, {2, 1}, {3, 1}, {4, 0}, {5, 4}, {6, 0}, {-1, 0}};
    ASSERT_EQ(tree.size(), shape.size());
    for (size_t i = 0; i < tree.size(); ++i) {
        EXPECT_EQ(tree[i].id, shape[i].first) << i;
        EXPECT_EQ(tree[i].parent, shape[i].second) << i;
    }
    EXPECT_EQ(tree[2].text, u"Вид формы сетевой");
    // The second form is created under the same default name and so gets "(2)".
    EXPECT_EQ(tree[3].text, u"Вид формы сетевой(2)");
    EXPECT_EQ(tree[2].typeID, firstID);
    EXPECT_EQ(tree[2].kind, NK_NET_FORM_VIEW);
    EXPECT_EQ(tree[2].bold, 0);
    EXPECT_EQ(tree[5].text, u"Вид квадрата");
    EXPECT_EQ(tree[5].typeID, objectID);
    EXPECT_EQ(tree[5].kind, NK_NET_OBJECT_VIEW);
    EXPECT_EQ(tree[6].kind, NK_NET_LINK_VIEWS);
}

TEST(NetTypeManager, NewLinkTypesTakeTheNextFreeName)
{
    auto manager = NewManager();
    ASSERT_TRUE(manager);
    std::vector<std::u16string> names;
    for (int i = 0; i < 3; ++i) {
        kv::ComPtr<ILinkNetViewTypeInfo> link;
        ASSERT_EQ(manager->CreateLinkViewType(&link), S_OK);
        BSTR name = nullptr;
        link->GetTypeName(&name);
        // The name is recorded before the renaming below, so the list holds the names as the
        // manager gave them out.
        names.push_back(Take(name));
        // With the first type renamed to lower case, the second pass must still see the plain name
        // as taken and give "(2)", and the third must step over both and give "(3)".
        if (i == 0) {
            BSTR lower = SysAllocString(u"вид связи");
            link->SetTypeName(lower);
            SysFreeString(lower);
        }
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Вид связи", u"Вид связи(2)", u"Вид связи(3)"}));

    // Letter case does not make a name free.
    auto other = NewManager();
    kv::ComPtr<ILinkNetViewTypeInfo> link;
    ASSERT_EQ(other->CreateLinkViewType(&link), S_OK);
    BSTR lower = SysAllocString(u"вид связи");
    link->SetTypeName(lower);
    SysFreeString(lower);
    ASSERT_EQ(other->CreateLinkViewType(&link), S_OK);
    BSTR name = nullptr;
    link->GetTypeName(&name);
    EXPECT_EQ(Take(name), u"Вид связи(2)");
    // A new link view type's texts and cells.
    link->GetBeginID(&name);
    EXPECT_EQ(Take(name), u"-1");
    int cell = 0;
    // The cell is a number where the begin ID just read is a text, though both start out as minus
    // one.
    link->GetBeginCellID(&cell);
    EXPECT_EQ(cell, -1);
}

TEST(NetTypeManager, DescriptionsClearAndTheModifiedFlag)
{
    auto manager = NewManager();
    ASSERT_TRUE(manager);
    auto storage = As<IPersistStorage>(manager.Get());
    kv::ComPtr<IFormNetViewTypeInfo> form;
    ASSERT_EQ(manager->CreateFormViewType(&form), S_OK);
    const GUID dataForm = kv::MakeGuid("A1000000-0000-0000-0000-000000000001");
    // Only the first form gets a data form; the second keeps the default. The filter cases below
    // rely on this difference.
    form->SetDataFormTypeID(dataForm);
    ASSERT_EQ(manager->CreateFormViewType(nullptr), S_OK);
    ASSERT_EQ(manager->CreateObjectViewType(nullptr), S_OK);
    ASSERT_EQ(manager->CreateLinkViewType(nullptr), S_OK);
    // IsDirty answers S_OK for changed and S_FALSE for unchanged, and both are success codes, so
    // the tests compare the exact value.
    EXPECT_EQ(storage->IsDirty(), S_FALSE) << "creating and changing types leave the flag";

    struct Case {
        const char* label;
        GUID dataForm;
        size_t count;
    };
    // The zero GUID filters nothing and finds both forms, the assigned data form finds the one
    // that carries it, and an unknown one gives an empty array with S_OK, not an error.
    const Case cases[] = {{"every type", GUID{}, 2},
                          {"of the data form", dataForm, 1},
                          {"unknown data form", kv::MakeGuid("A1000000-0000-0000-0000-0000000000FF"), 0}};
    for (const Case& c : cases) {
        FVTM_FORM_VIEW_TYPE_INFO_STRUCT* descs = nullptr;
        ASSERT_EQ(manager->GetFormViewDescs(c.dataForm, &descs), S_OK) << c.label;
        size_t n = 0;
        // The array carries no length: it ends at an entry with both a zero type ID and a null
        // name. The caller frees each name on the way and the array itself afterwards.
        while (descs[n].guidTypeID != GUID{} || descs[n].bstrName)
            SysFreeString(descs[n++].bstrName);
        EXPECT_EQ(n, c.count) << c.label;
        CoTaskMemFree(descs);
    }

    // Clear drops the form view types only. The object type and the link type created above are
    // still there, and the modified flag stays unset.
    EXPECT_EQ(manager->Clear(), S_OK);
    CAUUID ids{};
    ASSERT_EQ(manager->GetFormViewTypeIDs(&ids), S_OK);
    EXPECT_EQ(ids.cElems, 0u);
    // An empty list comes back as a null pointer with a count of 0, so there is nothing to free.
    EXPECT_EQ(ids.pElems, nullptr);
    ASSERT_EQ(manager->GetObjectViewTypeIDs(&ids), S_OK);
    EXPECT_EQ(Take(ids).size(), 1u);
    ASSERT_EQ(manager->GetLinkViewTypeIDs(&ids), S_OK);
    const std::vector<GUID> links = Take(ids);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(storage->IsDirty(), S_FALSE);

    // A deletion that finds no type fails and must leave the flag alone; the successful one after
    // it is what sets the flag.
    EXPECT_EQ(manager->DeleteLinkViewType(kv::MakeGuid("A1000000-0000-0000-0000-0000000000FF")), E_INVALIDARG);
    EXPECT_EQ(storage->IsDirty(), S_FALSE);
    EXPECT_EQ(manager->DeleteLinkViewType(links[0]), S_OK);
    EXPECT_EQ(storage->IsDirty(), S_OK);
    // Saving clears the flag again.
    EXPECT_EQ(storage->Save(MemoryStorage(), TRUE), S_OK);
    EXPECT_EQ(storage->IsDirty(), S_FALSE);
}

// The ID arrays are out parameters: whatever the caller left in them is not
// freed (a freed stack address would stop the test under the sanitizers).
TEST(NetTypeManager, ArraysHandedInAreNotFreed)
{
    auto manager = NewManager();
    ASSERT_TRUE(manager);
    kv::ComPtr<IObjectNetViewTypeInfo> object;
    ASSERT_EQ(manager->CreateObjectViewType(&object), S_OK);
    GUID junk[2]{};
    LONG junkCells[2]{};
    // The array points at stack memory and claims two elements. The call has to overwrite both
    // fields without reading them, as the caller passes an out parameter and not something to be
    // released.
    CAUUID ids{2, junk};
    ASSERT_EQ(manager->GetObjectViewTypeIDs(&ids), S_OK);
    EXPECT_EQ(Take(ids).size(), 1u);
    ids = {2, junk};
    ASSERT_EQ(As<ISpecifyPropertyPages>(manager.Get())->GetPages(&ids), S_OK);
    // The page list is not compared here; the call matters because it replaces the junk pointer,
    // and taking the result lets go of the new array.
    Take(ids);
    ids = {2, junk};
    ASSERT_EQ(As<ISpecifyPropertyPages>(object.Get())->GetPages(&ids), S_OK);
    EXPECT_EQ(Take(ids), std::vector<GUID>{CLSID_QMNetObjectViewTypeInfoPropPage});
    CAL cells{2, junkCells};
    ASSERT_EQ(object->GetCellViewCellIDs(&cells), S_OK);
    // A new object view type already has one view cell, with ID 0.
    ASSERT_EQ(cells.cElems, 1u);
    EXPECT_EQ(cells.pElems[0], 0);
    CoTaskMemFree(cells.pElems);
}

TEST(NetTypeManager, CellViewsTakeTheSmallestFreeID)
{
    auto manager = NewManager();
    ASSERT_TRUE(manager);
    kv::ComPtr<IObjectNetViewTypeInfo> object;
    ASSERT_EQ(manager->CreateObjectViewType(&object), S_OK);
    // Removes the cell a new object starts with, so the numbering below begins from an empty
    // object.
    ASSERT_EQ(object->DeleteCellViewCell(0), S_OK);
    CAL cells{};
    ASSERT_EQ(object->GetCellViewCellIDs(&cells), S_OK);
    EXPECT_EQ(cells.cElems, 0u);
    EXPECT_EQ(cells.pElems, nullptr);
    for (int id : {0, 1, 2, 3}) {
        kv::ComPtr<IObjectCellNetViewTypeInfo> cell;
        ASSERT_EQ(object->CreateCellViewCell(&cell), S_OK);
        int got = -1;
        cell->GetViewCellID(&got);
        EXPECT_EQ(got, id);
    }
    // Leaves the cells 0, 1 and 3. The next cell created must fill the gap and get 2, not 4, which
    // would follow the highest ID.
    ASSERT_EQ(object->DeleteCellViewCell(2), S_OK);
    EXPECT_EQ(object->DeleteCellViewCell(2), E_INVALIDARG);
    kv::ComPtr<IObjectCellNetViewTypeInfo> cell;
    ASSERT_EQ(object->CreateCellViewCell(&cell), S_OK);
    // Each variable starts from a value other than the expected one, so a getter that succeeds
    // without writing does not pass.
    int id = -1, dataCell = 0, x = 1, y = 1, w = 1, h = 1;
    cell->GetViewCellID(&id);
    cell->GetDataCellID(&dataCell);
    cell->GetCoords(&x, &y, &w, &h);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(dataCell, -1);
    EXPECT_EQ((std::array{x, y, w, h}), (std::array{0, 0, 0, 0}));
    // One null pointer among the four is enough for the call to be refused.
    EXPECT_EQ(cell->GetCoords(&x, nullptr, &w, &h), E_INVALIDARG);
    EXPECT_EQ(object->GetCellViewCellInfo(9, &cell), E_INVALIDARG);
    // The pointer held cell 2 before the failed lookup and must not still hold it afterwards.
    EXPECT_EQ(cell, nullptr);
}

// A type info held across the deletion of its type, Clear or a load answers
// on its detached record.
TEST(NetTypeManager, TypeInfoOutlivingItsTypeAnswersOnItsOwnRecord)
{
    auto manager = NewManager();
    ASSERT_TRUE(manager);
    kv::ComPtr<IFormNetViewTypeInfo> form;
    kv::ComPtr<IObjectNetViewTypeInfo> object;
    kv::ComPtr<ILinkNetViewTypeInfo> link;
    ASSERT_EQ(manager->CreateFormViewType(&form), S_OK);
    ASSERT_EQ(manager->CreateObjectViewType(&object), S_OK);
    ASSERT_EQ(manager->CreateLinkViewType(&link), S_OK);
    kv::ComPtr<IObjectCellNetViewTypeInfo> cell;
    ASSERT_EQ(object->GetCellViewCellInfo(0, &cell), S_OK);
    GUID objectID{}, linkID{};
    object->GetTypeID(&objectID);
    link->GetTypeID(&linkID);
    // Each record leaves its owner by its own route: the cell and the object by their delete
    // calls, the form by Clear and the link by its delete call. The infos obtained earlier are
    // held throughout.
    ASSERT_EQ(object->DeleteCellViewCell(0), S_OK);
    ASSERT_EQ(manager->DeleteObjectViewType(objectID), S_OK);
    ASSERT_EQ(manager->Clear(), S_OK);
    ASSERT_EQ(As<IPersistXml>(manager.Get())->LoadXml(nullptr), E_INVALIDARG);
    ASSERT_EQ(manager->DeleteLinkViewType(linkID), S_OK);
    // Drops the test's reference to the manager as well, so the calls below must not depend on it
    // being alive.
    manager.Reset();

    EXPECT_EQ(cell->SetCoords(1, 2, 3, 4), S_OK);
    int x = 0, y = 0, w = 0, h = 0;
    EXPECT_EQ(cell->GetCoords(&x, &y, &w, &h), S_OK);
    // The four values differ from each other, so reading back 4 also shows that the last one was
    // not mixed up with another.
    EXPECT_EQ(h, 4);
    BSTR name = SysAllocString(u"Отдельно");
    // Form and link are both written after their removal, to show that a detached record accepts
    // changes and not just reads.
    EXPECT_EQ(form->SetTypeName(name), S_OK);
    EXPECT_EQ(link->SetTypeName(name), S_OK);
    SysFreeString(name);
    EXPECT_EQ(form->GetTypeName(&name), S_OK);
    EXPECT_EQ(Take(name), u"Отдельно");
    GUID id{};
    EXPECT_EQ(object->GetTypeID(&id), S_OK);
    EXPECT_EQ(id, objectID);
}

TEST(NetTypeManager, DesignerNodesCreateDeleteAndGivePages)
{
    auto manager = NewManager();
    ASSERT_TRUE(manager);
    struct Case {
        GUID folder, kind, page;
    };
    // Pairs each folder with the kind of node created in it and the one property page that kind
    // must offer.
    const Case cases[] = {
        {NK_NET_FORM_VIEWS, NK_NET_FORM_VIEW, CLSID_QMNetFormViewTypeInfoPropPage},
        {NK_NET_OBJECT_VIEWS, NK_NET_OBJECT_VIEW, CLSID_QMNetObjectViewTypeInfoPropPage},
        {NK_NET_LINK_VIEWS, NK_NET_LINK_VIEW, CLSID_QMNetLinkViewTypeInfoPropPage},
    };
    for (const Case& c : cases) {
        const std::string label = kv::ToUtf8(kv::GuidToString(c.kind));
        GUID kind{}, id{};
        // The kind and the ID returned here are the keys for the calls below; the tree's node IDs
        // play no part in them.
        ASSERT_EQ(manager->CreateElement(c.folder, GUID{}, &kind, &id), S_OK) << label;
        EXPECT_EQ(kind, c.kind) << label;
        // S_FALSE is the "no" here but still a success code, so a caller that tests with SUCCEEDED
        // would take it for a yes.
        EXPECT_EQ(manager->CanCopyElement(c.kind, id), S_FALSE) << label;
        EXPECT_EQ(manager->CanPasteToElement(c.folder, GUID{}), S_FALSE) << label;
        kv::ComPtr<ISpecifyPropertyPages> provider;
        ASSERT_EQ(manager->GetPropPageProvider(c.kind, id, &provider), S_OK) << label;
        CAUUID pages{};
        ASSERT_EQ(provider->GetPages(&pages), S_OK) << label;
        EXPECT_EQ(Take(pages), std::vector<GUID>{c.page}) << label;
        // A known kind with an ID that belongs to no type is refused, and so is the same ID once
        // its type has been deleted.
        EXPECT_EQ(manager->GetPropPageProvider(c.kind, GUID{}, &provider), E_INVALIDARG) << label;
        EXPECT_EQ(manager->DeleteElement(c.kind, id), S_OK) << label;
        EXPECT_EQ(manager->GetPropPageProvider(c.kind, id, &provider), E_INVALIDARG) << label;
    }
    kv::ComPtr<ISpecifyPropertyPages> provider;
    // The root kind has no pages to give and fails with E_FAIL, unlike an unknown ID under a known
    // kind, which is E_INVALIDARG.
    EXPECT_EQ(manager->GetPropPageProvider(NK_NET_ROOT, GUID{}, &provider), E_FAIL);
    // Creating under the root and pasting both answer S_OK without making anything, so the result
    // code alone says nothing. The test looks at kind, which starts as NK_NET_ROOT and must still
    // be that after each call.
    GUID kind = NK_NET_ROOT, id{};
    EXPECT_EQ(manager->CreateElement(NK_NET_ROOT, GUID{}, &kind, &id), S_OK);
    EXPECT_EQ(kind, NK_NET_ROOT) << "nothing is made under the root";
    EXPECT_EQ(manager->PasteToElement(NK_NET_FORM_VIEWS, GUID{}, &kind, &id), S_OK);
    EXPECT_EQ(kind, NK_NET_ROOT);
    // Four folders and the end row: the types made in the loop are gone and nothing was added
    // since.
    EXPECT_EQ(Tree(manager).size(), 5u);
}

// Runs a shell command and collects what it prints. Lines longer than the buffer arrive in pieces
// and are joined again. If the pipe cannot be opened the result is empty, and the exit status is
// dropped, so callers judge by the text alone.
std::string Output(const std::string& command)
{
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    char buffer[512];
    while (pipe && fgets(buffer, sizeof buffer, pipe.get()))
        out += buffer;
    return out;
}

TEST(NetTypeManager, SavedTypesLoadIntoANewManagerAndAnotherReaderListsThem)
{
    // The process ID in the name keeps test runs that go on at the same time from sharing a file.
    const std::string path = ::testing::TempDir() + "net-types-" + std::to_string(::getpid()) + ".kvt";
    std::vector<GUID> formIDs, linkIDs;
    GUID objectID{};
    {
        // The scope releases the manager and the storage at its end. The storage is created for
        // exclusive use, so it has to be closed before the file is opened again below.
        auto manager = NewManager();
        ASSERT_TRUE(manager);
        for (int i = 0; i < 2; ++i)
            ASSERT_EQ(manager->CreateFormViewType(nullptr), S_OK);
        kv::ComPtr<IObjectNetViewTypeInfo> object;
        ASSERT_EQ(manager->CreateObjectViewType(&object), S_OK);
        object->GetTypeID(&objectID);
        kv::ComPtr<IObjectCellNetViewTypeInfo> cell;
        ASSERT_EQ(object->CreateCellViewCell(&cell), S_OK);
        // Colours and alignment are set to values other than those expected after loading, so a
        // stream that carried them would show up in the checks at the end.
        cell->SetColors(0x00336699, 0x000000FF);
        cell->SetTextAlign(2);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(manager->CreateLinkViewType(nullptr), S_OK);
        CAUUID ids{};
        manager->GetFormViewTypeIDs(&ids);
        formIDs = Take(ids);
        manager->GetLinkViewTypeIDs(&ids);
        linkIDs = Take(ids);

        kv::ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(kv::FromUtf8(path).c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                   0, &root),
                  S_OK);
        ASSERT_EQ(As<IPersistStorage>(manager.Get())->Save(root, FALSE), S_OK);
        // Commits the root storage before the block ends, so the file is complete when the reader
        // script opens it.
        ASSERT_EQ(root->Commit(0), S_OK);
    }
    // Error output is merged into the listing, so a script that fails shows its message in the
    // comparison below.
    const std::string listed = Output("/usr/bin/python3 " NODREL_TEST_DIR "/list_net_types.py " + path + " 2>&1");
    // The listing must follow the order of the IDs the manager returned. The object has two cells:
    // the cell 0 it starts with and the one created above.
    const std::string expected = "stream NetViewFrm\nforms 2\nform " + kv::ToUtf8(kv::GuidToString(formIDs[0])) +
                                 " Вид формы сетевой\nform " + kv::ToUtf8(kv::GuidToString(formIDs[1])) +
                                 " Вид формы сетевой(2)\nobjects 1\nobject " +
                                 kv::ToUtf8(kv::GuidToString(objectID)) + " Вид квадрата cells=2\nlinks 3\nlink " +
                                 kv::ToUtf8(kv::GuidToString(linkIDs[0])) + " Вид связи -1 -1\nlink " +
                                 kv::ToUtf8(kv::GuidToString(linkIDs[1])) + " Вид связи(2) -1 -1\nlink " +
                                 kv::ToUtf8(kv::GuidToString(linkIDs[2])) + " Вид связи(3) -1 -1\nrest 0\n";
    EXPECT_EQ(listed, expected);

    kv::ComPtr<IStorage> root;
    ASSERT_EQ(StgOpenStorage(kv::FromUtf8(path).c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                             &root),
              S_OK);
    auto loaded = NewManager();
    ASSERT_TRUE(loaded);
    ASSERT_EQ(As<IPersistStorage>(loaded.Get())->Load(root), S_OK);
    CAUUID ids{};
    loaded->GetFormViewTypeIDs(&ids);
    // The vectors are compared element by element, so loading must keep the order of the types as
    // well as their IDs.
    EXPECT_EQ(Take(ids), formIDs);
    loaded->GetLinkViewTypeIDs(&ids);
    EXPECT_EQ(Take(ids), linkIDs);
    kv::ComPtr<IObjectNetViewTypeInfo> object;
    ASSERT_EQ(loaded->GetObjectViewTypeInfo(objectID, &object), S_OK);
    kv::ComPtr<IObjectCellNetViewTypeInfo> cell;
    // Cell 1 is the one created before saving, as 0 was already taken by the object's first cell.
    ASSERT_EQ(object->GetCellViewCellInfo(1, &cell), S_OK);
    ULONG back = 0, text = 1;
    int align = 0;
    cell->GetColors(&back, &text);
    cell->GetTextAlign(&align);
    EXPECT_EQ(back, 0xFFFFFFu) << "the stream keeps no colours";
    EXPECT_EQ(text, 0u);
    // The alignment was set to 2 before saving and reads 1 here, so it does not come back from the
    // stream either.
    EXPECT_EQ(align, 1);
    std::remove(path.c_str());

    // A storage without the stream fails the load and keeps the types.
    EXPECT_EQ(As<IPersistStorage>(loaded.Get())->Load(MemoryStorage()), STG_E_FILENOTFOUND);
    loaded->GetFormViewTypeIDs(&ids);
    EXPECT_EQ(Take(ids).size(), 2u);
}

}  // namespace
}  // namespace nodrel::test
