// "Мастер экспорта в CSV" driven through the window layer: its start state
// and picture, the in-place editors over the list's cells, hovering that
// selects nothing, and the file written from the edited rows.
#include "TestFiles.h"
#include "TestJobView.h"

#include "PlanFixture.h"
#include "common/StringConverter.h"
#include "common/ui/tests/support/ListViewReading.h"
#include "exchange/csv/ExportCSVDlg.h"
#include "gui/tests/support/PngCompare.h"
#include "recalc/CellAccess.h"

#include <gtest/gtest.h>

#include <kvcom/text.h>
#include <kvgdi/gdi.h>
#include <kvwin/commctrl.h>
#include <kvwin/user.h>

namespace osgard::test {

namespace {

using common::test::ListItemText;

// Reads the entries in list order. CB_GETLBTEXT takes no buffer size, so the entries must stay
// shorter than 128 characters.
std::vector<std::u16string> ComboEntries(HWND combo)
{
    std::vector<std::u16string> entries;
    const int count = int(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char16_t text[128] = {};
        SendMessageW(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
        entries.emplace_back(text);
    }
    return entries;
}

// The screen point a few pixels into a cell of the list.
POINT CellPoint(HWND list, int row, int column)
{
    // LVM_GETSUBITEMRECT takes its input from the rectangle it fills: top carries the column index
    // and left the part wanted. Both must be set before the call and are overwritten by it. For
    // column 0 the bounds cover the whole row, so the point is taken from the left edge, not from
    // the middle.
    RECT cell{};
    cell.top = column;
    cell.left = LVIR_BOUNDS;
    SendMessageW(list, LVM_GETSUBITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&cell));
    return kv::win::ClientPoint(list, cell.left + 4, (cell.top + cell.bottom) / 2);
}

// The box in the parent's client coordinates, comparable with what the list reports for its cells.
// The count of 2 makes MapWindowPoints convert both corners of the rectangle.
RECT ChildRect(HWND child)
{
    RECT box{};
    GetWindowRect(child, &box);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&box), 2);
    return box;
}

// Sets up a plan with two numbered jobs and a test view with three columns. The window layer is
// reset before and after each test, so windows and input state do not carry over from one test to
// the next.
class CsvDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        kv::win::ResetWindowManager();
        kv::win::ResetUser();
        kv::win::SetMessageBoxEcho(false);
        KvGdiInstall();
        ASSERT_EQ(plan.Create(), "");
        auto a = plan.AddJob(u"Земляные работы", u"");
        auto b = plan.AddJob(u"Стены", u"");
        PutCellText(a.As<ILine>().Get(), u"Number", u"1");
        PutCellText(b.As<ILine>().Get(), u"Number", u"2");
        plan.Commit();
        ASSERT_EQ(kv::CreateObject(view.GetAddressOf()), S_OK);
        // The last text of a column is its caption and wins when it is not empty: column 102 shows
        // as "Наименование", not "Name". Columns 100 and 103 have none and show their field names.
        view->columns = {{100, u"Номер", u""}, {102, u"Name", u"Наименование"}, {103, u"Объем", u""}};
    }
    void TearDown() override
    {
        view = nullptr;
        plan = {};
        kv::win::ResetUser();
        kv::win::ResetWindowManager();
    }

    recalctest::CPlan plan;
    kv::ComPtr<CTestJobView> view;
    ScratchFolder scratch;
};

}  // namespace

// One pass through the whole dialog: the start state, adding all columns, editing a file field,
// changing a plan field, then the export. The steps build on each other, and the expected file
// reflects the rows as they stand at the end.
TEST_F(CsvDialog, StartStatePictureAndInPlaceEditing)
{
    const std::string path = scratch.Path() + "/работы.csv";
    const std::string rendered = gui::test::OutputPath("csv_export_dialog.png");
    bool seen = false;
    // The handler runs while DoModal below is active and presses OK as its last step, which lets
    // DoModal return. A fatal assertion in here leaves just the lambda, not the test. The flag
    // proves that the handler ran at all; without it, checks that were never reached would go
    // unnoticed.
    kv::win::OnDialog(kCsvDialogCaption, [&](HWND d) {
        seen = true;
        HWND list = GetDlgItem(d, IDC_CSV_LIST);
        // The in-place editors live inside the list.
        HWND names = GetDlgItem(list, IDC_CSV_NAME_EDIT);
        HWND fields = GetDlgItem(list, IDC_CSV_FIELD_LIST);
        ASSERT_TRUE(names && fields);
        EXPECT_EQ(kv::win::GetField(d, IDC_CSV_SEPARATOR), u",");
        EXPECT_EQ(ComboEntries(GetDlgItem(d, IDC_CSV_SEPARATOR)),
                  (std::vector<std::u16string>{u"", u",", u"<Пробел>", u"<Табуляция>"}));
        EXPECT_EQ(IsDlgButtonChecked(d, IDC_CSV_HEADER), UINT(BST_CHECKED));
        EXPECT_EQ(IsDlgButtonChecked(d, IDC_CSV_REPLACE), UINT(BST_UNCHECKED));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDC_CSV_REPLACEMENT)));
        EXPECT_EQ(kv::win::GetField(d, IDC_CSV_REPLACEMENT), u".");
        EXPECT_EQ(kv::win::GetField(d, IDC_CSV_FILTER), u"Нет");
        EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0), SendMessageW(list, LVM_GETCOLUMNWIDTH, 1, 0));
        EXPECT_FALSE(IsWindowVisible(names));
        EXPECT_FALSE(IsWindowVisible(fields));

        kv::win::PressButton(d, IDC_CSV_ADD_ALL);
        ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 3);
        EXPECT_EQ(ListItemText(list, 1, 0), u"Наименование");

        // Hovering over a row selects nothing.
        POINT over = CellPoint(list, 2, 0);
        kv::win::MouseMove(over.x, over.y);
        kv::win::PumpMessages();
        // The search starts before the first item, so -1 means that no row in the list is
        // selected.
        EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED), -1);

        // A double click on a file field opens the name edit over that cell.
        POINT name = CellPoint(list, 1, 1);
        kv::win::DoubleClick(name.x, name.y);
        kv::win::PumpMessages();
        ASSERT_TRUE(IsWindowVisible(names));
        EXPECT_EQ(GetParent(names), list);
        RECT cell{};
        cell.top = 1;
        cell.left = LVIR_BOUNDS;
        SendMessageW(list, LVM_GETSUBITEMRECT, 1, reinterpret_cast<LPARAM>(&cell));
        // The edit is a child of the list, so its box comes out in list coordinates, the same as
        // those of the cell.
        const RECT placed = ChildRect(names);
        EXPECT_EQ(placed.left, cell.left);
        EXPECT_EQ(placed.top, cell.top);
        EXPECT_EQ(placed.right, cell.right);
        EXPECT_EQ(kv::win::GetField(list, IDC_CSV_NAME_EDIT), u"Наименование");
        SetWindowTextW(names, u"Имя");
        // Taken while the edit is still open and holds the new text, so the picture comparison at
        // the end also covers the editor's look and place.
        EXPECT_TRUE(KvRenderWindowToPng(d, rendered.c_str()));
        // Leaving the edit stores its text as the row's file field.
        SetFocus(list);
        kv::win::PumpMessages();
        EXPECT_FALSE(IsWindowVisible(names));
        EXPECT_EQ(ListItemText(list, 1, 1), u"Имя");
        EXPECT_EQ(ListItemText(list, 1, 0), u"Наименование");

        // Without "Объем" in the list, the field list offers it after the
        // row's own field; choosing it sets both texts.
        common::test::SelectRows(list, {2});
        // Deleting row 2 frees "Объем". The field list for row 0 must then offer "Номер", its own
        // field, and "Объем", but not "Наименование", which row 1 still uses.
        kv::win::PressButton(d, IDC_CSV_DELETE);
        POINT field = CellPoint(list, 0, 0);
        kv::win::DoubleClick(field.x, field.y);
        kv::win::PumpMessages();
        ASSERT_TRUE(IsWindowVisible(fields));
        EXPECT_EQ(ChildRect(fields).right - ChildRect(fields).left, SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0));
        EXPECT_EQ(ComboEntries(fields), (std::vector<std::u16string>{u"Номер", u"Объем"}));
        EXPECT_EQ(SendMessageW(fields, CB_GETCURSEL, 0, 0), 0);
        SendMessageW(fields, CB_SETCURSEL, 1, 0);
        // CB_SETCURSEL sends no notification to the parent, so the test sends CBN_SELENDOK itself.
        // It goes to the list, because the combo box is the list's child.
        SendMessageW(list, WM_COMMAND, MAKEWPARAM(IDC_CSV_FIELD_LIST, CBN_SELENDOK), reinterpret_cast<LPARAM>(fields));
        EXPECT_FALSE(IsWindowVisible(fields));
        EXPECT_EQ(ListItemText(list, 0, 0), u"Объем");
        EXPECT_EQ(ListItemText(list, 0, 1), u"Объем");
        kv::win::PressButton(d, IDOK);
    });
    CExportCSVDlg dialog(plan.form.Get(), view.Get(), path);
    EXPECT_EQ(dialog.DoModal(nullptr), IDOK);
    EXPECT_TRUE(seen);
    common::CStringConverter convert;
    // Row 0 now maps "Объем" and row 1 writes the names under "Имя". The header line and the comma
    // are the start settings that were checked above and not changed since.
    EXPECT_EQ(ReadAll(path), convert.ToNarrow(u"Объем,Имя\r\n1.00,Земляные работы\r\n1.00,Стены\r\n"));
    // Up to 20 pixels may differ from the stored picture before the test fails.
    EXPECT_LE(gui::test::DifferingPixels(rendered, std::string(KV_SOURCE_DIR) +
                                                       "/planobjects/exchange/csv/tests/render/export_dialog.png"),
              20);
}

}  // namespace osgard::test
