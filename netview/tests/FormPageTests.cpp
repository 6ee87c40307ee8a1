// The form view type page as the designer shows it: its lists from the
// host's types, the paper controls under a Russian number locale, what each
// change stores and reports, and its picture.
#include "PageSupport.h"

#include "FormNetViewTypeInfoPage.h"
#include "PictureCheck.h"
#include "Resources.h"

#include <kvcom/text.h>

namespace nodrel::test {
namespace {

using Page = CFormNetViewTypeInfoPage;

// Opens the form type page as a real dialog and works it as a user would, by choosing rows, typing
// and sending commands. Results are read back from two sides: the getters of the form type behind
// the page, and the test site, which records the reported changes and the types a jump asks to
// show. Set-up makes one form, one object and one link view type, so the page's lists have new
// entries beside the shipped ones. A test that opens a page a second time deactivates the earlier
// one first.
class FormPageTest : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        ASSERT_EQ(net->CreateFormViewType(&form), S_OK);
        ASSERT_EQ(net->CreateObjectViewType(&object), S_OK);
        // Wanted only as an entry in the link type list, so no pointer to it is asked for.
        ASSERT_EQ(net->CreateLinkViewType(nullptr), S_OK);
        page = NewPage<Page>();
    }
    HWND OpenForm() { return Open(page.Get(), form.Get()); }
    std::u16string Field(int id) { return kv::win::GetField(dialog, id); }
    void SetPaper(int width, int length)
    {
        form->SetPaperWidth(width);
        form->SetPaperLength(length);
    }
    int Width()
    {
        // Starts at 0, so a getter that writes nothing is seen as 0 and not as a leftover value.
        int w = 0;
        form->GetPaperWidth(&w);
        return w;
    }
    int Length()
    {
        int l = 0;
        form->GetPaperLength(&l);
        return l;
    }

    kv::ComPtr<IFormNetViewTypeInfo> form;
    kv::ComPtr<IObjectNetViewTypeInfo> object;
    kv::ComPtr<Page> page;
};

TEST_F(FormPageTest, PaperShowsItsSizeInTheUsersNotation)
{
    struct Case {
        const char* label;
        int width, length;
        const char16_t* size;
        const char16_t* widthText;
        const char16_t* lengthText;
    };
    // Sizes are stored in tenths of a millimetre and shown in centimetres with a decimal comma and
    // no trailing zeros: 1480 becomes 14,8 and 2100 becomes 21. A size that is neither A4 nor A5,
    // such as 500 by 500, selects the другой row.
    const Case cases[] = {
        {"A4", 2100, 2970, u"А4", u"21", u"29,7"},
        {"A5", 1480, 2100, u"А5", u"14,8", u"21"},
        {"another", 500, 500, u"другой", u"5", u"5"},
    };
    for (const Case& c : cases) {
        SetPaper(c.width, c.length);
        ASSERT_TRUE(OpenForm()) << c.label;
        EXPECT_EQ(Selected(Page::IDC_PAPER), c.size) << c.label;
        EXPECT_EQ(Field(Page::IDC_PAPER_WIDTH), c.widthText) << c.label;
        EXPECT_EQ(Field(Page::IDC_PAPER_LENGTH), c.lengthText) << c.label;
        EXPECT_EQ(Entries(Page::IDC_PAPER), (std::vector<std::u16string>{u"А4", u"А5", u"другой"})) << c.label;
        // The same page object is opened again in the next round, so it is closed here first.
        active->Deactivate();
    }
    EXPECT_TRUE(site.changed.empty()) << "paper changes are not reported";
}

// The last unmatched size shown stays with the "другой" row for the process.
TEST_F(FormPageTest, AnotherSizeComesBackOnAnotherPage)
{
    SetPaper(500, 500);
    OpenForm();
    // Choosing a named size writes both measures to the type and refills the fields, so the 500 by
    // 500 is gone from this type afterwards.
    Choose(Page::IDC_PAPER, u"А4");
    EXPECT_EQ(Width(), 2100);
    EXPECT_EQ(Length(), 2970);
    EXPECT_EQ(Field(Page::IDC_PAPER_LENGTH), u"29,7");
    active->Deactivate();

    // This type is never given 500 by 500 directly. Finding that size in it after the choice shows
    // that it came from what the first page had displayed.
    kv::ComPtr<IFormNetViewTypeInfo> second;
    ASSERT_EQ(net->CreateFormViewType(&second), S_OK);
    kv::ComPtr<Page> other = NewPage<Page>();
    Open(other.Get(), second.Get());
    Choose(Page::IDC_PAPER, u"другой");
    int w = 0, l = 0;
    second->GetPaperWidth(&w);
    second->GetPaperLength(&l);
    EXPECT_EQ(w, 500);
    EXPECT_EQ(l, 500);
    active->Deactivate();
    // The fixture lets go of the second page before the local pointer to it leaves scope.
    active = nullptr;
}

TEST_F(FormPageTest, TypedSizesAreRoundedToTheTenthOfAMillimetre)
{
    OpenForm();
    struct Case {
        const char16_t* text;
        int stored;
    };
    // The rows run in order on one field and build on each other. Comma and point both separate
    // decimals, 12,345 cm is 1234.5 tenths of a millimetre and rounds up to 1235, and the
    // unreadable x5 and the empty text leave the 2970 stored by the row before them.
    const Case cases[] = {{u"21", 2100}, {u"0,29", 29}, {u"29.7", 2970}, {u"x5", 2970}, {u"", 2970}, {u"12,345", 1235}};
    for (const Case& c : cases) {
        Type(Page::IDC_PAPER_LENGTH, c.text);
        EXPECT_EQ(Length(), c.stored) << kv::ToUtf8(c.text);
    }
    Type(Page::IDC_PAPER_WIDTH, u"21");
    EXPECT_EQ(Width(), 2100);
    // The check mark is set before the notification is sent, the order a click on an automatic
    // check box has, so the handler finds the new state.
    kv::win::SetCheck(dialog, Page::IDC_LANDSCAPE, true);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(Page::IDC_LANDSCAPE, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, Page::IDC_LANDSCAPE)));
    int orientation = 0;
    form->GetPaperOrientation(&orientation);
    EXPECT_EQ(orientation, 2);
    EXPECT_TRUE(site.changed.empty());
}

TEST_F(FormPageTest, NameChangesAreStoredAndReportedOnce)
{
    OpenForm();
    EXPECT_EQ(Field(Page::IDC_NAME), u"Вид формы сетевой");
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, Page::IDC_NAME));
    Type(Page::IDC_NAME, u"Вид формы сетевой");
    EXPECT_TRUE(site.changed.empty()) << "an unchanged name calls no setter";
    Type(Page::IDC_NAME, u"Сеть");
    BSTR name = nullptr;
    form->GetTypeName(&name);
    EXPECT_EQ(Take(name), u"Сеть");
    // A single entry: typing the old name added nothing and the new name reported once.
    EXPECT_EQ(site.changed, std::vector<int>{kCookie});
}

TEST_F(FormPageTest, ListsComeFromTheHostAndChoicesAreStored)
{
    OpenForm();
    // The expected lists are in alphabetical order with Нет among the names, so its row number
    // differs from list to list.
    EXPECT_EQ(Entries(Page::IDC_DATA_FORM), (std::vector<std::u16string>{u"Нет", u"План работ"}));
    EXPECT_EQ(Selected(Page::IDC_DATA_FORM), u"Нет");
    EXPECT_EQ(Entries(Page::IDC_MASTER), (std::vector<std::u16string>{u"Нет", u"План"}));
    // The plan's types: the new ones and those shipped with every plan.
    EXPECT_EQ(Entries(Page::IDC_OBJECT_TYPE), (std::vector<std::u16string>{u"Вид квадрата", u"Нет", u"Работа"}));
    EXPECT_EQ(Entries(Page::IDC_LINK_TYPE), (std::vector<std::u16string>{u"Вид связи", u"Нет", u"Связь"}));

    Choose(Page::IDC_DATA_FORM, u"Нет");
    EXPECT_TRUE(site.changed.empty()) << "the data form type it has";
    Choose(Page::IDC_DATA_FORM, u"План работ");
    GUID id{};
    form->GetDataFormTypeID(&id);
    EXPECT_EQ(id, kPlanForm);
    Choose(Page::IDC_MASTER, u"План");
    form->GetDataMasterTypeID(&id);
    EXPECT_EQ(id, kPlanMaster);
    // One report for the data form type and one for the master type. Choosing the row already
    // selected added none.
    EXPECT_EQ(site.changed.size(), 2u);

    Choose(Page::IDC_OBJECT_TYPE, u"Вид квадрата");
    GUID objectID{};
    object->GetTypeID(&objectID);
    form->GetObjectTypeID(&id);
    EXPECT_EQ(id, objectID);
    // Forgets the report of the choice just made, so the one counted below belongs to Нет alone.
    site.changed.clear();
    Choose(Page::IDC_OBJECT_TYPE, u"Нет");
    form->GetObjectTypeID(&id);
    // Нет is stored as the null id.
    EXPECT_EQ(id, GUID{});
    EXPECT_EQ(site.changed, std::vector<int>{kCookie});
}

TEST_F(FormPageTest, JumpButtonsShowTheChosenTypes)
{
    OpenForm();
    HWND formBar = GetDlgItem(dialog, Page::IDC_DATA_FORM_BAR);
    HWND masterBar = GetDlgItem(dialog, Page::IDC_MASTER_BAR);
    ASSERT_TRUE(formBar && masterBar);
    char16_t cls[32] = {};
    GetClassNameW(formBar, cls, 32);
    EXPECT_EQ(std::u16string(cls), u"ToolbarWindow32");
    EXPECT_FALSE(SendMessageW(formBar, TB_ISBUTTONENABLED, ID_TOOL_JUMP, 0)) << "no data form type";
    EXPECT_TRUE(SendMessageW(masterBar, TB_ISBUTTONENABLED, ID_TOOL_JUMP, 0)) << "never disabled";
    // The types are set behind the page's back, so its button and selection follow only once
    // Refresh has read them again.
    form->SetDataFormTypeID(kPlanForm);
    form->SetDataMasterTypeID(kPlanMaster);
    ASSERT_EQ(As<ITMPropertyPage>(page.Get())->Refresh(), S_OK);
    EXPECT_TRUE(SendMessageW(formBar, TB_ISBUTTONENABLED, ID_TOOL_JUMP, 0));
    EXPECT_EQ(Selected(Page::IDC_DATA_FORM), u"План работ");
    // Both toolbars send the same command id. Only the window handle in lParam tells the page
    // which of the two types to show, and the order of site.shown proves that it looks there.
    for (HWND bar : {formBar, masterBar})
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(ID_TOOL_JUMP, 0), reinterpret_cast<LPARAM>(bar));
    EXPECT_EQ(site.shown, (std::vector<GUID>{kPlanForm, kPlanMaster}));
    EXPECT_EQ(site.lastCookie, kCookie);
}

TEST_F(FormPageTest, WithoutTypesOrObjectsThePageStaysQuiet)
{
    Open(page.Get(), form.Get(), false);
    // Not even the Нет row is there, while the paper fields below are still filled from the form
    // type.
    EXPECT_EQ(Entries(Page::IDC_DATA_FORM).size(), 0u);
    EXPECT_EQ(Field(Page::IDC_PAPER_WIDTH), u"21");
    active->Deactivate();
    // Now the page has no form type at all. Typing and choosing must neither fail nor report, and
    // the fixture's form, which the page was not given, keeps its width.
    Open(page.Get(), nullptr);
    Type(Page::IDC_NAME, u"x");
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(Page::IDC_PAPER, CBN_SELENDOK),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, Page::IDC_PAPER)));
    EXPECT_EQ(Width(), 2100);
    EXPECT_TRUE(site.changed.empty());
    PROPPAGEINFO info{};
    ASSERT_EQ(page->GetPageInfo(&info), S_OK);
    // Converts the template's dialog units to pixels for a font with base units of 6 by 13: 306 *
    // 6 / 4 is 459, and 287 * 13 / 8 is 466 after integer division.
    EXPECT_EQ(info.size.cx, 306 * 6 / 4);
    EXPECT_EQ(info.size.cy, 287 * 13 / 8);
    EXPECT_EQ(info.pszTitle, nullptr);
    // The whole extended style is cleared, yet the control parent bit must still be set. Without
    // it the surrounding dialog's keyboard navigation would not step into the page's controls.
    SetWindowLongPtrW(dialog, GWL_EXSTYLE, 0);
    EXPECT_TRUE(GetWindowLongPtrW(dialog, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
}

TEST_F(FormPageTest, PictureMatchesTheReference)
{
    common::test::InstallDrawing();
    // With a data form type set the picture shows its row selected and the jump button beside it
    // enabled.
    form->SetDataFormTypeID(kPlanForm);
    OpenForm();
    // An empty string means that the picture matches; otherwise the text says what differs and
    // becomes the failure message.
    std::string problem = common::test::CompareWithReference(
        frame, std::string(NODREL_TEST_DIR) + "/render/form_page.png", "form_page.png");
    EXPECT_TRUE(problem.empty()) << problem;
}

}  // namespace
}  // namespace nodrel::test
