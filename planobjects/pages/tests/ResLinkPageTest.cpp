// The job resource links page over two leaf jobs of the plan of PageTest,
// driven through IPropertyPage with a recording site; the dialogs it opens
// are answered by the scriptable user.
#include "pages/ResLinkPropPage.h"

#include "PictureCheck.h"
#include "ProjectPageFixture.h"

#include "pages/AddResourceDlg.h"
#include "pages/PlanContext.h"

#include "common/PlanDate.h"
#include "common/ui/AnsiText.h"

#include <kvwin/commctrl.h>

namespace osgard::pages::test {

namespace {

using P = CJobLineResLineLinkPropPage;
using Rows = std::vector<std::vector<std::u16string>>;

// Gives leaf jobs resource sub-lines with Use(), opens the page over one or more jobs and works
// its lists and buttons through window messages. The page collects edits in its own records and
// Apply() carries them to the jobs, so tests read ListRows() for what is shown and Codes() or the
// cells of a sub-line for what was written. Dialogs, menus and message boxes run inside the call
// that opens them, so their answers are set up before the button is pressed or the notification is
// sent.
class ResLinkPageTest : public PageTest<P> {
protected:
    // A resource sub-line of a job.
    kv::ComPtr<ILine> Use(IPlanJobLine* job, const char16_t* type, const char16_t* code, const char16_t* name,
                          double price, double rate)
    {
        kv::ComPtr<ILine> sub = AddLine(kv::ComPtr<IPlanJobLine>(job).As<ILine>().Get(), plan.types.Get(), type);
        EXPECT_TRUE(sub);
        PutCellText(sub, u"Code", code);
        PutCellText(sub, u"Name", name);
        PutCellText(sub, u"Unit", u"т");
        PutCellDouble(sub, u"Price", price);
        PutCellDouble(sub, u"Cost", price);
        PutCellDouble(sub, u"Rate", rate);
        // Each resource runs from 2 to 4 March, so equal resources of two jobs do not differ in
        // dates. A test that needs other dates overwrites the cells afterwards.
        const SYSTEMTIME start = Day(2026, 3, 2, 8), finish = Day(2026, 3, 4, 17);
        PutCellDate(sub, u"StartDate", &start);
        PutCellDate(sub, u"FinishDate", &finish);
        return sub;
    }
    // Reads the texts of nine columns for every row. In the material list column 0 is the code, 3
    // the rate, 5 the start date and 7 the share of the jobs that use the resource; the expense
    // list begins with the name and the amount.
    Rows ListRows(int id) { return ListTexts(GetDlgItem(dlg, id), 9); }
    // Reads the job itself and not the page's list, which is how the tests tell a pending edit
    // from a written one. An unknown type gives an empty result, the same as a job without such
    // sub-lines.
    std::vector<std::u16string> Codes(ILine* job, const char16_t* type)
    {
        std::vector<std::u16string> codes;
        GUID typeId{};
        if (!LineTypeId(plan.doc.Get(), type, typeId))
            return codes;
        for (const kv::ComPtr<ILine>& sub : SubLinesOf(job, typeId, true)) {
            std::u16string code;
            GetCellText(sub, u"Code", code);
            codes.push_back(code);
        }
        return codes;
    }
    void Select(int listId, int row)
    {
        LVITEMW state{};
        // The mask limits the change to the selection bit, so the other states of the row stay as
        // they are.
        state.stateMask = LVIS_SELECTED;
        state.state = LVIS_SELECTED;
        SendMessageW(GetDlgItem(dlg, listId), LVM_SETITEMSTATE, WPARAM(row), reinterpret_cast<LPARAM>(&state));
    }
    // Asks for a tip by sending the dialog the ANSI notification a list would send. The page
    // writes into the buffer given here, and `size` counts the terminating zero as well.
    std::string Tip(int listId, int row, int size = 256)
    {
        std::string buffer(size_t(size), '\0');
        NMLVGETINFOTIPA tip{};
        tip.hdr.hwndFrom = GetDlgItem(dlg, listId);
        tip.hdr.idFrom = UINT_PTR(listId);
        tip.hdr.code = UINT(LVN_GETINFOTIPA);
        tip.pszText = buffer.data();
        tip.cchTextMax = size;
        tip.iItem = row;
        SendMessageW(dlg, WM_NOTIFY, WPARAM(listId), reinterpret_cast<LPARAM>(&tip));
        // Going through c_str() ends the result at the first zero and drops the unused rest of the
        // buffer.
        return buffer.c_str();
    }
    // The job's line face; the job holds the object alive.
    ILine* Line(IPlanJobLine* job)
    {
        kv::ComPtr<ILine> line = kv::ComPtr<IPlanJobLine>(job).As<ILine>();
        return line.Get();
    }
    GUID LineTypeIdOf(const char16_t* name)
    {
        GUID id{};
        LineTypeId(plan.doc.Get(), name, id);
        return id;
    }
};

}  // namespace

// The 0.5 rows of the two jobs merge into one, while the 0.7 row differs in rate and stays apart
// as used in 1 of 2 jobs. The merged row shows no dates, though both of its sub-lines carry the
// same ones. Two equal masons still give two rows.
TEST_F(ResLinkPageTest, LoadingMergesEqualMaterialsButNeverLabour)
{
    Use(first.Get(), u"Материал", u"С-101", u"Цемент", 4500, 0.5);
    Use(second.Get(), u"Материал", u"С-101", u"Цемент", 4500, 0.5);
    Use(second.Get(), u"Материал", u"С-101", u"Цемент", 4500, 0.7);
    Use(first.Get(), u"Затраты", u"1-100", u"Каменщик", 10, 2);
    Use(second.Get(), u"Затраты", u"1-100", u"Каменщик", 10, 2);
    Use(first.Get(), u"Доп_затраты", u"", u"Охрана", 300, 0);
    Open({first.Get(), second.Get()});
    const Rows materials = ListRows(P::IDC_MATERIALS);
    ASSERT_EQ(materials.size(), 2u);
    EXPECT_EQ(materials[0][0], u"С-101");
    EXPECT_EQ(materials[0][5], u"Н/Д");
    EXPECT_EQ(materials[0][6], u"Н/Д");
    EXPECT_EQ(materials[0][7], u"всех работах");
    EXPECT_EQ(materials[1][3], u"0,7");
    EXPECT_EQ(materials[1][5], u"02.03.2026");
    EXPECT_EQ(materials[1][7], u"1 из 2 работ(ах)");
    // The labour lines are counted rather than taken as 2, since the jobs may hold labour besides
    // the two lines added here.
    const size_t labourLines = SubLinesOf(Line(first.Get()), LineTypeIdOf(u"Затраты"), false).size() +
                               SubLinesOf(Line(second.Get()), LineTypeIdOf(u"Затраты"), false).size();
    EXPECT_GE(labourLines, 2u);
    EXPECT_EQ(ListRows(P::IDC_LABOUR).size(), labourLines) << "labour never merges: one row per labour line";
    const Rows expenses = ListRows(P::IDC_EXPENSES);
    ASSERT_EQ(expenses.size(), 1u);
    EXPECT_EQ(expenses[0][0], u"Охрана");
    EXPECT_EQ(expenses[0][1], u"300");
    // No material was marked as main here, yet over two jobs the answer is the undefined value; a
    // single job whose marks are all 0 gives kNoMain in MainMarksAtLoading.
    EXPECT_EQ(page->MainIndex(), P::kUndefinedMain);
    // The tip of a row names its jobs, one a line, cut to the list's buffer.
    EXPECT_EQ(Tip(P::IDC_MATERIALS, 0), common::ToAnsi(u"Кладка стен\nМонтаж перекрытий"));
    // A buffer of 6 holds five one-byte letters and the terminating zero, so the first job's name
    // stops at "Кладк".
    EXPECT_EQ(Tip(P::IDC_MATERIALS, 0, 6), common::ToAnsi(u"Кладк"));
    EXPECT_TRUE(site->statuses.empty());
}

// Exactly one mark gives the index of the marked record, here 1 for {0, 1, 0}. Two marks
// contradict each other, and the page then reports an undefined main resource instead of choosing
// one of them.
TEST_F(ResLinkPageTest, MainMarksAtLoading)
{
    struct Case {
        const char* what;
        std::vector<int> marks;  // "Main" of three different materials of one job
        int main;
    } const cases[] = {
        {"none", {0, 0, 0}, P::kNoMain},
        {"one", {0, 1, 0}, 1},
        {"two", {1, 0, 1}, P::kUndefinedMain},
    };
    for (const Case& c : cases) {
        // The cases share one job, so the sub-lines of the case before are removed first; their
        // marks would otherwise be counted along with the new ones.
        for (const kv::ComPtr<ILine>& sub : SubLinesOf(Line(first.Get()), GUID_NULL, true)) {
            GUID id{};
            sub->GetID(&id);
            Line(first.Get())->RemoveSubLine(id, nullptr);
        }
        for (int i = 0; i < 3; ++i) {
            // The codes С-1, С-2 and С-3 and the prices 100 to 102 keep the three materials
            // distinct, so each has a record of its own.
            const std::u16string code = u"С-" + std::u16string(1, char16_t(u'1' + i));
            auto sub = Use(first.Get(), u"Материал", code.c_str(), u"Цемент", 100 + i, 1);
            PutCellInt(sub, u"Main", c.marks[size_t(i)]);
        }
        Open({first.Get()});
        EXPECT_EQ(page->MainIndex(), c.main) << c.what;
        page->Deactivate();
    }
}

// Follows one replacement from the list to the job: the old material is removed, a new one is
// added by dialog, and only Apply() changes the job and the project's material list. A second
// Apply() then has to update the same sub-line instead of adding another.
TEST_F(ResLinkPageTest, RemovedAndAddedResourcesReachTheJobsAtApply)
{
    auto old = Use(first.Get(), u"Материал", u"С-101", u"Цемент", 4500, 0.5);
    Use(first.Get(), u"Машина", u"М-5", u"Кран", 900, 0.1);
    // The project's material list knows the old one's use.
    kv::ComPtr<ILine> materials = MasterSet(plan.master.Get(), u"Материалы");
    kv::ComPtr<ILine> project = AddLine(materials.Get(), plan.types.Get(), u"Материал");
    PutCellText(project, u"Code", u"С-101");
    PutCellText(project, u"Name", u"Цемент");
    PutCellText(project, u"Unit", u"т");
    PutCellDouble(project, u"Price", 4500);
    kv::ComPtr<_IData> data;
    ASSERT_EQ(GetCellData(project, u"JobsGUID", data.GetAddressOf()), S_OK);
    kv::ComPtr<IJobsGuidList> pairs = data.As<IJobsGuidList>();
    ASSERT_TRUE(pairs);
    // The pair names the job and the sub-line that use the project's material. It is what Apply()
    // has to take out once that sub-line is gone.
    pairs->Insert(0, GuidObject(IdOf(first.Get())), GuidObject(IdOf(old.Get())));

    Open({first.Get()});
    ASSERT_EQ(ListRows(P::IDC_MATERIALS).size(), 1u);
    // The remove button works on the selected row, so the selection has to come first.
    Select(P::IDC_MATERIALS, 0);
    kv::win::PressButton(dlg, P::IDC_REMOVE_MATERIAL);
    EXPECT_TRUE(ListRows(P::IDC_MATERIALS).empty());
    // The script is registered before the button is pressed because the dialog is modal: the press
    // does not return until the dialog has closed.
    kv::win::OnDialog(u"Добавление ресурсов", [&](HWND d) {
        kv::win::SetField(d, CAddOwneMaterialDlg::IDC_NAME, u"Песок");
        kv::win::SetField(d, CAddOwneMaterialDlg::IDC_CODE, u"П-7");
        kv::win::SetField(d, CAddOwneMaterialDlg::IDC_UNIT, u"м3");
        kv::win::SetField(d, CAddOwneMaterialDlg::IDC_RATE, u"2");
        kv::win::SetField(d, CAddOwneMaterialDlg::IDC_COST, u"320");
        kv::win::PressButton(d, CAddOwneMaterialDlg::IDC_OK);
    });
    kv::win::PressButton(dlg, P::IDC_ADD_MATERIAL);
    const Rows shown = ListRows(P::IDC_MATERIALS);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0][0], u"П-7");
    // The sequence for one removal and one addition is checked in full. It ends with DIRTY, so the
    // site knows there is something left to apply.
    EXPECT_EQ(site->statuses, (std::vector<DWORD>{PROPPAGESTATUS_DIRTY, PROPPAGESTATUS_CLEAN, PROPPAGESTATUS_DIRTY}));
    // Nothing reached the job before Apply.
    EXPECT_EQ(Codes(Line(first.Get()), u"Материал"), (std::vector<std::u16string>{u"С-101"}));

    ASSERT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(site->statuses.back(), DWORD(PROPPAGESTATUS_CLEAN));
    EXPECT_EQ(Codes(Line(first.Get()), u"Материал"), (std::vector<std::u16string>{u"П-7"}));
    // Starting from -1 keeps an output that was never written from passing as the expected 0.
    int count = -1;
    pairs->GetCount(&count);
    EXPECT_EQ(count, 0) << "the removed use left the project list";
    kv::ComPtr<ILine> added = SubLinesOf(Line(first.Get()), LineTypeIdOf(u"Материал"), true).front();
    double daySpending = -1;
    GetCellDouble(added, u"DaySpending", &daySpending);
    EXPECT_EQ(daySpending, 0) << "a new sub-line spends nothing per day yet";
    // The id is kept to prove that the second Apply() writes to this very sub-line.
    GUID addedId = IdOf(added.Get());
    // The one material is the main resource now; the machine is not.
    int main = -1;
    GetCellInt(added, u"Main", &main);
    EXPECT_EQ(main, 1);

    // A second Apply inserts nothing and computes the daily spending.
    first->SetVolume(10);
    ASSERT_EQ(page->Apply(), S_OK);
    auto again = SubLinesOf(Line(first.Get()), LineTypeIdOf(u"Материал"), true);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(IdOf(again.front().Get()), addedId);
    double duration = 0;
    GetCellDouble(again.front(), u"Duration", &duration);
    GetCellDouble(again.front(), u"DaySpending", &daySpending);
    // Daily spending is rate times volume over duration: with rate 2 and volume 10, a duration of
    // 4 would give 5. Without a duration there is nothing to divide by and the cell has to hold 0.
    // The duration is read from the sub-line, so the check does not depend on the job's calendar.
    if (duration > 0)
        EXPECT_DOUBLE_EQ(daySpending, 2 * 10 / duration);
    else
        EXPECT_EQ(daySpending, 0);
}

// The two sub-lines differ in their rate alone, so each record must remember which one it was
// loaded from, both when it is written and when it is removed.
TEST_F(ResLinkPageTest, EachOccurrenceWritesItsOwnSubLine)
{
    // One material at two rates in one job: two records, two sub-lines that
    // the usual matching by code, name, unit and price cannot tell apart.
    auto low = Use(first.Get(), u"Материал", u"С-101", u"Цемент", 4500, 0.5);
    auto high = Use(first.Get(), u"Материал", u"С-101", u"Цемент", 4500, 0.9);
    PutCellInt(low, u"CostCharging", 0);
    PutCellInt(high, u"CostCharging", 0);
    Open({first.Get()});
    ASSERT_EQ(ListRows(P::IDC_MATERIALS).size(), 2u);
    ASSERT_EQ(page->Apply(), S_OK);
    // If both records were written to the first match, one sub-line would take the other's rate.
    // Each must still have the rate it began with.
    double lowRate = 0, highRate = 0;
    GetCellDouble(low, u"Rate", &lowRate);
    GetCellDouble(high, u"Rate", &highRate);
    EXPECT_EQ(lowRate, 0.5);
    EXPECT_EQ(highRate, 0.9) << "the second record wrote its own sub-line";

    // Removing the second record removes its own sub-line.
    const Rows rows = ListRows(P::IDC_MATERIALS);
    // The order of the two rows is not assumed; the row is found by its rate as displayed, with a
    // decimal comma.
    const int highRow = rows[0][3] == u"0,9" ? 0 : 1;
    Select(P::IDC_MATERIALS, highRow);
    kv::win::PressButton(dlg, P::IDC_REMOVE_MATERIAL);
    ASSERT_EQ(page->Apply(), S_OK);
    auto left = SubLinesOf(Line(first.Get()), LineTypeIdOf(u"Материал"), true);
    ASSERT_EQ(left.size(), 1u);
    // Comparing ids proves which sub-line survived; code, name and price would be the same for
    // either.
    EXPECT_EQ(IdOf(left.front().Get()), IdOf(low.Get()));
}

// Adds a labour resource from the project's own list through the free resources dialog. Apply()
// must then leave the job's 3 crews alone and write the new sub-line without dates.
TEST_F(ResLinkPageTest, FreeLabourKeepsTheJobsCrewsAndItsDatesUnset)
{
    first->SetBrigadesQuantity(3);
    kv::ComPtr<ILine> labour = MasterSet(plan.master.Get(), u"Затраты");
    ASSERT_TRUE(labour) << "the plan's master holds its labour list";
    kv::ComPtr<ILine> mason = AddLine(labour.Get(), plan.types.Get(), u"Затраты");
    PutCellText(mason, u"Code", u"1-100");
    PutCellText(mason, u"Name", u"Каменщик");
    PutCellText(mason, u"Unit", u"чел.-ч");
    PutCellDouble(mason, u"Price", 250);
    Open({first.Get()});
    // The job may have labour of its own, so the test looks for one row more than before instead
    // of a fixed number.
    const size_t before = ListRows(P::IDC_LABOUR).size();
    kv::win::OnDialog(u"Свободные ресурсы проекта", [&](HWND d) {
        HWND list = GetDlgItem(d, 228);
        // The mason is the only entry expected here, which is why row 0 can be selected without
        // looking at its code.
        ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 1);
        LVITEMW state{};
        state.stateMask = LVIS_SELECTED;
        state.state = LVIS_SELECTED;
        SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
        kv::win::PressButton(d, IDOK);
    });
    kv::win::PressButton(dlg, P::IDC_FREE_LABOUR);
    EXPECT_EQ(ListRows(P::IDC_LABOUR).size(), before + 1);
    ASSERT_EQ(page->Apply(), S_OK);
    int crews = 0;
    first->GetBrigadesQuantity(&crews);
    EXPECT_EQ(crews, 3);
    kv::ComPtr<ILine> added;
    // The new sub-line is looked up by its code because other labour may stand beside it.
    for (const kv::ComPtr<ILine>& sub : SubLinesOf(Line(first.Get()), LineTypeIdOf(u"Затраты"), true)) {
        std::u16string code;
        GetCellText(sub, u"Code", code);
        if (code == u"1-100")
            added = sub;
    }
    ASSERT_TRUE(added);
    // The date starts out filled in, so the check passes only if reading the cell really replaces
    // it with an unset date.
    SYSTEMTIME start{1, 1, 1, 1};
    GetCellDate(added, u"StartDate", &start);
    EXPECT_FALSE(common::SystemTimeIsSet(&start)) << "a free resource is written with unset dates";
}

// A group is not a plain job, so the page has no job to edit. Its lists and other buttons are
// disabled, and Apply() still succeeds without reporting any status.
TEST_F(ResLinkPageTest, WithoutPlainJobsOnlyTheFreeLabourButtonStays)
{
    Open({group.Get()});
    for (int id : {231, 233, 235, 236, 237, 238, 239, 240, 242, 245, int(P::IDC_LABOUR), int(P::IDC_MATERIALS)})
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, id))) << id;
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, P::IDC_FREE_LABOUR)));
    EXPECT_EQ(page->Apply(), S_OK);
    EXPECT_TRUE(site->statuses.empty());
}

// A resource used in every selected job becomes main at once, while one used in only some of them
// needs the user's consent first. Cement is in both jobs and sand only in the second, so the two
// rows cover both paths.
TEST_F(ResLinkPageTest, TheMaterialListsMenuMakesAMainResource)
{
    Use(first.Get(), u"Материал", u"С-101", u"Цемент", 4500, 0.5);
    Use(second.Get(), u"Материал", u"С-101", u"Цемент", 4500, 0.5);
    Use(second.Get(), u"Материал", u"П-7", u"Песок", 320, 2);
    Open({first.Get(), second.Get()});
    const Rows rows = ListRows(P::IDC_MATERIALS);
    ASSERT_EQ(rows.size(), 2u);
    // There are two rows, so the cement is at 1 - sandRow whatever order the list shows them in.
    const int sandRow = rows[0][0] == u"П-7" ? 0 : 1;
    struct Case {
        const char* what;
        int row;
        int answer;  // to the question; 0 when none is asked
        bool made;
    } const cases[] = {
        {"in every job", 1 - sandRow, 0, true},
        {"in one job, declined", sandRow, IDNO, false},
        {"in one job, confirmed", sandRow, IDYES, true},
    };
    // The cases run in turn on the same open page and build on each other: after the first one
    // cement is main, and declining the question about sand has to leave it so.
    for (const Case& c : cases) {
        // Clears the message boxes of the case before, so the count below belongs to this case
        // alone.
        kv::win::ResetUser();
        Select(P::IDC_MATERIALS, c.row);
        LVITEMW item{};
        item.mask = LVIF_PARAM;
        item.iItem = c.row;
        // MainIndex() is compared with the lParam of the row, which identifies the record; the row
        // number would only show its place in the list.
        SendMessageW(GetDlgItem(dlg, P::IDC_MATERIALS), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        const int before = page->MainIndex();
        if (c.answer)
            kv::win::QueueMessageBoxAnswer(c.answer);
        // The menu opens while the right-click notification is being handled, so its answer must
        // already be queued, as must the answer to the question.
        kv::win::QueuePopupMenuAnswer(P::ID_MAIN_MATERIAL);
        NMHDR click{GetDlgItem(dlg, P::IDC_MATERIALS), UINT_PTR(P::IDC_MATERIALS), UINT(NM_RCLICK)};
        SendMessageW(dlg, WM_NOTIFY, WPARAM(P::IDC_MATERIALS), reinterpret_cast<LPARAM>(&click));
        EXPECT_EQ(page->MainIndex(), c.made ? int(item.lParam) : before) << c.what;
        const auto& boxes = kv::win::MessageBoxLog();
        ASSERT_EQ(boxes.size(), c.answer ? 1u : 0u) << c.what;
        if (c.answer) {
            EXPECT_EQ(boxes[0].caption, u"Внимание");
            // Only the first 45 characters are compared, up to the count of jobs; the wording
            // after them is left open.
            EXPECT_EQ(boxes[0].text.substr(0, 45), u"Данный ресурс задействован только в 1 из 2 ра");
        }
    }
}

// The offset starts as "9", a value the test does not expect to come back. After Apply() it must
// be something else and not empty, which shows that the cell was written again; the exact offset
// is not checked.
TEST_F(ResLinkPageTest, LabourOffsetsGoToTheLabourTypesOwnCells)
{
    auto mason = Use(first.Get(), u"Затраты", u"1-100", u"Каменщик", 10, 2);
    const SYSTEMTIME start = Day(2026, 3, 4, 8), finish = Day(2026, 3, 5, 17);
    PutCellDate(mason, u"StartDate", &start);
    PutCellDate(mason, u"FinishDate", &finish);
    PutCellText(mason, u"StartDateOffset", u"9");
    Open({first.Get()});
    ASSERT_EQ(page->Apply(), S_OK);
    std::u16string offset;
    GetCellText(mason, u"StartDateOffset", offset);
    EXPECT_NE(offset, u"9") << "the offset was written again";
    EXPECT_FALSE(offset.empty());
}

TEST_F(ResLinkPageTest, PictureMatchesTheReference)
{
    common::test::InstallDrawing();
    Use(first.Get(), u"Материал", u"С-101", u"Цемент", 4500, 0.5);
    Use(second.Get(), u"Материал", u"С-101", u"Цемент", 4500, 0.5);
    Use(first.Get(), u"Затраты", u"1-100", u"Каменщик", 10, 2);
    Use(second.Get(), u"Затраты", u"1-200", u"Плотник", 12, 1);
    Use(first.Get(), u"Доп_затраты", u"", u"Охрана", 300, 0);
    Open({first.Get(), second.Get()});
    // Pending messages are handled first so that the frame has painted itself before it is
    // compared.
    kv::win::PumpMessages();
    const std::string problem = common::test::CompareWithReference(
        frame, std::string(KV_SOURCE_DIR) + "/planobjects/pages/tests/render/res_link_page.png", "res_link_page.png");
    EXPECT_TRUE(problem.empty()) << problem;
}

}  // namespace osgard::pages::test
