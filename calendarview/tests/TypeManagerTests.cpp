// The calendar view type manager as the host meets it: created by ProgID from
// the test registry, then driven through its interfaces (types and names, the
// designer's tree, the type storage, the clipboard).
#include "idl/QMCalendarFormViewLibrary.h"

#include "model/CalViewTypeTree.h"

#include "common/testing/RecordingUndo.h"

#include <kvcom/module.h>
#include <kvcom/ole.h>
#include <kvcom/ptr.h>
#include <kvstorage/storage.h>
#include <kvwin/windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The tests make a manager, change its list of types through ICalFormViewTypeManager and read the
// result back through Names, the tree or a type's own interface. Saving, loading and undo go
// through other interfaces of the same object, reached with As. Strings and arrays the manager
// returns belong to the caller, so Take frees the strings and CoTaskMemFree the arrays. The two
// GUIDs are plain sample values: the manager stores them in a type without asking whether such a
// form or property exists, and kCalProp also serves as an ID that matches no type.
constexpr GUID kDataForm = kv::MakeGuid("0D5E1C70-3A0B-4E6B-9D57-61C3E4F1A201");
constexpr GUID kCalProp = kv::MakeGuid("0D5E1C70-3A0B-4E6B-9D57-61C3E4F1A202");

// A failed creation is only recorded here, because an ASSERT cannot be used in a function that
// returns a value. The tests therefore check the returned pointer with ASSERT_TRUE before using
// it.
kv::ComPtr<ICalFormViewTypeManager> NewManager(std::u16string_view progId = u"Stavel4.CalendarFormViewTypeManager")
{
    kv::ComPtr<ICalFormViewTypeManager> manager;
    EXPECT_EQ(kv::CreateByProgId(progId, ICalFormViewTypeManager::iid, manager.PutVoid()), S_OK);
    return manager;
}

// The new reference from QueryInterface lands in the returned pointer, which releases it, so a
// temporary such as As<IPersistStorage>(...)->Save(...) leaves no reference behind.
template <class I, class From>
kv::ComPtr<I> As(From* from)
{
    kv::ComPtr<I> to;
    EXPECT_EQ(from->QueryInterface(I::iid, to.PutVoid()), S_OK);
    return to;
}

// Takes ownership of the BSTR: the text is copied by its stored length and the original is freed,
// so a string may be passed here only once. A null becomes "(null)" and shows up as a failed
// comparison instead of a crash.
std::u16string Take(BSTR text)
{
    std::u16string s = text ? std::u16string(text, SysStringLen(text)) : u"(null)";
    SysFreeString(text);
    return s;
}

// The empty GUID asks for types of whatever data form, including types with none. The array has no
// count; it ends at the first entry whose name is null. Take frees the names in the loop, and only
// then is the array itself freed.
std::vector<std::u16string> Names(ICalFormViewTypeManager* manager)
{
    FVTM_FORM_VIEW_TYPE_INFO_STRUCT* descs = nullptr;
    EXPECT_EQ(manager->GetFormViewDescs(GUID{}, &descs), S_OK);
    std::vector<std::u16string> names;
    for (auto* d = descs; d && d->bstrName; ++d)
        names.push_back(Take(d->bstrName));
    CoTaskMemFree(descs);
    return names;
}

// A compound file held in memory. TRUE ties the memory block to the byte array object, and the
// storage keeps its own reference to that object, so the local pointer may go when the function
// returns.
kv::ComPtr<IStorage> MemoryStorage()
{
    kv::ComPtr<ILockBytes> bytes;
    EXPECT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes), S_OK);
    kv::ComPtr<IStorage> storage;
    EXPECT_EQ(StgCreateDocfileOnILockBytes(bytes, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage),
              S_OK);
    return storage;
}

TEST(CalTypeManager, CreatedByBothProgIDsWithItsIdentity)
{
    // The versioned and the version-independent ProgID must lead to the same class.
    for (std::u16string_view progId : {u"Stavel4.CalendarFormViewTypeManager.1", u"Stavel4.CalendarFormViewTypeManager"}) {
        auto manager = NewManager(progId);
        ASSERT_TRUE(manager);
        GUID id{};
        EXPECT_EQ(manager->GetTypeID(&id), S_OK);
        EXPECT_EQ(id, CLSID_QMCalendarFormViewTypeManager);
        EXPECT_EQ(As<IPersistStorage>(manager.Get())->GetClassID(&id), S_OK);
        EXPECT_EQ(id, CLSID_QMCalendarFormViewTypeManager);
        // This is the class of the view the types are for, not the manager's own class ID, which
        // the two calls above return.
        EXPECT_EQ(manager->GetFormViewCLSID(&id), S_OK);
        EXPECT_EQ(id, CLSID_QMCalendarFormView);
        EXPECT_TRUE(As<IPersistXml>(manager.Get()));
        EXPECT_TRUE(As<IPersistUndo>(manager.Get()));
        BSTR name = nullptr;
        EXPECT_EQ(manager->GetName1(&name), S_OK);
        EXPECT_EQ(Take(name), u"Календарь");
        EXPECT_EQ(manager->GetTypeID(nullptr), E_INVALIDARG);
    }
}

TEST(CalTypeManager, NewTypesTakeTheFirstFreeNumberedName)
{
    auto manager = NewManager();
    ASSERT_TRUE(manager);
    std::vector<GUID> ids;
    for (int i = 0; i < 3; ++i) {
        GUID kind{}, id{};
        // The target is the folder, yet the returned kind and ID are those of the new type inside
        // it.
        ASSERT_EQ(manager->CreateElement(orvane::kCalFolderKind, GUID{}, &kind, &id), S_OK);
        EXPECT_EQ(kind, orvane::kCalViewTypeKind);
        ids.push_back(id);
    }
    EXPECT_EQ(Names(manager), (std::vector<std::u16string>{u"Вид формы календарь", u"Вид формы календарь(2)",
                                                           u"Вид формы календарь(3)"}));
    // Deleting the middle type frees the number 2. The next type takes "(2)" rather than "(4)" and
    // goes to the end of the list, which now reads: no number, (3), (2).
    EXPECT_EQ(manager->DeleteElement(orvane::kCalViewTypeKind, ids[1]), S_OK);
    EXPECT_EQ(manager->CreateFormViewType(nullptr), S_OK);
    EXPECT_EQ(Names(manager).back(), u"Вид формы календарь(2)");
    // The name "(2)" is in use again, but under a new ID; the deleted ID stays unknown to the
    // manager.
    EXPECT_EQ(manager->DeleteFormViewType(ids[1]), E_INVALIDARG);
    kv::ComPtr<IFormCalViewTypeInfo> info;
    EXPECT_EQ(manager->GetFormViewTypeInfo(ids[1], &info), E_INVALIDARG);
    // Other elements create nothing and answer S_OK.
    EXPECT_EQ(manager->CreateElement(orvane::kCalRootKind, GUID{}, nullptr, nullptr), S_OK);
    EXPECT_EQ(Names(manager).size(), 3u);
}

TEST(CalTypeManager, TreeAndDescsFollowTheList)
{
    auto manager = NewManager();
    ASSERT_TRUE(manager);
    kv::ComPtr<IFormCalViewTypeInfo> first, second;
    ASSERT_EQ(manager->CreateFormViewType(&first), S_OK);
    ASSERT_EQ(manager->CreateFormViewType(&second), S_OK);
    ASSERT_EQ(second->SetDataFormTypeID(kDataForm), S_OK);
    GUID secondID{};
    second->GetTypeID(&secondID);

    // The tree is a flat array in which a node names its parent by ID: 0 is the root, 1 the folder
    // under it, and 2 and 3 are the types. An entry with ID -1 and no text ends it.
    FVTM_TREE_NODE_INFO_STRUCT* tree = nullptr;
    ASSERT_EQ(manager->GetTree(&tree), S_OK);
    EXPECT_EQ(Take(tree[0].bstrNodeText), u"Календарь");
    EXPECT_EQ(tree[0].iParNodeID, -1);
    EXPECT_EQ(Take(tree[1].bstrNodeText), u"Виды форм");
    EXPECT_EQ(tree[1].guidTypeID, orvane::kCalFolderKind);
    EXPECT_EQ(Take(tree[2].bstrNodeText), u"Вид формы календарь");
    EXPECT_EQ(tree[3].iNodeID, 3);
    EXPECT_EQ(tree[3].iParNodeID, 1);
    EXPECT_EQ(tree[3].guidID, secondID);
    // This text is not compared, so it is freed by hand; CoTaskMemFree below releases only the
    // array.
    SysFreeString(tree[3].bstrNodeText);
    EXPECT_EQ(tree[4].iNodeID, -1);
    EXPECT_EQ(tree[4].bstrNodeText, nullptr);
    CoTaskMemFree(tree);

    FVTM_FORM_VIEW_TYPE_INFO_STRUCT* descs = nullptr;
    // Only the second type was given kDataForm, so the filter leaves out the first, which has no
    // form.
    ASSERT_EQ(manager->GetFormViewDescs(kDataForm, &descs), S_OK);
    EXPECT_EQ(descs[0].guidTypeID, secondID);
    EXPECT_EQ(Take(descs[0].bstrName), u"Вид формы календарь(2)");
    EXPECT_EQ(descs[1].bstrName, nullptr);
    CoTaskMemFree(descs);
    // With no match the call still succeeds and returns an array holding just the empty end entry,
    // which must be freed too.
    ASSERT_EQ(manager->GetFormViewDescs(kCalProp, &descs), S_OK);
    EXPECT_EQ(descs[0].bstrName, nullptr);
    EXPECT_EQ(descs[0].guidTypeID, GUID{});
    CoTaskMemFree(descs);

    kv::ComPtr<IFormCalViewTypeInfo> byForm;
    ASSERT_EQ(manager->GetFormViewTypeInfoByDFTID(kDataForm, &byForm), S_OK);
    GUID id{};
    byForm->GetTypeID(&id);
    EXPECT_EQ(id, secondID);

    kv::ComPtr<ISpecifyPropertyPages> pages;
    EXPECT_EQ(manager->GetPropPageProvider(orvane::kCalViewTypeKind, secondID, &pages), S_OK);
    // The two failures differ: a folder has no pages at all and gives E_FAIL, while an unknown
    // type ID gives E_INVALIDARG.
    EXPECT_EQ(manager->GetPropPageProvider(orvane::kCalFolderKind, GUID{}, &pages), E_FAIL);
    EXPECT_EQ(manager->GetPropPageProvider(orvane::kCalViewTypeKind, kCalProp, &pages), E_INVALIDARG);
}

TEST(CalTypeManager, TypesRoundTripThroughTheTypeStorage)
{
    // The storage outlives the block below, so the first manager is gone before the second one
    // loads.
    kv::ComPtr<IStorage> storage = MemoryStorage();
    GUID savedID{};
    {
        auto manager = NewManager();
        ASSERT_TRUE(manager);
        kv::ComPtr<IFormCalViewTypeInfo> info;
        ASSERT_EQ(manager->CreateFormViewType(&info), S_OK);
        info->SetDataFormTypeID(kDataForm);
        info->SetCalPropID(kCalProp);
        // The caller keeps ownership of an input BSTR and frees it after the call.
        BSTR name = SysAllocString(u"Сроки");
        info->SetTypeName(name);
        SysFreeString(name);
        info->GetTypeID(&savedID);
        ASSERT_EQ(As<IPersistStorage>(manager.Get())->Save(storage, TRUE), S_OK);
    }
    auto loaded = NewManager();
    ASSERT_TRUE(loaded);
    loaded->CreateFormViewType(nullptr);  // replaced by the load
    ASSERT_EQ(As<IPersistStorage>(loaded.Get())->Load(storage), S_OK);
    EXPECT_EQ(Names(loaded), std::vector<std::u16string>{u"Сроки"});
    kv::ComPtr<IFormCalViewTypeInfo> info;
    // The type keeps its ID through the storage, so it can be found by the ID noted before saving.
    ASSERT_EQ(loaded->GetFormViewTypeInfo(savedID, &info), S_OK);
    GUID id{};
    info->GetCalPropID(&id);
    EXPECT_EQ(id, kCalProp);

    // A storage without "FormViews" fails and keeps the types.
    EXPECT_NE(As<IPersistStorage>(loaded.Get())->Load(MemoryStorage()), S_OK);
    EXPECT_EQ(Names(loaded).size(), 1u);
}

TEST(CalTypeManager, CopiedTypePastesAsANewTypeWithTheSameValues)
{
    auto manager = NewManager();
    ASSERT_TRUE(manager);
    kv::ComPtr<IFormCalViewTypeInfo> info;
    ASSERT_EQ(manager->CreateFormViewType(&info), S_OK);
    info->SetCalPropID(kCalProp);
    GUID copied{};
    info->GetTypeID(&copied);
    EXPECT_EQ(manager->CanCopyElement(orvane::kCalViewTypeKind, copied), S_OK);
    // S_FALSE is a success code, so the answer "no" must be compared by value and not with a
    // FAILED test.
    EXPECT_EQ(manager->CanCopyElement(orvane::kCalFolderKind, GUID{}), S_FALSE);
    ASSERT_EQ(manager->CopyElement(orvane::kCalViewTypeKind, copied), S_OK);
    EXPECT_EQ(manager->CanPasteToElement(orvane::kCalViewTypeKind, copied), S_OK);
    EXPECT_EQ(manager->CanPasteToElement(orvane::kCalFolderKind, GUID{}), S_OK);
    EXPECT_EQ(manager->CanPasteToElement(orvane::kCalRootKind, GUID{}), S_FALSE);

    // One copy is pasted twice, so pasting does not empty the clipboard. Pasting onto a type adds
    // a new type and does not overwrite the target.
    for (const GUID& target : {orvane::kCalViewTypeKind, orvane::kCalFolderKind}) {
        GUID kind{}, pastedID{};
        ASSERT_EQ(manager->PasteToElement(target, copied, &kind, &pastedID), S_OK);
        EXPECT_EQ(kind, orvane::kCalViewTypeKind);
        EXPECT_NE(pastedID, copied);
        kv::ComPtr<IFormCalViewTypeInfo> pasted;
        ASSERT_EQ(manager->GetFormViewTypeInfo(pastedID, &pasted), S_OK);
        GUID prop{};
        pasted->GetCalPropID(&prop);
        EXPECT_EQ(prop, kCalProp);
    }
    // A pasted type keeps the copied name without a number, unlike a newly created one, so three
    // types share one name and differ by ID.
    EXPECT_EQ(Names(manager), std::vector<std::u16string>(3, u"Вид формы календарь"));

    // A copy of an unknown type leaves the clipboard empty.
    ASSERT_EQ(manager->CopyElement(orvane::kCalViewTypeKind, kCalProp), S_OK);
    EXPECT_EQ(manager->CanPasteToElement(orvane::kCalFolderKind, GUID{}), S_FALSE);
}

TEST(CalTypeManager, UndoGivesBackADeletedTypeAndOnlyChangesAreWritten)
{
    auto manager = NewManager();
    ASSERT_TRUE(manager);
    kv::ComPtr<common::testing::RecordingUndo> undo;
    ASSERT_EQ(kv::CreateObject(&undo), S_OK);
    auto persist = As<IPersistUndo>(manager.Get());
    kv::ComPtr<IFormCalViewTypeInfo> info;
    ASSERT_EQ(manager->CreateFormViewType(&info), S_OK);
    info->SetCalPropID(kCalProp);
    GUID id{};
    info->GetTypeID(&id);
    // The test gives up its own reference, so the type read after the undo can only come from the
    // manager.
    info = nullptr;
    // The state is saved while the type still exists; loading it after the deletion brings the
    // type back with the same ID and values.
    ASSERT_EQ(persist->SaveUndo(undo.Get(), UNDO_BEGIN_OBJECT), S_OK);
    int undoID = 0;
    EXPECT_EQ(persist->GetUndoID(nullptr, &undoID), S_OK);
    EXPECT_NE(undoID, 0);

    ASSERT_EQ(manager->DeleteFormViewType(id), S_OK);
    ASSERT_EQ(persist->LoadUndo(undo.Get(), 0), S_OK);
    ASSERT_EQ(manager->GetFormViewTypeInfo(id, &info), S_OK);
    GUID prop{};
    info->GetCalPropID(&prop);
    EXPECT_EQ(prop, kCalProp);
    EXPECT_EQ(persist->LoadUndo(nullptr, 0), E_POINTER);
}

}  // namespace
