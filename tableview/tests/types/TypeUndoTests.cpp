// Undo of the view types: record by record snapshots with the test driver,
// and undo steps of the host's undo driver with the manager as its root.
#include "ManagerFixture.h"

#include "UndoDriver.h"
#include "common/testing/RecordingUndo.h"

#include <kvcom/variant.h>

namespace tavrin::types::test {
namespace {

using common::testing::NewRecordingUndo;

// Takes snapshots of a manager and restores them. Four tests call SaveUndo and LoadUndo with a
// recording undo, which counts the records begun and lets a test read or overwrite their bytes by
// undo ID. The last test hands the manager to the host's driver and moves with Checkpoint, Undo
// and Redo. Cell and LineCount ask the manager anew on each call and so show the current tree,
// while a cell pointer kept from before shows whether old objects follow a restore.
class TypeUndoTest : public TypeManagerTest {
protected:
    kv::ComPtr<IPersistUndo> Undoable() { return As<IPersistUndo>(manager.Get()); }
    kv::ComPtr<ICellTblViewTypeInfo> Cell(const GUID& master, const GUID& line, int id)
    {
        kv::ComPtr<ILineTblViewTypeInfo> lineInfo;
        EXPECT_EQ(manager->GetLineViewTypeInfo(master, line, &lineInfo), S_OK);
        kv::ComPtr<ICellTblViewTypeInfo> cell;
        // Without the line the cell stays null, so a caller can test the result.
        if (lineInfo)
            EXPECT_EQ(lineInfo->GetCellViewTypeInfo(id, &cell), S_OK);
        return cell;
    }
    static std::u16string Text(ICellTblViewTypeInfo* cell)
    {
        BSTR text = nullptr;
        cell->GetText(&text);
        return NameOf(text);
    }
    size_t LineCount(const GUID& master)
    {
        CAUUID ids{};
        // A missing master counts as 0 lines.
        if (FAILED(manager->GetLineViewTypeIDs(master, &ids)))
            return 0;
        CoTaskMemFree(ids.pElems);
        return ids.cElems;
    }

    TypeSet types = MakeFixture();
    kv::ComPtr<ITableFormViewTypeManager> manager = NewManager(&types);
};

TEST_F(TypeUndoTest, OneChangedCellWritesOneRecord)
{
    auto undo = NewRecordingUndo();
    ASSERT_EQ(Undoable()->SaveUndo(undo, UNDO_BEGIN_OBJECT), S_OK);
    // manager, 2 masters, 3 lines, 3 cells, 1 form and its GUI description
    EXPECT_EQ(undo->begun, 11);
    ASSERT_EQ(Undoable()->SaveUndo(undo, UNDO_SAVE_IF_MODIFIED | UNDO_BEGIN_OBJECT), S_OK);
    EXPECT_EQ(undo->begun, 11) << "nothing changed";

    Cell(kMasterA, kLineA1, 1)->SetText(kv::Bstr(u"Новый"));
    ASSERT_EQ(Undoable()->SaveUndo(undo, UNDO_SAVE_IF_MODIFIED | UNDO_BEGIN_OBJECT), S_OK);
    // begun is a running total: 11 from the full snapshot and one for the changed cell. The line,
    // master and manager above it aren't written again.
    EXPECT_EQ(undo->begun, 12);
    const std::vector<uint8_t>& record = undo->Current();
    ASSERT_GT(record.size(), 9u);
    EXPECT_EQ(record[0], 1);
    // The ID follows the leading byte with its low byte first, so cell 1 shows as 1 here.
    EXPECT_EQ(record[1], 1) << "the record of view cell 1";
}

TEST_F(TypeUndoTest, FormWithoutDataFormsWritesCountZeroAndNoIDs)
{
    kv::ComPtr<IFormTblViewTypeInfo> form;
    ASSERT_EQ(manager->GetFormViewTypeInfo(kFormID, &form), S_OK);
    form->DeleteDataFormTypeID(kDataFormID);
    auto undo = NewRecordingUndo();
    ASSERT_EQ(Undoable()->SaveUndo(undo, UNDO_BEGIN_OBJECT), S_OK);
    const std::u16string name = u"Табличный";
    // The form's undo ID isn't known, so the records are searched for one that starts with the
    // form version 3. The full snapshot has 11 records, which the range covers.
    for (int id = 1; id <= 12; ++id) {
        const std::vector<uint8_t>& record = undo->Record(id);
        if (record.empty() || record[0] != 3)
            continue;
        // version, type ID, name with its zero unit, count 0, GUI undo ID
        EXPECT_EQ(record.size(), 1 + 16 + 2 * (name.size() + 1) + 4 + 4);
        const size_t count = 1 + 16 + 2 * (name.size() + 1);
        EXPECT_EQ(std::vector<uint8_t>(record.begin() + count, record.begin() + count + 4), Hex("00 00 00 00"));
        // Leaving here skips the failure below, which is reached when no record matched.
        return;
    }
    ADD_FAILURE() << "no form view record";
}

TEST_F(TypeUndoTest, ChildrenAreRestoredWithoutTheManagersRecord)
{
    auto undo = NewRecordingUndo();
    ASSERT_EQ(Undoable()->SaveUndo(undo, UNDO_BEGIN_OBJECT), S_OK);
    const auto cell = Cell(kMasterA, kLineA1, 0);
    cell->SetText(kv::Bstr(u"изменен"));
    int managerID = 0;
    ASSERT_EQ(Undoable()->GetUndoID(nullptr, &managerID), S_OK);
    // Emptying this record takes the manager's own state out of the snapshot but leaves those of
    // its children.
    undo->Record(managerID).clear();
    ASSERT_EQ(Undoable()->LoadUndo(undo, 0), S_OK);
    // cell was fetched before the restore, so the old text must come back in the same object.
    EXPECT_EQ(Text(cell), u"Код");
    EXPECT_EQ(Undoable()->LoadUndo(nullptr, 0), E_POINTER);
    EXPECT_EQ(Undoable()->GetUndoID(nullptr, nullptr), E_INVALIDARG);
}

TEST_F(TypeUndoTest, HostileRecordsFailCleanly)
{
    auto undo = NewRecordingUndo();
    ASSERT_EQ(Undoable()->SaveUndo(undo, UNDO_BEGIN_OBJECT), S_OK);
    int managerID = 0;
    Undoable()->GetUndoID(nullptr, &managerID);
    struct Case {
        const char* name;
        std::string bytes;
        HRESULT hr;
    } const cases[] = {
        {"negative master count", "01 FF FF FF FF", E_FAIL},
        {"huge master count", "01 FF FF FF 7F", E_FAIL},
        {"cut short", "01", E_FAIL},
    };
    for (const Case& c : cases) {
        undo->Record(managerID) = Hex(c.bytes);
        EXPECT_TRUE(FAILED(Undoable()->LoadUndo(undo, 0))) << c.name;
        EXPECT_EQ(LineCount(kMasterA), 2u) << c.name << ": the lists are kept";
        // A count taken from the record must not turn into one large read.
        EXPECT_LE(undo->largestRead, 16u) << c.name;
    }
}

TEST_F(TypeUndoTest, UndoStepsOfTheHostDriver)
{
    kvhost::CUndoDriver* made = nullptr;
    ASSERT_EQ(kv::CreateObject(&made), S_OK);
    kv::ComPtr<IUndoDriver> driver(made);
    made->Release();
    ASSERT_EQ(driver->AddRoot(manager), S_OK);
    // The first checkpoint holds the untouched fixture. Each later one follows a single change, so
    // every Undo below takes back exactly one of them.
    ASSERT_EQ(driver->Checkpoint(u"start"), S_OK);

    const auto held = Cell(kMasterB, kLineB1, 0);
    held->SetText(kv::Bstr(u"изменен"));
    ASSERT_EQ(driver->Checkpoint(u"text"), S_OK);
    ASSERT_EQ(manager->DeleteLineViewType(kMasterA, kLineA1), S_OK);
    ASSERT_EQ(driver->Checkpoint(u"delete line"), S_OK);
    ASSERT_EQ(manager->CreateMasterViewType(nullptr), S_OK);
    ASSERT_EQ(driver->Checkpoint(u"new master"), S_OK);
    // Asks the manager each time and frees the ID array, as just the count is needed.
    const auto masterCount = [&] {
        CAUUID masters{};
        manager->GetMasterViewTypeIDs(&masters);
        CoTaskMemFree(masters.pElems);
        return masters.cElems;
    };
    EXPECT_EQ(masterCount(), 3u);

    ASSERT_EQ(driver->Undo(), S_OK);
    EXPECT_EQ(masterCount(), 2u) << "the master view made after the step is gone";

    // Back to the state of "text": line A1 must return with its name and both cells, not as an
    // empty line.
    ASSERT_EQ(driver->Undo(), S_OK);
    EXPECT_EQ(LineCount(kMasterA), 2u);
    const auto back = Cell(kMasterA, kLineA1, 0);
    ASSERT_TRUE(back);
    EXPECT_EQ(Text(back), u"Код");
    EXPECT_EQ(Text(Cell(kMasterA, kLineA1, 1)), u"");
    kv::ComPtr<ILineTblViewTypeInfo> line;
    ASSERT_EQ(manager->GetLineViewTypeInfo(kMasterA, kLineA1, &line), S_OK);
    BSTR name = nullptr;
    line->GetTypeName(&name);
    EXPECT_EQ(NameOf(name), u"Работа");

    // Back to "start", before the text of the held cell was changed.
    ASSERT_EQ(driver->Undo(), S_OK);
    EXPECT_EQ(Text(held), u"Всего") << "an object held across the restore sees the restored text";
    // Redo goes forward one step to "text", and the held object has to follow in that direction
    // too.
    ASSERT_EQ(driver->Redo(), S_OK);
    EXPECT_EQ(Text(held), u"изменен");
    driver->RemoveRoot(manager);
}

}  // namespace
}  // namespace tavrin::types::test
