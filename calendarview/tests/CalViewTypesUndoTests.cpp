// Calendar view types through the undo driver: each record under its own ID,
// deleted types given back with their values, changed types only when asked.
#include "common/testing/RecordingUndo.h"
#include "model/CalViewTypesUndo.h"
#include "TestFormType.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using orvane::CCalViewTypeList;

using caltest::kForm;
constexpr GUID kFinish = kv::MakeGuid("66666666-7777-8888-9999-AAAAAAAAAAAA");

// Gives each test a driver of its own, so Has() answers for nothing but the records that test
// saved.
kv::ComPtr<common::testing::RecordingUndo> NewDriver()
{
    kv::ComPtr<common::testing::RecordingUndo> undo;
    kv::CreateObject(&undo);
    return undo;
}

TEST(CalViewTypesUndo, EachRecordUnderItsOwnIDAndDeletedTypesComeBack)
{
    auto undo = NewDriver();
    common::UndoSlot manager;
    CCalViewTypeList list;
    list.Create()->dataFormTypeID = kForm;
    list.Create()->finishDatePropID = kFinish;
    list.Types()[1]->name = u"Сроки";
    const GUID secondID = list.Types()[1]->typeID;
    // Without UNDO_SAVE_IF_MODIFIED the save writes the manager and both types whatever their
    // flags say, and it clears the flags afterwards, as the check on modified below shows.
    ASSERT_EQ(orvane::SaveCalViewTypesUndo(manager, list, undo.Get(), UNDO_BEGIN_OBJECT), S_OK);

    // A set drops equal values, so a size of 3 proves that the manager and the two types were
    // given three different IDs.
    const std::set<int> ids{manager.id, list.Types()[0]->undoID, list.Types()[1]->undoID};
    EXPECT_EQ(ids.size(), 3u);
    for (int id : ids)
        EXPECT_TRUE(undo->Has(id)) << id;
    EXPECT_FALSE(list.Types()[0]->modified);

    // The step deleted the second type and renamed the first.
    ASSERT_TRUE(list.Delete(secondID));
    list.Types()[0]->name = u"Переименован";
    // The load works on a list that no longer has the second type. It has to create that type
    // again under its old ID and position, then fill it from its own record.
    ASSERT_EQ(orvane::LoadCalViewTypesUndo(manager, list, undo.Get(), 0), S_OK);
    ASSERT_EQ(list.Types().size(), 2u);
    EXPECT_EQ(list.Types()[0]->name, orvane::kCalViewTypeBaseName);
    EXPECT_EQ(list.Types()[0]->dataFormTypeID, kForm);
    EXPECT_EQ(list.Types()[1]->typeID, secondID);
    EXPECT_EQ(list.Types()[1]->name, u"Сроки");
    EXPECT_EQ(list.Types()[1]->finishDatePropID, kFinish);
    // Neither the load mark nor the modified flags may remain set after a load, or the restored
    // state would look like a new change.
    EXPECT_EQ(list.Types()[1]->forcedLoadMark, 0);
    EXPECT_FALSE(list.Types()[1]->modified);
    EXPECT_FALSE(manager.modified);
}

TEST(CalViewTypesUndo, OnlyChangedRecordsWhenAskedSo)
{
    auto undo = NewDriver();
    common::UndoSlot manager;
    CCalViewTypeList list;
    list.Create();
    list.Create();
    ASSERT_EQ(orvane::SaveCalViewTypesUndo(manager, list, undo.Get(), UNDO_BEGIN_OBJECT), S_OK);
    // Drops the records of the first save, so the Has() checks below see only what the second one
    // wrote.
    undo->Clear();

    // The save chooses records by this flag. The test sets it by hand beside the field it changes.
    list.Types()[1]->modified = true;
    list.Types()[1]->calPropID = kForm;
    ASSERT_EQ(orvane::SaveCalViewTypesUndo(manager, list, undo.Get(), UNDO_BEGIN_OBJECT | UNDO_SAVE_IF_MODIFIED),
              S_OK);
    EXPECT_FALSE(undo->Has(manager.id));
    EXPECT_FALSE(undo->Has(list.Types()[0]->undoID));
    EXPECT_TRUE(undo->Has(list.Types()[1]->undoID));

    // Without the manager's record the list stays; a type without a record is left as it is.
    list.Types()[0]->name = u"Своё";
    // Clears the value that was saved, so finding kForm again after the load proves that it came
    // from the record.
    list.Types()[1]->calPropID = GUID{};
    ASSERT_EQ(orvane::LoadCalViewTypesUndo(manager, list, undo.Get(), 0), S_OK);
    EXPECT_EQ(list.Types().size(), 2u);
    EXPECT_EQ(list.Types()[0]->name, u"Своё");
    EXPECT_EQ(list.Types()[1]->calPropID, kForm);
    // The two directions report a missing driver with different codes: E_POINTER from the load,
    // E_INVALIDARG from the save.
    EXPECT_EQ(orvane::LoadCalViewTypesUndo(manager, list, nullptr, 0), E_POINTER);
    EXPECT_EQ(orvane::SaveCalViewTypesUndo(manager, list, nullptr, 0), E_INVALIDARG);
}

}  // namespace
