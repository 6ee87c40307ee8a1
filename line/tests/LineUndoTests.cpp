// Undo of a line: its structure record, reuse of living children by undo ID
// and recreation of missing ones.
#include "LineFixture.h"

#include "common/testing/RecordingUndo.h"

namespace ostrel::test {
namespace {

// Saves a tree of lines into a recording undo storage, changes the tree, loads the record and
// checks what came back. Loading starts at the top line and works down, reusing children that
// still exist, recreating those that are gone and dropping those added since. The save has to come
// before the change under test, since the load restores the state it recorded.
constexpr int kBegin = UNDO_BEGIN_OBJECT;

TEST_F(LineTest, UndoBringsBackARemovedSubLineWithItsValues)
{
    BuildTree();
    CellData(a1, 5)->put_Int(44);
    auto undo = common::testing::NewRecordingUndo();
    ASSERT_EQ(kv::ComPtr<IPersistUndo>(top.As<IPersistUndo>())->SaveUndo(undo, kBegin), S_OK);
    GUID removedId = Id(a1);
    ASSERT_EQ(a->RemoveSubLine(removedId, nullptr), S_OK);
    // The test's own references would keep the removed lines alive; without them the load has to
    // recreate a1 and a11.
    a1 = nullptr;
    a11 = nullptr;
    // Forgets the reports of the removal, so the check after the load covers the load alone.
    owner->events.clear();

    ASSERT_EQ(top.As<IPersistUndo>()->LoadUndo(undo, 0), S_OK);
    EXPECT_TRUE(owner->events.empty());
    EXPECT_EQ(SubLineNames(a, 1), (std::vector<std::string>{"a1", "a2"}));
    int count = 0;
    a->GetSubLineCount(kResourceType, &count, 1);
    EXPECT_EQ(count, 2);
    kv::ComPtr<ILine> back;
    ASSERT_EQ(top->GetSubLine(removedId, &back), S_OK);
    EXPECT_EQ(CellValue(back, 5), 44);
    int below = 0;
    back->GetSubLineCount(GUID_NULL, &below, 0);
    EXPECT_EQ(below, 1);
    int level = 0;
    back->GetLevel(&level);
    EXPECT_EQ(level, 2);
}

TEST_F(LineTest, UndoRestoresOrderAndDropsLinesAddedSince)
{
    BuildTree();
    auto undo = common::testing::NewRecordingUndo();
    ASSERT_EQ(top.As<IPersistUndo>()->SaveUndo(undo, kBegin), S_OK);
    Child(top, "late", job);
    top->MoveSubLine(Id(b), GUID_NULL, ISP_FIRST);
    ASSERT_EQ(top.As<IPersistUndo>()->LoadUndo(undo, 0), S_OK);
    EXPECT_EQ(SubLineNames(top, 1), (std::vector<std::string>{"a", "b"}));
    // The five are a, b, a1, a2 and a11; a leftover entry for "late" would make six.
    EXPECT_EQ(static_cast<CLine*>(top.Get())->CacheSize(), 5u);
    // The lines an undo brings back are named again: a miss still needs no walk.
    EXPECT_TRUE(static_cast<CLine*>(top.Get())->CacheComplete());
}

TEST_F(LineTest, SaveUndoOfAnUnmodifiedLineStillVisitsItsChildren)
{
    BuildTree();
    auto undo = common::testing::NewRecordingUndo();
    auto persist = top.As<IPersistUndo>();
    ASSERT_EQ(persist->SaveUndo(undo, kBegin), S_OK);
    EXPECT_FALSE(static_cast<CLine*>(top.Get())->IsModified());
    int topId = 0, cellId = 0;
    // IDs are read after the first save, because a line never saved answers 0.
    persist->GetUndoID(nullptr, &topId);
    kv::ComPtr<ICell> cell;
    b->GetCellByID(100, &cell);
    kv::ComPtr<_IData> data;
    cell->GetData(&data);
    data.As<IPersistUndo>()->GetUndoID(nullptr, &cellId);
    // Emptied so that Has tells of the second save only.
    undo->Clear();
    ASSERT_EQ(persist->SaveUndo(undo, kBegin | UNDO_SAVE_IF_MODIFIED), S_OK);
    EXPECT_FALSE(undo->Has(topId));
    EXPECT_TRUE(undo->Has(cellId));
}

TEST_F(LineTest, LoadUndoWithoutStorageIsRefused)
{
    auto line = NewLine(job);
    EXPECT_EQ(line.As<IPersistUndo>()->LoadUndo(nullptr, 0), E_POINTER);
    // Starts at 5 to show that 0 is really written.
    int id = 5;
    EXPECT_EQ(line.As<IPersistUndo>()->GetUndoID(nullptr, &id), S_OK);
    EXPECT_EQ(id, 0);
}

}  // namespace
}  // namespace ostrel::test
