// The library as the host meets it: its classes in the registry with their
// texts, and its type manager found by the host's document type manager
// through the view kinds' category and kept in the document's types, which
// an independent reader lists.
#include "idl/QMCalendarFormViewLibrary.h"

#include "common/testing/CommandOutput.h"

#include <kvcom/module.h>
#include <kvcom/ptr.h>
#include <kvcom/registry.h>
#include <kvcom/text.h>
#include <kvstorage/storage.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// The keys are spelled out rather than built from the CLSID constants used further down, so a
// class id changed in only one of the two places makes the registry checks fail.
constexpr const char16_t* kManagerKey = u"CLSID\\{5C624735-D5C4-4F45-B622-2AF59D668CCF}";
constexpr const char16_t* kPageKey = u"CLSID\\{9E6CE418-F2C7-41C3-9EE4-F3BCF49AE112}";

// A failed read comes back as the text "(missing)" instead of an error. A table row can therefore
// expect absence, as the ProgID row of the page does, and an unexpected absence is printed like
// any other wrong value.
std::u16string Value(const std::u16string& path, const char16_t* name = u"")
{
    std::u16string value;
    if (!kv::RegReadString(HKEY_CLASSES_ROOT, path, name, value))
        return u"(missing)";
    return value;
}

TEST(CalRegistration, ClassesWithTheirTextsAndTheCategoryOnTheManagerOnly)
{
    const std::u16string manager = kManagerKey, page = kPageKey;
    const struct {
        std::u16string path;
        const char16_t* name;
        const char16_t* expected;
    } values[] = {
        {manager, u"", u"CalendarFormViewType Manager Class"},
        {manager + u"\\InprocServer32", u"ThreadingModel", u"Apartment"},
        {manager + u"\\ProgID", u"", u"Stavel4.CalendarFormViewTypeManager.1"},
        {manager + u"\\VersionIndependentProgID", u"", u"Stavel4.CalendarFormViewTypeManager"},
        {u"Stavel4.CalendarFormViewTypeManager.1", u"", u"CalendarFormViewType Manager Class"},
        {u"Stavel4.CalendarFormViewTypeManager\\CurVer", u"", u"Stavel4.CalendarFormViewTypeManager.1"},
        {page, u"", u"CalendarFormViewTypeInfoPropPage Object"},
        {page + u"\\InprocServer32", u"ThreadingModel", u"Apartment"},
        {page + u"\\ProgID", u"", u"(missing)"},
    };
    // Both sides are turned into UTF-8 so that a failure prints readable text, with the registry
    // path beside it.
    for (const auto& v : values)
        EXPECT_EQ(kv::ToUtf8(Value(v.path, v.name)), kv::ToUtf8(v.expected)) << kv::ToUtf8(v.path);

    // The category is what the host searches to find view kinds. The page must stay out of it, or
    // it would be offered as a type manager.
    const std::vector<CLSID> viewKinds = kv::ClassesImplementing(CATID_QMFormViewTypes);
    EXPECT_NE(std::find(viewKinds.begin(), viewKinds.end(), CLSID_QMCalendarFormViewTypeManager), viewKinds.end());
    EXPECT_EQ(std::find(viewKinds.begin(), viewKinds.end(), CLSID_QMCalendarFormViewTypeInfoPropPage),
              viewKinds.end());
}

// Goes the way the host goes: it asks the document's types for the manager by class id, then
// queries the calendar interface from what comes back. If either step fails the result is null, so
// callers assert on it before use.
kv::ComPtr<ICalFormViewTypeManager> CalendarTypesOf(ITypeManager2* types)
{
    kv::ComPtr<IUnknown> unknown;
    EXPECT_EQ(types->GetFormViewTypeManager(CLSID_QMCalendarFormViewTypeManager, &unknown), S_OK);
    kv::ComPtr<ICalFormViewTypeManager> calendar;
    if (unknown)
        unknown->QueryInterface(ICalFormViewTypeManager::iid, calendar.PutVoid());
    return calendar;
}

TEST(CalHostTypes, KeptInTheDocumentTypesAndReadByAnotherReader)
{
    // The process id in the name keeps test runs that go on at the same time from writing to one
    // file.
    const std::string path = ::testing::TempDir() + "cal-view-types-" + std::to_string(::getpid()) + ".kvt";
    const std::u16string file = kv::FromUtf8(path);
    // Declared outside the block because the id is needed after everything in the block is
    // released. The end of the block closes the exclusively opened storage, which has to happen
    // before the script and the second manager open the same file.
    GUID firstID{};
    {
        kv::ComPtr<ITypeManager2> types;
        ASSERT_EQ(kv::CreateByProgId(u"Stavel4.DocumentTypeManager", ITypeManager2::iid, types.PutVoid()), S_OK);
        CAUUID ids{};
        ASSERT_EQ(types->GetFormViewTypeManagerIDs(&ids), S_OK);
        EXPECT_NE(std::find(ids.pElems, ids.pElems + ids.cElems, CLSID_QMCalendarFormViewTypeManager),
                  ids.pElems + ids.cElems);
        // The id array was allocated for the caller, who frees it once the search is done.
        CoTaskMemFree(ids.pElems);
        auto calendar = CalendarTypesOf(types);
        ASSERT_TRUE(calendar);
        kv::ComPtr<IFormCalViewTypeInfo> first;
        ASSERT_EQ(calendar->CreateFormViewType(&first), S_OK);
        first->GetTypeID(&firstID);
        // A null out pointer is accepted: the type is still made, only no info object is handed
        // back. The listing below must show it as the one with "(2)" in its name.
        ASSERT_EQ(calendar->CreateFormViewType(nullptr), S_OK);

        kv::ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(file.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &root), S_OK);
        kv::ComPtr<IPersistStorage> persist;
        ASSERT_EQ(types->QueryInterface(IPersistStorage::iid, persist.PutVoid()), S_OK);
        // FALSE tells the object that this storage is not the one it was loaded from, so it has to
        // write everything.
        ASSERT_EQ(persist->Save(root, FALSE), S_OK);
        ASSERT_EQ(root->Commit(0), S_OK);
    }
    // Error output is merged into the captured text, so if the script fails, its message appears
    // in the failed expectations below.
    const std::string listed = common::testing::CommandOutput("/usr/bin/python3 " ORVANE_TEST_DIR "/list_cal_types.py " + path + " 2>&1");
    // The shipped type of the plan form first, then the two made here.
    EXPECT_NE(listed.find("FormViews\ncount 3\ntype version 1 {6D1A4C20-5B7E-4F3A-9C11-0A2B3C4D5E30} Календарь\n"),
              std::string::npos)
        << listed;
    // The id ties this entry to the first type made above, so a record with the right name but a
    // fresh id would not pass.
    EXPECT_NE(listed.find("type version 1 " + kv::ToUtf8(kv::GuidToString(firstID)) + " Вид формы календарь\n"),
              std::string::npos)
        << listed;
    // The id of the second type was never handed out, so it is recognised by the end of its line
    // alone.
    EXPECT_NE(listed.find(" Вид формы календарь(2)\n"), std::string::npos) << listed;

    // A new document's types load them back under the same manager.
    kv::ComPtr<ITypeManager2> types;
    // This manager shares nothing with the first one, which is already released, so the type found
    // under firstID can only have come from the file.
    ASSERT_EQ(kv::CreateByProgId(u"Stavel4.DocumentTypeManager", ITypeManager2::iid, types.PutVoid()), S_OK);
    kv::ComPtr<IStorage> root;
    ASSERT_EQ(StgOpenStorage(file.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &root), S_OK);
    kv::ComPtr<IPersistStorage> persist;
    ASSERT_EQ(types->QueryInterface(IPersistStorage::iid, persist.PutVoid()), S_OK);
    ASSERT_EQ(persist->Load(root), S_OK);
    auto calendar = CalendarTypesOf(types);
    ASSERT_TRUE(calendar);
    kv::ComPtr<IFormCalViewTypeInfo> first;
    EXPECT_EQ(calendar->GetFormViewTypeInfo(firstID, &first), S_OK);
    // The storage is released before its file is removed.
    root = nullptr;
    std::remove(path.c_str());
}

TEST(CalHostTypes, TheHostsUndoGivesADeletedTypeBackWithItsValues)
{
    kv::ComPtr<ITypeManager2> types;
    ASSERT_EQ(kv::CreateByProgId(u"Stavel4.DocumentTypeManager", ITypeManager2::iid, types.PutVoid()), S_OK);
    kv::ComPtr<IUndoDriver> driver;
    ASSERT_EQ(kv::CreateByProgId(u"Stavel4.UndoDriver", IUndoDriver::iid, driver.PutVoid()), S_OK);
    // The undo root is the document's type manager, not the calendar manager, so the calendar
    // types have to take part in undo through their owner.
    ASSERT_EQ(driver->AddRoot(types), S_OK);
    auto calendar = CalendarTypesOf(types);
    ASSERT_TRUE(calendar);
    constexpr GUID kCalendarProp = kv::MakeGuid("6C0A1E10-52B4-4C4B-8E0C-2F1D7A9B3C11");
    // The id outlives the block, but the info object does not. Nothing in the test holds the
    // record when it is deleted, so the values read later must come from the undo data.
    GUID id{};
    {
        kv::ComPtr<IFormCalViewTypeInfo> info;
        ASSERT_EQ(calendar->CreateFormViewType(&info), S_OK);
        info->SetTypeName(kv::Bstr(u"Сроки объекта"));
        info->SetCalPropID(kCalendarProp);
        info->GetTypeID(&id);
    }
    // This closes the creation as a step of its own. The single Undo below then takes back the
    // deletion alone and leaves the type in place with the name and property set above.
    ASSERT_EQ(driver->Checkpoint(u"new type"), S_OK);
    ASSERT_EQ(calendar->DeleteFormViewType(id), S_OK);
    ASSERT_EQ(driver->Checkpoint(u"delete"), S_OK);
    ASSERT_EQ(driver->Undo(), S_OK);
    kv::ComPtr<IFormCalViewTypeInfo> back;
    // Looking it up by the old id shows that the type returns under the same identity and not as a
    // new one.
    ASSERT_EQ(calendar->GetFormViewTypeInfo(id, &back), S_OK) << "the deleted type is back";
    kv::Bstr name;
    back->GetTypeName(&name);
    EXPECT_EQ(kv::ToUtf8(std::u16string(name.View())), "Сроки объекта");
    GUID prop{};
    back->GetCalPropID(&prop);
    EXPECT_EQ(prop, kCalendarProp);
    // Redo deletes the type again, so the lookup that has just succeeded must now fail.
    ASSERT_EQ(driver->Redo(), S_OK);
    EXPECT_NE(calendar->GetFormViewTypeInfo(id, &back), S_OK);
    driver->RemoveRoot(types);
}

}  // namespace
