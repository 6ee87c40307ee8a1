// The job performance page over a plan of the host's objects: entries kept
// as sub-lines of a job, edited in the list and written back on Apply.
#include "pages/PerfTabPropPage.h"

#include "ListViewReading.h"
#include "PageTest.h"
#include "PictureCheck.h"
#include "PlanFixture.h"

#include <kvcom/clock.h>
#include <kvcom/text.h>
#include <kvwin/commctrl.h>
#include <kvwin/user.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace osgard::pages::test {

namespace {

using P = CJobLinePerfTabPropPage;

// Drives the entries list the way a user does, with buttons, row selection and the in-place
// editor, and then checks both sides: the page's own entries and the sub-lines in the plan. Button
// presses change only the page's entries; the plan follows on Apply, so tests call Stored after
// it. Open must come before the other list helpers, since it sets `dlg` and `list`.
class PerfTabPageTest : public PageTest<P> {
protected:
    // Hides both Open overloads of the base and adds the list's handle, which has to be fetched
    // anew because each activation makes a new dialog.
    void Open(std::initializer_list<IPlanJobLine*> jobs)
    {
        PageTest::Open(jobs);
        list = GetDlgItem(dlg, P::IDC_ENTRIES);
    }
    void Open() { Open({first.Get()}); }

    // Adds an entry at a fixed moment.
    void AddAt(WORD year, WORD month, WORD day)
    {
        // The third field is the day of the week, left at 0; the time is 10:30. The clock stays at
        // this moment until the next AddAt or TearDown.
        SYSTEMTIME moment{year, month, 0, day, 10, 30, 0, 0};
        KvFixClock(&moment);
        kv::win::PressButton(dlg, P::IDC_ADD);
    }
    // Reads the entries from the plan, not from the page, so it shows what Apply has really
    // written. A failed lookup gives an empty list.
    std::vector<kv::ComPtr<ILine>> Stored()
    {
        std::vector<kv::ComPtr<ILine>> lines;
        tagCAUNK subs{};
        kv::ComPtr<ILine> line = first.As<ILine>();
        kv::ComPtr<ILineTypeInfo> info;
        GUID type{};
        // The order matters: the type's GUID comes from the type info, and GetSubLines needs that
        // GUID to pick out the entries among the job's sub-lines.
        if (FAILED(plan.types->GetLineTypeInfoByName(u"Выполнение работ", info.GetAddressOf())) || !info ||
            FAILED(info->GetTypeID(&type)) || FAILED(line->GetSubLines(type, &subs, TRUE)))
            return lines;
        for (ULONG i = 0; i < subs.cElems; ++i) {
            // The caller owns the returned array and a reference on each element: the line is
            // taken into a ComPtr first, then the array's reference is released, and the array is
            // freed after the loop.
            lines.push_back(kv::ComPtr<IUnknown>(subs.pElems[i]).As<ILine>());
            subs.pElems[i]->Release();
        }
        CoTaskMemFree(subs.pElems);
        return lines;
    }
    double CellDouble(ILine* line, const char16_t* name)
    {
        kv::ComPtr<ICell> cell;
        kv::ComPtr<_IData> data;
        // Returned when the cell or its data cannot be had, so a missing cell is not mistaken for
        // a stored 0.
        double value = -1;
        if (SUCCEEDED(line->GetCellByName(kv::Bstr(name), cell.GetAddressOf())) && cell &&
            SUCCEEDED(cell->GetData(data.GetAddressOf())) && data)
            data->get_Double(&value);
        return value;
    }
    void SelectRow(int row) { common::test::SelectRows(list, {row}); }

    HWND list = nullptr;
};

}  // namespace

TEST_F(PerfTabPageTest, AddingAndApplyingInsertsADatedSubLine)
{
    SYSTEMTIME finishBefore{};
    // Taken before the entry exists, to be compared after the commit below.
    first->GetFinishDate(&finishBefore);
    Open();
    AddAt(2026, 3, 9);
    ASSERT_EQ(page->Entries().Count(), 1u);
    EXPECT_EQ(common::test::ListItemText(list, 0, 1), u"9.03.2026");
    EXPECT_EQ(common::test::ListItemText(list, 0, 3), u"% от объема");

    // The trace line goes to standard output.
    fflush(stdout);
    testing::internal::CaptureStdout();
    EXPECT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "General: Message: Entry\n");
    // For IsPageDirty S_OK means dirty and S_FALSE means unchanged, so the page still counts as
    // dirty here after Apply.
    EXPECT_EQ(page->IsPageDirty(), S_OK);
    std::vector<kv::ComPtr<ILine>> stored = Stored();
    ASSERT_EQ(stored.size(), 1u);
    // A true 0 from the cell; a missing one would read -1.
    EXPECT_EQ(CellDouble(stored[0].Get(), u"Performed"), 0);
    EXPECT_NE(page->Entries().entries[0].lineId, GUID_NULL);
    // An entry is no sub-job: the job keeps its schedule.
    plan.Commit();
    SYSTEMTIME finishAfter{};
    first->GetFinishDate(&finishAfter);
    EXPECT_EQ(recalctest::DateText(finishAfter), recalctest::DateText(finishBefore));

    // Read back on the next activation.
    page->Deactivate();
    // The deactivated page gets its objects again, so the entry now comes from the sub-line and
    // not from the earlier edit.
    Open();
    ASSERT_EQ(page->Entries().Count(), 1u);
    EXPECT_EQ(page->Entries().entries[0].date.wDay, 9);
}

TEST_F(PerfTabPageTest, AnAmountCommittedInPlaceIsStored)
{
    Open();
    AddAt(2026, 3, 9);
    SelectRow(0);
    // Both decimal separators must give the same number, whatever the user language.
    for (const char16_t* typed : {u"2.5", u"2,5"}) {
        // The editor pops up on a double click on the amount's cell.
        RECT cell{};
        // LVM_GETSUBITEMRECT takes its input in the rectangle it fills: the column in `top`, the
        // wanted part in `left`. The row, 0, goes in wParam.
        cell.top = 2;
        cell.left = LVIR_BOUNDS;
        SendMessageW(list, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&cell));
        POINT at = kv::win::ClientPoint(list, (cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
        kv::win::DoubleClick(at.x, at.y);
        kv::win::PumpMessages();
        // The editor is not reached by an ID; it is whatever window holds the focus after the
        // double click.
        HWND editor = GetFocus();
        ASSERT_TRUE(editor);
        SetWindowTextW(editor, typed);
        kv::win::PressKey(VK_RETURN);
        kv::win::PumpMessages();
        EXPECT_DOUBLE_EQ(page->Entries().entries[0].performed, 2.5) << kv::ToUtf8(typed);
    }
    EXPECT_EQ(page->Apply(), S_OK);
    std::vector<kv::ComPtr<ILine>> stored = Stored();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_DOUBLE_EQ(CellDouble(stored[0].Get(), u"Performed"), 2.5);
}

TEST_F(PerfTabPageTest, RemovingAnEntryRemovesItsSubLine)
{
    Open();
    AddAt(2026, 3, 9);
    AddAt(2026, 3, 10);
    ASSERT_EQ(page->Apply(), S_OK);
    ASSERT_EQ(Stored().size(), 2u);
    SelectRow(0);
    kv::win::PressButton(dlg, P::IDC_REMOVE);
    ASSERT_EQ(page->Apply(), S_OK);
    ASSERT_EQ(Stored().size(), 1u);
    // An entry added and removed before Apply removes nothing more.
    AddAt(2026, 3, 11);
    // Row 0 is the entry left from 10 March, so row 1 is the new one, which has no sub-line yet.
    SelectRow(1);
    kv::win::PressButton(dlg, P::IDC_REMOVE);
    ASSERT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(Stored().size(), 1u);
}

TEST_F(PerfTabPageTest, AGroupOrTwoObjectsLeaveNothingToEdit)
{
    Open({group.Get()});
    // Pressing the button must have no effect for a group: Apply succeeds and the page stays
    // unchanged.
    AddAt(2026, 3, 9);
    EXPECT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    page->Deactivate();
    Open({group.Get(), first.Get()});
    EXPECT_FALSE(IsWindowEnabled(list));
}

TEST_F(PerfTabPageTest, PictureMatchesTheReference)
{
    common::test::InstallDrawing();
    Open();
    // Fixed dates keep the picture the same from run to run.
    AddAt(2026, 3, 2);
    AddAt(2026, 3, 9);
    AddAt(2026, 3, 16);
    kv::win::PumpMessages();
    std::string problem = common::test::CompareWithReference(
        frame, std::string(KV_SOURCE_DIR) + "/planobjects/pages/tests/render/perf_tab_page.png", "perf_tab_page.png");
    EXPECT_TRUE(problem.empty()) << problem;
}

}  // namespace osgard::pages::test
