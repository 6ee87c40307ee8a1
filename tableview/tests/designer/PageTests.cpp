// The three type pages as the host's designer uses them: made, given their
// objects, site and type manager, activated; driven control by control and
// read back through the edited types and the recording site; pictures
// compared with their references.
#include "DesignerFixture.h"

#include "designer/CellViewListCtrl.h"
#include "designer/FormTblViewTypeInfoPage.h"
#include "designer/LineTblViewTypeInfoPage.h"
#include "designer/LineViewCtrl.h"
#include "designer/MasterTblViewTypeInfoPage.h"
#include "types/TypeRecords.h"

#include "gui/tests/support/PngCompare.h"

#include <kvcom/object.h>
#include <kvcom/text.h>
#include <kvgdi/gdi.h>
#include <kvwin/commctrl.h>
#include <kvwin/olectl.h>
#include <kvwin/user.h>

namespace tavrin::designer::test {
namespace {

// Handed to the page with its site. The page has to pass it back with each report, and the tests
// compare it to see that it does.
constexpr int kCookie = 42;

// Runs one page at a time inside a plain parent window. Open brings a page up, the helpers imitate
// what its controls would send, and the tests then read the edited types and `site`. TearDown
// undoes it in reverse.
class PageTest : public DesignerTest {
protected:
    void SetUp() override
    {
        DesignerTest::SetUp();
        frame = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 470, 480, nullptr, nullptr, nullptr,
                                nullptr);
    }
    // The order matters: the page is deactivated while its parent window still exists, lets go of
    // the edited types, and is released before the base fixture tears down the types. A test that
    // opened no page has nothing to close.
    void TearDown() override
    {
        if (page) {
            page->Deactivate();
            page->SetObjects(0, nullptr);
        }
        // `page` and `tm` are two interfaces of the same object, so both must be cleared before it
        // can go away.
        page = nullptr;
        tm = nullptr;
        if (frame)
            DestroyWindow(frame);
        DesignerTest::TearDown();
    }

    // Makes, configures and activates a page of class P on `edited`.
    template <class P>
    HWND Open(IUnknown* edited)
    {
        // A test may open several pages in turn; the former one is closed first, as in TearDown.
        // Window handles returned by earlier calls are no longer valid after this.
        if (page) {
            page->Deactivate();
            page->SetObjects(0, nullptr);
            page = nullptr;
        }
        P* made = nullptr;
        EXPECT_EQ(kv::CreateObject(&made), S_OK);
        // Attach takes over the pointer without adding a reference. `made` is therefore a plain
        // view of the object, usable as long as `page` or `tm` holds it.
        page.Attach(static_cast<IPropertyPage*>(made));
        IUnknown* objects[] = {edited};
        // Objects, site and type manager are all given before Activate, so they are at hand when
        // the page's dialog is created and its controls are filled.
        EXPECT_EQ(page->SetObjects(1, objects), S_OK);
        tm = page.As<ITMPropertyPage>();
        EXPECT_EQ(tm->SetSite(&site, kCookie), S_OK);
        EXPECT_EQ(tm->SetTypeManager(CLSID_QMTableFormViewTypeManager, types.Get()), S_OK);
        PROPPAGEINFO info{};
        // The page states its own size and is placed at exactly that, which keeps the rendered
        // pictures comparable with their references.
        EXPECT_EQ(page->GetPageInfo(&info), S_OK);
        const RECT place{0, 0, info.size.cx, info.size.cy};
        EXPECT_EQ(page->Activate(frame, &place, FALSE), S_OK);
        page->Show(SW_SHOW);
        return made->m_hWnd;
    }

    // Selects an entry by its text and then sends CBN_SELENDOK, since setting the selection by
    // message notifies nobody. A text that is not in the list ends the helper before -1 could
    // clear the selection.
    void Choose(HWND dlg, int comboId, const char16_t* text)
    {
        HWND combo = GetDlgItem(dlg, comboId);
        const LRESULT at = SendMessageW(combo, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(text));
        ASSERT_GE(at, 0) << kv::ToUtf8(text);
        SendMessageW(combo, CB_SETCURSEL, WPARAM(at), 0);
        SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(comboId, CBN_SELENDOK), LPARAM(combo));
    }
    // Imitates the user leaving the name field; a null text leaves without typing. 209 is the name
    // field on both the line and the master page.
    void LeaveName(HWND dlg, const char16_t* text)
    {
        HWND edit = GetDlgItem(dlg, 209);
        if (text)
            SetWindowTextW(edit, text);
        SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(209, EN_KILLFOCUS), LPARAM(edit));
    }
    // The toolbar's handle goes along as the sender. Toolbars 500 and 501 of the line page share
    // command 58628, so the sender is what tells the page which one was meant.
    void ToolbarCommand(HWND dlg, int toolbarId, int command)
    {
        SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), LPARAM(GetDlgItem(dlg, toolbarId)));
    }
    std::u16string Tip(HWND dlg, int toolbarId, int command)
    {
        HWND bar = GetDlgItem(dlg, toolbarId);
        const LRESULT index = SendMessageW(bar, TB_COMMANDTOINDEX, WPARAM(command), 0);
        TBBUTTON button{};
        SendMessageW(bar, TB_GETBUTTON, WPARAM(index), reinterpret_cast<LPARAM>(&button));
        char16_t text[64] = {};
        // Asks by command and not by position. The message takes no buffer length, so the text
        // must fit in 63 characters and its terminator.
        SendMessageW(bar, TB_GETBUTTONTEXTW, WPARAM(command), reinterpret_cast<LPARAM>(text));
        return text;
    }
    // Clears all extended styles and expects the page to put WS_EX_CONTROLPARENT back. Without
    // that style the dialog keys of the surrounding frame, such as Tab, would not reach the page's
    // controls.
    void KeepsControlParent(HWND dlg)
    {
        SetWindowLongPtrW(dlg, GWL_EXSTYLE, 0);
        EXPECT_NE(GetWindowLongPtrW(dlg, GWL_EXSTYLE) & WS_EX_CONTROLPARENT, 0);
    }
    void ExpectPicture(HWND dlg, const std::string& name)
    {
        const std::string rendered = gui::test::OutputPath(name);
        ASSERT_TRUE(KvRenderWindowToPng(dlg, rendered.c_str()));
        // Fewer than 400 differing pixels are tolerated. On failure the path of the rendered file
        // is printed, so it can be opened beside the reference.
        EXPECT_LT(gui::test::DifferingPixels(rendered, TAVRIN_TEST_RENDER "/" + name), 400) << rendered;
    }

    HWND frame = nullptr;
    // Declared before `page` and `tm`, so it is destroyed after them and a page never outlives the
    // site it was given.
    RecordingSite site;
    kv::ComPtr<IPropertyPage> page;
    kv::ComPtr<ITMPropertyPage> tm;
};

TEST_F(PageTest, LinePageFlagsNameAndDataLineType)
{
    auto line = LineView();
    line->SetFlags(types::LINE_VIEW_VISIBLE);
    HWND dlg = Open<CLineTblViewTypeInfoPage>(line.Get());
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(kv::win::GetField(dlg, 209), u"Вид работы");
    EXPECT_EQ(kv::win::GetField(dlg, CLineTblViewTypeInfoPage::IDC_MASTER_NAME), u"Вид сметы");
    EXPECT_EQ(IsDlgButtonChecked(dlg, CLineTblViewTypeInfoPage::IDC_VISIBLE), BST_CHECKED);
    KeepsControlParent(dlg);

    // The check boxes write to the type at once and change just their own bit: visible, then
    // visible and printable, then printable alone. They do not report to the site, unlike the name
    // below.
    kv::win::SetCheck(dlg, CLineTblViewTypeInfoPage::IDC_PRINTABLE, true);
    int flags = 0;
    line->GetFlags(&flags);
    EXPECT_EQ(flags, types::LINE_VIEW_VISIBLE | types::LINE_VIEW_PRINTABLE);
    kv::win::SetCheck(dlg, CLineTblViewTypeInfoPage::IDC_VISIBLE, false);
    line->GetFlags(&flags);
    EXPECT_EQ(flags, types::LINE_VIEW_PRINTABLE);
    EXPECT_TRUE(site.changed.empty());

    // Leaving the field with its old text is no change and must not be reported; the new name is
    // reported once, with the cookie.
    LeaveName(dlg, nullptr);
    EXPECT_TRUE(site.changed.empty());
    LeaveName(dlg, u"Вид работ");
    EXPECT_EQ(site.changed, std::vector<int>{kCookie});
    EXPECT_EQ(NameOf(line.Get()), u"Вид работ");

    site.changed.clear();
    Choose(dlg, CLineTblViewTypeInfoPage::IDC_DATA_LINE, u"Пробная работа");  // the current one
    EXPECT_TRUE(site.changed.empty());
    // The first cell is bound to data cell 1 of the current line type. Choosing that type again
    // must keep the binding, while another type makes it meaningless, so it is reset to -1.
    int dataCell = 0;
    Cell(cellIDs[0])->GetDataCellID(&dataCell);
    EXPECT_EQ(dataCell, 1);
    Choose(dlg, CLineTblViewTypeInfoPage::IDC_DATA_LINE, u"Пробный материал");
    EXPECT_EQ(site.changed, std::vector<int>{kCookie});
    Cell(cellIDs[0])->GetDataCellID(&dataCell);
    EXPECT_EQ(dataCell, -1);
    GUID bound{};
    line->GetDataLineTypeID(&bound);
    EXPECT_EQ(bound, kL2);

    // The same command from two toolbars: 500 leads to the master view that owns the line, 501 to
    // the bound data line. The latter is kL2, the type chosen just above, not the one the page
    // opened with.
    ToolbarCommand(dlg, 500, 58628);
    ToolbarCommand(dlg, 501, 58628);
    ASSERT_EQ(site.shown.size(), 2u);
    EXPECT_EQ(site.shown[0], std::make_pair(kCookie, masterViewIDs[0]));
    EXPECT_EQ(site.shown[1], std::make_pair(kCookie, kL2));
    EXPECT_EQ(Tip(dlg, 500, 58628), u"Перейти");
}

TEST_F(PageTest, LinePageHandsTheDesignersSelectionToTheCellList)
{
    auto line = LineView();
    HWND dlg = Open<CLineTblViewTypeInfoPage>(line.Get());
    HWND layout = GetDlgItem(dlg, CLineTblViewTypeInfoPage::IDC_CELLS);
    HWND list = GetDlgItem(dlg, CLineTblViewTypeInfoPage::IDC_CELL_LIST);
    auto* cells = CCellViewListCtrl::FromHandle(list);
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(cells->RowValue(ROW_DATA_CELL), u"Объем");  // the first cell, bound
    // The layout checks for Ctrl when 'A' arrives, so the key press is pumped through first. It is
    // released again afterwards, or the F2 sent to the list later would count as a Ctrl
    // combination.
    SetFocus(layout);
    kv::win::KeyDown(VK_CONTROL);
    kv::win::PumpMessages();
    SendMessageW(layout, WM_KEYDOWN, 'A', 0);
    kv::win::KeyUp(VK_CONTROL);
    // With all selected, read-only reaches the three.
    LVITEMW item{};
    item.stateMask = item.state = LVIS_SELECTED;
    SendMessageW(list, LVM_SETITEMSTATE, WPARAM(ROW_READ_ONLY), reinterpret_cast<LPARAM>(&item));
    // F2 on the read-only row sets the flag. That it reaches all three cells shows that the layout
    // passed its whole selection on to the list, which began with the first cell alone.
    SendMessageW(list, WM_KEYDOWN, VK_F2, 0);
    for (int id : cellIDs) {
        int readOnly = 0;
        Cell(id)->GetReadOnlyFlag(&readOnly);
        EXPECT_EQ(readOnly, 1) << id;
    }
}

TEST_F(PageTest, MasterPageEditsItsTypesAndLineViews)
{
    auto master = MasterView(0);
    // Set before the page opens, so there is a property to lose when the data master changes.
    master->SetLinesPropID(kLinesProperty);
    HWND dlg = Open<CMasterTblViewTypeInfoPage>(master.Get());
    ASSERT_NE(dlg, nullptr);
    KeepsControlParent(dlg);
    EXPECT_EQ(kv::win::GetField(dlg, 209), u"Вид сметы");
    EXPECT_EQ(kv::win::GetField(dlg, CMasterTblViewTypeInfoPage::IDC_PROPERTY), u"Работы");
    EXPECT_EQ(Tip(dlg, 501, 58624), u"Добавить");
    EXPECT_EQ(Tip(dlg, 501, 58625), u"Удалить");
    EXPECT_EQ(Tip(dlg, 501, 58628), u"Перейти");

    // The lines property belongs to the old data master. Choosing another resets it to GUID_NULL
    // and the field to "Нет", and the two changes together are reported to the site once.
    Choose(dlg, CMasterTblViewTypeInfoPage::IDC_DATA_MASTER, u"Пробный акт");
    GUID id{};
    master->GetDataMasterTypeID(&id);
    EXPECT_EQ(id, kM2);
    master->GetLinesPropID(&id);
    EXPECT_EQ(id, GUID_NULL);
    EXPECT_EQ(kv::win::GetField(dlg, CMasterTblViewTypeInfoPage::IDC_PROPERTY), u"Нет");
    EXPECT_EQ(site.changed.size(), 1u);

    HWND lines = GetDlgItem(dlg, CMasterTblViewTypeInfoPage::IDC_LINE_VIEWS);
    ASSERT_EQ(SendMessageW(lines, LB_GETCOUNT, 0, 0), 1);
    ToolbarCommand(dlg, 501, 58624);
    ASSERT_EQ(SendMessageW(lines, LB_GETCOUNT, 0, 0), 2);
    char16_t text[64] = {};
    SendMessageW(lines, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(std::u16string(text), u"Вид строки новый");
    // The default name is already taken by the row added before, so the next one gets "(2)"
    // appended. Both new rows follow the existing one.
    ToolbarCommand(dlg, 501, 58624);
    SendMessageW(lines, LB_GETTEXT, 2, reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(std::u16string(text), u"Вид строки новый(2)");

    SendMessageW(lines, LB_SETCURSEL, 0, 0);
    ToolbarCommand(dlg, 501, 58628);
    ASSERT_EQ(site.shown.size(), 1u);
    EXPECT_EQ(site.shown[0], std::make_pair(kCookie, lineViewID));
    // Three rows: the fixture's own and the two added. Row 0 is selected anew each time because
    // the rows move up after a removal.
    for (int left = 3; left > 0; --left) {
        SendMessageW(lines, LB_SETCURSEL, 0, 0);
        ToolbarCommand(dlg, 501, 58625);
    }
    EXPECT_EQ(SendMessageW(lines, LB_GETCOUNT, 0, 0), 0);
    CAUUID ids{};
    master->GetLineViewTypeIDs(&ids);
    EXPECT_EQ(ids.cElems, 0u);
    // The caller owns the array of ids. CoTaskMemFree accepts null, so an empty result needs no
    // special case.
    CoTaskMemFree(ids.pElems);

    kv::win::SetCheck(dlg, CMasterTblViewTypeInfoPage::IDC_ROOT, true);
    int flags = 0;
    master->GetFlags(&flags);
    // Masked, so that other flags on the type do not matter.
    EXPECT_EQ(flags & types::MASTER_VIEW_ROOT, types::MASTER_VIEW_ROOT);
}

TEST_F(PageTest, FormPageReplacesTheDataFormAndCannotGo)
{
    kv::ComPtr<IFormTblViewTypeInfo> form;
    ASSERT_EQ(views->GetFormViewTypeInfo(formViewID, &form), S_OK);
    HWND dlg = Open<CFormTblViewTypeInfoPage>(form.Get());
    ASSERT_NE(dlg, nullptr);
    KeepsControlParent(dlg);
    EXPECT_EQ(kv::win::GetField(dlg, CFormTblViewTypeInfoPage::IDC_DATA_FORM), u"Пробная форма");
    HWND bar = GetDlgItem(dlg, 500);
    EXPECT_EQ(SendMessageW(bar, TB_ISBUTTONENABLED, 58628, 0), 0);
    // The view type is bound to one data form, and choosing another replaces it: the count stays 1
    // and does not grow to 2. Unlike the data type choices on the other two pages, this is not
    // reported to the site.
    Choose(dlg, CFormTblViewTypeInfoPage::IDC_DATA_FORM, u"Пробная пустая");
    CAUUID ids{};
    ASSERT_EQ(form->GetDataFormTypeIDs(&ids), S_OK);
    ASSERT_EQ(ids.cElems, 1u);
    EXPECT_EQ(ids.pElems[0], kEmptyForm);
    CoTaskMemFree(ids.pElems);
    EXPECT_TRUE(site.changed.empty());
}

TEST_F(PageTest, RegisteredLinePageOpensInThePropertyFrame)
{
    // Made by the library as the host makes it, from its class ID.
    bool shown = false;
    kv::win::OnDialog(u"Вид строки", [&shown](HWND frameWindow) {
        // The page is a child dialog of the frame, found by the system's dialog class. The
        // standard frame knows just IPropertyPage, so here the page has to open without a cookie,
        // site or type manager from this fixture.
        HWND pageDialog = FindWindowExW(frameWindow, nullptr, u"#32770", nullptr);
        ASSERT_TRUE(pageDialog);
        shown = true;
        EXPECT_EQ(kv::win::GetField(pageDialog, 209), u"Вид работы");
        char16_t className[64] = {};
        GetClassNameW(GetDlgItem(pageDialog, CLineTblViewTypeInfoPage::IDC_CELLS), className, 64);
        EXPECT_EQ(std::u16string(className), u"LineViewWndClass");
        GetClassNameW(GetDlgItem(pageDialog, CLineTblViewTypeInfoPage::IDC_CELL_LIST), className, 64);
        EXPECT_EQ(std::u16string(className), u"CellViewListWndClass");
        EXPECT_NE(GetDlgItem(pageDialog, 500), nullptr);
        kv::win::PressButton(frameWindow, IDOK);
    });
    auto line = LineView();
    IUnknown* objects[] = {line.Get()};
    CLSID pages[] = {CLSID_QMTableLineViewTypeInfoPropPage};
    EXPECT_EQ(OleCreatePropertyFrame(owner, 0, 0, u"Вид строки", 1, objects, 1, pages, 0, 0, nullptr), S_OK);
    // Guards against a frame that never showed the page, in which case the checks in the callback
    // would not have run.
    EXPECT_TRUE(shown);
}

TEST_F(PageTest, PagesLookAsTheirReferences)
{
    auto line = LineView();
    Cell(cellIDs[1])->SetColors(RGB(255, 255, 200), RGB(0, 0, 128));
    HWND dlg = Open<CLineTblViewTypeInfoPage>(line.Get());
    HWND layout = GetDlgItem(dlg, CLineTblViewTypeInfoPage::IDC_CELLS);
    RECT client{};
    // The click lands at three quarters of the width and a quarter of the grid's height. The
    // vertical margins are 30 above and 40 in all, so a client height of 240 gives y = 30 + 200 /
    // 4 = 80.
    GetClientRect(layout, &client);
    // Select the second cell (right top).
    SendMessageW(layout, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(client.right * 3 / 4, 30 + (client.bottom - 40) / 4));
    SendMessageW(layout, WM_LBUTTONUP, 0, 0);
    ExpectPicture(dlg, "designer_line_page.png");

    // Set before Open, since the page shows the property it finds when it is activated. Opening
    // the master page also closes the line page, so `dlg` and `layout` must not be used from here
    // on.
    MasterView(0)->SetLinesPropID(kLinesProperty);
    HWND master = Open<CMasterTblViewTypeInfoPage>(MasterView(0).Get());
    ExpectPicture(master, "designer_master_page.png");

    kv::ComPtr<IFormTblViewTypeInfo> form;
    ASSERT_EQ(views->GetFormViewTypeInfo(formViewID, &form), S_OK);
    HWND formPage = Open<CFormTblViewTypeInfoPage>(form.Get());
    ExpectPicture(formPage, "designer_form_page.png");
}

}  // namespace
}  // namespace tavrin::designer::test
