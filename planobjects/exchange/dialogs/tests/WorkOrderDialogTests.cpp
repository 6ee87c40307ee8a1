// The work-order dialogs as the user drives them: "Создание нарядов" with
// its button state, period, ticks, folders and settings, and "Загрузка
// нарядов" with its list (adding, sorting, removing) and loading run; both
// checked against reference pictures.
#include "WorkOrderPlan.h"
#include "common/ui/tests/support/ListViewReading.h"
#include "exchange/WorkOrderFolders.h"
#include "exchange/WorkOrderWriter.h"
#include "exchange/dialogs/LoadPerformerInfoDlg.h"
#include "exchange/dialogs/SavePerformerInfoDlg.h"
#include "gui/tests/support/PngCompare.h"

#include <kvgdi/gdi.h>
#include <kvwin/commdlg.h>
#include <kvwin/headerctrl.h>

#include <filesystem>
#include <functional>

namespace osgard::test {

namespace {

namespace fs = std::filesystem;

// Gives each test performer data and known settings to start from. Run opens a dialog and always
// closes it with Cancel, while Pick, Toggle and Ticked work the controls inside it.
class WorkOrderDialogs : public WorkOrderPlan {
protected:
    void SetUp() override
    {
        WorkOrderPlan::SetUp();
        // A failed ASSERT in the base set-up only returns from that function, so the failure has
        // to be looked for here before the plan is used.
        if (HasFatalFailure())
            return;
        kv::win::SetMessageBoxEcho(false);
        data = PerformerData(plan.form.Get());
        // The project ends on 30 April 2011, later than each finish date the tests pick.
        data.projectFinish = SystemTimeToMinutes(recalctest::Date(2011, 4, 30, 17));
        // Closing a creation dialog stores its choices, so the settings are written anew before
        // each test; otherwise a test would open on what the previous one left.
        WritePerformersInt(u"CreateNewFolder", 1);
        WritePerformersInt(u"OpenFiles", 0);
        WritePerformersInt(u"ClearPerformanceData", 0);
        WritePerformersText(u"ExportPath", kv::FromUtf8(scratch.Path()));
    }
    void TearDown() override
    {
        kv::win::ResetUser();
        WorkOrderPlan::TearDown();
    }
    // Runs the dialog with `act` inside it.
    template <class Dialog>
    void Run(Dialog& dialog, const char16_t* caption, std::function<void(HWND)> act)
    {
        // The captures by reference hold because DoModal returns before this function does. Cancel
        // is pressed after `act` in any case: the dialogs stay open after IDOK, and a failed
        // ASSERT inside `act` leaves only `act`, so the modal loop still ends.
        bool seen = false;
        kv::win::OnDialog(caption, [&](HWND d) {
            seen = true;
            act(d);
            kv::win::PressButton(d, IDCANCEL);
        });
        dialog.DoModal(nullptr);
        EXPECT_TRUE(seen);
    }
    // Sends the dialog the notification a date picker would send, without touching the picker
    // itself. dwFlags stays 0, which is GDT_VALID, so the dialog is told of a real date and not of
    // an emptied field.
    static void Pick(HWND dialog, int picker, int year, int month, int day)
    {
        NMDATETIMECHANGE change{};
        change.nmhdr = NMHDR{GetDlgItem(dialog, picker), UINT_PTR(picker), DTN_DATETIMECHANGE};
        change.st = recalctest::Date(year, month, day, 0);
        SendMessageW(dialog, WM_NOTIFY, WPARAM(picker), reinterpret_cast<LPARAM>(&change));
    }
    static HTREEITEM TreeItem(HWND tree, UINT relation, HTREEITEM from = nullptr)
    {
        return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(from)));
    }
    // The user selects the item and presses Space.
    static void Toggle(HWND tree, HTREEITEM item)
    {
        // Space acts on the caret item of the focused window, so selection and focus come first.
        // Pumping delivers the key before the caller looks at the ticks.
        SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
        SetFocus(tree);
        kv::win::PressKey(VK_SPACE);
        kv::win::PumpMessages();
    }
    // State image 2 is the ticked box and 1 the empty one, held from bit 12 up.
    static bool Ticked(HWND tree, HTREEITEM item)
    {
        return (SendMessageW(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_STATEIMAGEMASK) >> 12) == 2;
    }
    static bool CanCreate(HWND dialog) { return IsWindowEnabled(GetDlgItem(dialog, IDOK)); }

    PerformerData data;
};

// Reference pictures are read from the source tree, while the rendered ones go to the test output
// path, so a run doesn't overwrite what it is compared with.
std::string WorkOrderReference(const char* name)
{
    return std::string(KV_SOURCE_DIR) + "/planobjects/exchange/dialogs/tests/render/" + name;
}

}  // namespace

// Walks the creation button through its conditions one at a time: a number, at least one ticked
// performer and a start that isn't after the finish. The button is checked after each step, so a
// failure points at the condition that broke.
TEST_F(WorkOrderDialogs, CreationNeedsANumberAPerformerAndAnOrderedPeriod)
{
    CSavePerformerInfo dialog(data);
    const std::string rendered = gui::test::OutputPath("work_order_creation.png");
    Run(dialog, kSavePerformerCaption, [&](HWND d) {
        HWND tree = GetDlgItem(d, IDC_PERFORMER_TREE);
        // The tree has two roots, the group of all performers and the entry for tasks without one;
        // the two performers are children of the group.
        HTREEITEM all = TreeItem(tree, TVGN_ROOT);
        HTREEITEM nobody = TreeItem(tree, TVGN_NEXT, all);
        HTREEITEM first = TreeItem(tree, TVGN_CHILD, all);
        HTREEITEM second = TreeItem(tree, TVGN_NEXT, first);
        ASSERT_TRUE(all && nobody && first && second);
        EXPECT_EQ(kv::win::GetField(d, IDC_ORDER_FOLDER), kv::FromUtf8(scratch.Path()));
        EXPECT_FALSE(CanCreate(d));
        kv::win::SetField(d, IDC_ORDER_NUMBER, u"17");
        EXPECT_FALSE(CanCreate(d)) << "no performer";
        // The entry for tasks without a performer is enough by itself to allow creation, and
        // taking it away blocks the button again although the number is still there.
        Toggle(tree, nobody);
        EXPECT_TRUE(CanCreate(d));
        Toggle(tree, nobody);
        EXPECT_FALSE(CanCreate(d));

        // Every performer ticks the whole group; one unticked unticks it.
        Toggle(tree, first);
        EXPECT_FALSE(Ticked(tree, all));
        Toggle(tree, second);
        EXPECT_TRUE(Ticked(tree, all));
        EXPECT_TRUE(CanCreate(d));
        Toggle(tree, first);
        EXPECT_FALSE(Ticked(tree, all));
        // The group item works downwards too: it was cleared when the first performer was
        // unticked, and ticking it turns both performers on.
        Toggle(tree, all);
        EXPECT_TRUE(Ticked(tree, first) && Ticked(tree, second));

        // A start before the project start leaves the period as it was; a
        // start after the finish disables the button.
        const PlanMinutes start = MinutesFloorToDay(data.projectStart);
        // 20 February lies before the project start, so the pick is dropped: the stored period
        // keeps its value and the button stays enabled.
        Pick(d, IDC_PERIOD_START, 2011, 2, 20);
        EXPECT_EQ(dialog.Data().periodStart, data.periodStart);
        EXPECT_TRUE(CanCreate(d));
        // The finish moves to 10 March first, so the start of 12 March falls after it and the
        // button goes off; 1 March puts the period in order again. That day is also the project's
        // first, so the stored start equals the project start cut to midnight.
        Pick(d, IDC_PERIOD_FINISH, 2011, 3, 10);
        Pick(d, IDC_PERIOD_START, 2011, 3, 12);
        EXPECT_FALSE(CanCreate(d));
        Pick(d, IDC_PERIOD_START, 2011, 3, 1);
        EXPECT_TRUE(CanCreate(d));
        EXPECT_EQ(dialog.Data().periodStart, start);
        // A fixed folder replaces the scratch path, which would otherwise show up in the picture.
        kv::win::SetField(d, IDC_ORDER_FOLDER, u"/home/planner/Наряды");
        EXPECT_TRUE(KvRenderWindowToPng(d, rendered.c_str()));
    });
    // Up to 20 pixels may differ from the reference.
    EXPECT_LE(gui::test::DifferingPixels(rendered, WorkOrderReference("creation_dialog.png")), 20);
}

// Creates real files from one dialog, then opens two more to show that the settings survive: the
// second changes them and the third reads them back.
TEST_F(WorkOrderDialogs, CreationWritesIntoANewFolderAndKeepsTheSettings)
{
    // The trailing slash is deliberate input: the new folder has to land inside this one just as
    // it would without the slash.
    const std::string typed = scratch.Path() + "/Наряды/";
    CSavePerformerInfo dialog(data);
    Run(dialog, kSavePerformerCaption, [&](HWND d) {
        kv::win::SetField(d, IDC_ORDER_NUMBER, u"17");
        kv::win::SetField(d, IDC_ORDER_FOLDER, kv::FromUtf8(typed));
        HWND tree = GetDlgItem(d, IDC_PERFORMER_TREE);
        // The sibling of the first root, that is, the tasks without a performer, so a single file
        // is expected.
        Toggle(tree, TreeItem(tree, TVGN_NEXT, TreeItem(tree, TVGN_ROOT)));
        Pick(d, IDC_PERIOD_FINISH, 2011, 3, 31);
        kv::win::SetCheck(d, IDC_OPEN_FILES, false);
        kv::win::PressButton(d, IDOK);
    });
    // Exactly one box, asserted before the log is indexed.
    ASSERT_EQ(kv::win::MessageBoxLog().size(), 1u);
    EXPECT_EQ(kv::win::MessageBoxLog()[0].text, u"Создание нарядов прошло успешно.");
    EXPECT_EQ(kv::win::MessageBoxLog()[0].caption, u"Korvelt");
    // Both names carry the period. The start was left alone and is the project's first day, 1
    // March; the finish is the 31 March picked above. The subfolder appears because
    // CreateNewFolder was set to 1 in the set-up.
    const fs::path folder = fs::path(typed) / "Наряды с 01.03.2011 по 31.03.2011";
    EXPECT_TRUE(fs::exists(folder / "Наряд Задачи без исполнителя с 01.03.2011 по 31.03.2011.xlsx")) << folder;

    // Closing stores the folder and both boxes; the next dialog shows them.
    CSavePerformerInfo again(data);
    // This dialog is left by Cancel alone, so the check covers storing without creating anything.
    // Both boxes are set opposite to what the set-up wrote, so the third dialog can't pass on the
    // old values.
    Run(again, kSavePerformerCaption, [&](HWND d) {
        kv::win::SetField(d, IDC_ORDER_FOLDER, u"/tmp/elsewhere");
        kv::win::SetCheck(d, IDC_NEW_FOLDER, false);
        kv::win::SetCheck(d, IDC_OPEN_FILES, true);
    });
    CSavePerformerInfo third(data);
    Run(third, kSavePerformerCaption, [&](HWND d) {
        EXPECT_EQ(kv::win::GetField(d, IDC_ORDER_FOLDER), u"/tmp/elsewhere");
        EXPECT_EQ(IsDlgButtonChecked(d, IDC_NEW_FOLDER), UINT(BST_UNCHECKED));
        EXPECT_EQ(IsDlgButtonChecked(d, IDC_OPEN_FILES), UINT(BST_CHECKED));
    });
}

// Writes work orders first and uses them as input, so the list and the loading run work on files
// in the writer's own format.
TEST_F(WorkOrderDialogs, LoadingListsSortsRemovesAndLoads)
{
    // A copy carries the number and the ticks for writing; `data`, which goes to the dialog, stays
    // as the set-up made it.
    PerformerData written = data;
    written.orderNumber = "17";
    written.SetChecked(AllPerformersItem(), true);
    written.SetChecked(WithoutPerformerItem(), true);
    ASSERT_EQ(WriteWorkOrders(written, kv::FromUtf8(scratch.Path()), nullptr, true), ER_DONE);
    std::vector<std::u16string> files;
    // The order fixes the indexes used below: 0 is Бригада 1, 1 is Бригада 2 and 2 the tasks
    // without a performer.
    for (const char16_t* performer : {u"Бригада 1", u"Бригада 2", u"Задачи без исполнителя"})
        files.push_back(kv::FromUtf8(scratch.Path()) + u"/" +
                        WorkOrderFileName(WorkOrderAnsi(performer), written.periodStart, written.periodFinish));
    // A copy of an order already in the list, under another name and with an upper-case extension.
    fs::copy_file(kv::ToUtf8(files[1]), scratch.Path() + "/upper.XLS");

    CLoadPerformerInfo dialog(data);
    const std::string rendered = gui::test::OutputPath("work_order_loading.png");
    Run(dialog, kLoadPerformerCaption, [&](HWND d) {
        HWND list = GetDlgItem(d, IDC_ORDER_LIST);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDOK)));
        kv::win::QueueFileDialogAnswers({files[1], files[0], kv::FromUtf8(scratch.Path() + "/upper.XLS")});
        kv::win::PressButton(d, IDC_ADD_FILES);
        kv::win::QueueFileDialogAnswers({files[0], files[2]});
        kv::win::PressButton(d, IDC_ADD_FILES);
        // Five names were chosen in two rounds, but three rows remain: neither the repeated
        // files[0] nor the .XLS copy of files[1] adds one.
        ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 3);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, IDOK)));
        EXPECT_EQ(common::test::ListItemText(list, 0, 1), u"Бригада 2") << "added in the order chosen";

        // "Исполнитель" sorts ascending, a click on "Номер" after it too, a
        // second click on "Номер" descending.
        auto clickTitle = [&](int column) {
            // Adds up the widths of the columns to the left, then clicks 5 pixels further in and 5
            // down, which falls on the header at the top of the list. For column 1 that is 2 +
            // width of column 0 + 5.
            int x = 2;
            for (int c = 0; c < column; ++c)
                x += int(SendMessageW(list, LVM_GETCOLUMNWIDTH, WPARAM(c), 0));
            const POINT p = kv::win::ClientPoint(list, x + 5, 5);
            kv::win::Click(p.x, p.y);
            kv::win::PumpMessages();
        };
        HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
        // Keeps just the two sort flags of a header item, so 0 means that the column shows no
        // arrow.
        auto arrow = [&](int column) {
            HDITEMW title{};
            title.mask = HDI_FORMAT;
            SendMessageW(header, HDM_GETITEM, WPARAM(column), reinterpret_cast<LPARAM>(&title));
            return title.fmt & (HDF_SORTUP | HDF_SORTDOWN);
        };
        EXPECT_EQ(arrow(0), 0) << "no arrow before the first click";
        // The first click already turns the order round, because the list counts as sorted by
        // number from the start although no arrow says so.
        clickTitle(0);
        EXPECT_EQ(arrow(0), HDF_SORTDOWN) << "the list starts sorted by number, ascending";
        clickTitle(1);
        EXPECT_EQ(arrow(0), 0);
        EXPECT_EQ(common::test::ListItemText(list, 0, 1), u"Бригада 1");
        EXPECT_EQ(common::test::ListItemText(list, 2, 1), u"Задачи без исполнителя");
        EXPECT_EQ(arrow(1), HDF_SORTUP);
        clickTitle(1);
        EXPECT_EQ(common::test::ListItemText(list, 0, 1), u"Задачи без исполнителя");
        // Taken now, while the list holds its three rows in descending order; the steps below
        // empty it.
        EXPECT_TRUE(KvRenderWindowToPng(d, rendered.c_str()));

        // Delete removes both selected work orders; "&Удалить" of the context
        // menu the selected one.
        common::test::SelectRows(list, {0, 1});
        // The key goes to the focused window, so the list needs the focus. In the descending order
        // rows 0 and 1 are the tasks without a performer and Бригада 2, which leaves Бригада 1.
        SetFocus(list);
        kv::win::PressKey(VK_DELETE);
        kv::win::PumpMessages();
        ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 1);
        EXPECT_EQ(common::test::ListItemText(list, 0, 1), u"Бригада 1");
        // Queued before the click, since the menu asks for its answer while the click is being
        // handled.
        kv::win::QueuePopupMenuAnswer(IDM_REMOVE_ORDERS);
        // LVM_GETITEMRECT reads from `left` which part of the item is wanted and then overwrites
        // the whole rectangle.
        RECT row{LVIR_BOUNDS};
        SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
        const POINT item = kv::win::ClientPoint(list, row.left + 5, (row.top + row.bottom) / 2);
        kv::win::Click(item.x, item.y, kv::win::Button::Right);
        kv::win::PumpMessages();
        EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 0);
        // One work order again for the loading runs.
        kv::win::QueueFileDialogAnswers({files[1]});
        kv::win::PressButton(d, IDC_ADD_FILES);
        ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 1);

        // Loaded twice: the volumes add up; with the box ticked they are set.
        kv::win::PressButton(d, IDOK);
        kv::win::PressButton(d, IDOK);
        kv::win::SetCheck(d, IDC_CLEAR_PERFORMED, true);
        kv::win::PressButton(d, IDOK);
    });
    // Loading leaves the order in the list, which is why the same file could be loaded three times
    // in one dialog.
    EXPECT_EQ(dialog.Orders().size(), 1u);
    std::vector<std::u16string> messages;
    for (const auto& box : kv::win::MessageBoxLog())
        messages.push_back(box.text);
    // One success message for each press of IDOK and nothing else, so the names skipped while
    // adding raised no message either.
    EXPECT_EQ(messages, (std::vector<std::u16string>(3, u"Загрузка нарядов прошла успешно.")));
    EXPECT_LE(gui::test::DifferingPixels(rendered, WorkOrderReference("loading_dialog.png")), 20);
}

}  // namespace osgard::test
