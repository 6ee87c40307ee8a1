// The template editor: its sheet, the definition and detail pages, the page
// design dialog and the font chooser, over the host's report source.
#include "ReportDialogFixture.h"

#include "EditorPages.h"
#include "ReportDefinition.h"
#include "ReportDetail.h"
#include "ReportHeaderSetup.h"
#include "ReportVornix.h"
#include "common/testing/FormStub.h"
#include "recalc/CellAccess.h"

#include <kvwin/prsht.h>
#include <kvwin/richedit.h>

namespace reports::test {

namespace {

using Def = CReportDefinition;
using Det = CReportDetail;

// The answer changes with the current tab, so the handle has to be asked for again after
// PSM_SETCURSEL when another page is meant.
HWND Page(HWND sheet) { return reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)); }

// Sends the message a control would send to its parent. SendMessageW returns after the page has
// handled it, so the next line of a test can check the outcome at once.
void Command(HWND page, int id, int code = BN_CLICKED)
{
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, code), LPARAM(GetDlgItem(page, id)));
}

// Sets the control and then sends DTN_DATETIMECHANGE by hand, so that the page's own handler runs
// with the new time before this returns. Both steps carry the same time, which keeps the picker
// and the page in agreement.
void PickDate(HWND page, int id, const SYSTEMTIME& st)
{
    HWND picker = GetDlgItem(page, id);
    SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
    NMDATETIMECHANGE change{};
    change.nmhdr = NMHDR{picker, UINT_PTR(id), DTN_DATETIMECHANGE};
    change.st = st;
    SendMessageW(page, WM_NOTIFY, WPARAM(id), reinterpret_cast<LPARAM>(&change));
}

// CB_SETCURSEL changes the selection without notifying the parent, so CBN_SELCHANGE has to be sent
// as well or the page would keep its old row kind.
void ChooseRowKind(HWND page, int kind)
{
    SendDlgItemMessageW(page, Def::IDC_ROW_KIND, CB_SETCURSEL, WPARAM(kind), 0);
    Command(page, Def::IDC_ROW_KIND, CBN_SELCHANGE);
}

bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != 0; }

}  // namespace

// Adds a report source to the dialog fixture. It is created after the base set-up and released
// before the base tear-down, so it lives wholly inside the environment the base provides.
class TemplateEditor : public ReportDialogs {
protected:
    void SetUp() override
    {
        ReportDialogs::SetUp();
        ASSERT_EQ(CoCreateInstance(CLSID_ReportSource, nullptr, CLSCTX_ALL, IReportSource::iid, source.PutVoid()),
                  S_OK);
    }
    void TearDown() override
    {
        source = nullptr;
        ReportDialogs::TearDown();
    }
    // Runs the editor modally over the given template. The action must be registered first,
    // because RunTemplateEditor returns only once the sheet is closed; each action here ends by
    // sending IDOK or IDCANCEL to the sheet.
    INT_PTR Edit(CReportTemplate& t, std::function<void(HWND)> action)
    {
        kv::win::OnDialog(u"Конструктор отчета", std::move(action));
        return RunTemplateEditor(t, plan.form.Get(), source.Get(), nullptr);
    }
    kv::ComPtr<IReportSource> source;
};

// OK is enabled only when three conditions hold together, and the test meets them one by one: a
// name, at least one column, and either a period that ends after it starts or the whole project.
TEST_F(TemplateEditor, OkWaitsForANameAColumnAndAPeriod)
{
    CReportTemplate t;
    t.RowKind = RK_JOBS;
    t.WholeProject = 0;
    t.PeriodStart = recalctest::Date(2024, 1, 8, 8);
    t.PeriodEnd = t.PeriodStart;
    const INT_PTR result = Edit(t, [&](HWND sheet) {
        HWND page = Page(sheet);
        ASSERT_TRUE(page);
        EXPECT_FALSE(Enabled(sheet, IDOK));
        // Control 3000 is the name field of the sheet itself and not of a page; its text comes
        // back in t.Name after OK.
        SetDlgItemTextW(sheet, 3000, u"Отчет");
        EXPECT_FALSE(Enabled(sheet, IDOK));  // no column
        Command(page, Def::IDC_ADD);
        EXPECT_FALSE(Enabled(sheet, IDOK));  // the end equals the start
        // One minute past the start is enough: 8:01 against 8:00 makes the period valid, and
        // setting 8:00 again makes it invalid.
        PickDate(page, Def::IDC_END, recalctest::Date(2024, 1, 8, 8, 1));
        EXPECT_TRUE(Enabled(sheet, IDOK));
        PickDate(page, Def::IDC_END, recalctest::Date(2024, 1, 8, 8));
        EXPECT_FALSE(Enabled(sheet, IDOK));
        // For the whole project the dates no longer count, so the empty period left by the
        // previous step stops blocking OK.
        SendDlgItemMessageW(page, Def::IDC_WHOLE, BM_CLICK, 0, 0);  // "Весь проект" checked
        EXPECT_TRUE(Enabled(sheet, IDOK));
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(sheet, ID_APPLY_NOW)));
        EXPECT_LE(Picture(sheet, "template_editor.png"), 20);
        SendMessageW(sheet, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(kv::FromAnsi(t.Name), u"Отчет");
    EXPECT_EQ(t.Columns.size(), 1u);
}

// Columns belong to one row kind, so changing the kind empties the chosen list, returns the period
// to the whole project and puts the default filter caption in place of "X".
TEST_F(TemplateEditor, ARowKindChangeStartsTheColumnsAndTheFilterAfresh)
{
    CReportTemplate t;
    t.Name = "T";
    t.RowKind = RK_JOBS;
    t.WholeProject = 0;
    t.Columns = {{100, kv::ToAnsi(u"Номер")}, {101, kv::ToAnsi(u"Шифр")}};
    t.Filter.Caption = "X";
    Edit(t, [&](HWND sheet) {
        HWND page = Page(sheet);
        ChooseRowKind(page, RK_MATERIALS);
        EXPECT_EQ(SendDlgItemMessageW(page, Def::IDC_CHOSEN, LB_GETCOUNT, 0, 0), 0);
        EXPECT_EQ(IsDlgButtonChecked(page, Def::IDC_WHOLE), UINT(BST_CHECKED));
        SendMessageW(sheet, WM_COMMAND, IDOK, 0);  // disabled, but the test may still press it
    });
    EXPECT_TRUE(t.Columns.empty());
    EXPECT_EQ(t.WholeProject, 1);
    EXPECT_EQ(kv::FromAnsi(t.Filter.Caption), u"[Примененный фильтр]");
    EXPECT_EQ(t.RowKind, RK_MATERIALS);
}

// The same column number means different things for the two kinds: 12 is the start of use for
// materials but the end of use for machines. A column list therefore cannot be carried from one
// kind to the other.
TEST_F(TemplateEditor, UsageDatesDifferForMaterialsAndMachines)
{
    const struct {
        int kind;
        uint16_t start, end;
    } cases[] = {{RK_MATERIALS, 12, 14}, {RK_MACHINES, 11, 12}};
    for (const auto& c : cases) {
        const std::vector<ReportColumn> list = ColumnCatalogue(c.kind);
        EXPECT_EQ(list.size(), 32u);
        // Returns -1 for a caption that is not in the catalogue, which matches none of the
        // expected numbers and so fails the check.
        auto find = [&](const char16_t* caption) {
            for (const ReportColumn& col : list)
                if (kv::FromAnsi(col.Caption) == caption)
                    return int(col.ColumnID);
            return -1;
        };
        EXPECT_EQ(find(u"Дата начала использования"), c.start);
        EXPECT_EQ(find(u"Дата окончания использования"), c.end);
    }
    EXPECT_EQ(ColumnCatalogue(RK_JOBS).size(), 70u);
    // A kind outside the known ones gives an empty catalogue, not an error.
    EXPECT_TRUE(ColumnCatalogue(7).empty());
}

// The chosen list keeps the user's order, while the available list is sorted, so a removed column
// has to be inserted by its caption. It is also left selected there, ready to be added back.
TEST_F(TemplateEditor, ARemovedColumnGoesBackToItsSortedPlaceSelected)
{
    CReportTemplate t;
    t.Name = "T";
    t.RowKind = RK_JOBS;
    t.Columns = {{113, kv::ToAnsi(u"Длительность")}, {101, kv::ToAnsi(u"Шифр")}};
    Edit(t, [&](HWND sheet) {
        HWND page = Page(sheet);
        Command(page, Def::IDC_REMOVE);  // the first chosen column
        HWND available = GetDlgItem(page, Def::IDC_AVAILABLE);
        const auto texts = ListTexts(available);
        const LRESULT at = SendMessageW(available, LB_GETCURSEL, 0, 0);
        ASSERT_GE(at, 0);
        EXPECT_EQ(texts[size_t(at)], u"Длительность");
        // Strings are compared by UTF-16 code units here, so this checks that the neighbour above
        // sorts before the returned caption.
        EXPECT_LT(texts[size_t(at) - 1], texts[size_t(at)]);
        EXPECT_EQ(ListTexts(GetDlgItem(page, Def::IDC_CHOSEN)), std::vector<std::u16string>{u"Шифр"});
        // With a single column left there is nowhere to move it, so both buttons are off.
        EXPECT_FALSE(Enabled(page, Def::IDC_UP));
        EXPECT_FALSE(Enabled(page, Def::IDC_DOWN));
        SendMessageW(sheet, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(t.Columns.size(), 2u);  // cancelled: the caller's template stays
}

// A project row has nothing to filter or total, so those controls go dead, and they come back when
// the kind is changed on the first page. The detail page has to refresh itself each time it is
// shown.
TEST_F(TemplateEditor, TheDetailPageFollowsTheRowKindAndTheFilterInForce)
{
    CReportTemplate t;
    t.Name = "T";
    t.RowKind = RK_PROJECT;
    t.FilterOn = 1;
    t.ColumnTotals = 1;
    Edit(t, [&](HWND sheet) {
        SendMessageW(sheet, PSM_SETCURSEL, 1, 0);
        HWND detail = Page(sheet);
        for (int id : {Det::IDC_FILTER_ON, Det::IDC_FILTERS, Det::IDC_NEW_FILTER, Det::IDC_EDIT_FILTER,
                       Det::IDC_COLUMN_TOTALS, Det::IDC_ROW_TOTALS, Det::IDC_FIRST_PARAM})
            EXPECT_FALSE(Enabled(detail, id)) << id;
        // Disabling does not clear the box: the stored value stays visible, so switching the kind
        // back loses nothing.
        EXPECT_EQ(IsDlgButtonChecked(detail, Det::IDC_COLUMN_TOTALS), UINT(BST_CHECKED));
        EXPECT_LE(Picture(sheet, "template_detail.png"), 20);

        SendMessageW(sheet, PSM_SETCURSEL, 0, 0);
        ChooseRowKind(Page(sheet), RK_JOBS);
        SendMessageW(sheet, PSM_SETCURSEL, 1, 0);
        // The handle taken before the page switches is used again: the same detail window is shown
        // once more, not a new one.
        EXPECT_TRUE(Enabled(detail, Det::IDC_FILTER_ON));
        EXPECT_TRUE(Enabled(detail, Det::IDC_COLUMN_TOTALS));
        EXPECT_TRUE(Enabled(detail, Det::IDC_NEW_FILTER));
        EXPECT_EQ(SendDlgItemMessageW(detail, Det::IDC_FILTERS, CB_GETCURSEL, 0, 0), 0);
        EXPECT_FALSE(Enabled(detail, Det::IDC_EDIT_FILTER));  // on "[Примененный фильтр]"

        // The answer to the nested dialog is registered before the button is pressed, since the
        // command runs that dialog before it returns.
        kv::win::OnDialog(u"Фильтр отчета", [](HWND d) {
            SetDlgItemTextW(d, 1001, u"Мой фильтр");
            SendMessageW(d, WM_COMMAND, IDOK, 0);
        });
        Command(detail, Det::IDC_NEW_FILTER);
        // Entry 0 is the filter in force, which cannot be edited, so a new filter has to be
        // selected at a later index, where editing is allowed.
        const LRESULT at = SendDlgItemMessageW(detail, Det::IDC_FILTERS, CB_GETCURSEL, 0, 0);
        EXPECT_GT(at, 0);
        EXPECT_TRUE(Enabled(detail, Det::IDC_EDIT_FILTER));
        SendMessageW(sheet, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(kv::FromAnsi(t.Filter.Caption), u"Мой фильтр");
}

namespace {

// A report source whose filter list is empty.
class CEmptyListSource : public kv::ComImpl<CEmptyListSource, IReportSource> {
public:
    // GetFilters hands out the address of this member, so the caller gets no copy and the pointer
    // is good only while the source lives.
    ReportFilterList list;
    HRESULT SetForm(IForm*, int) noexcept override { return S_OK; }
    HRESULT GetFilters(BOOL, ReportFilterList** out) noexcept override { return *out = &list, S_OK; }
    HRESULT CreateFilter(BOOL, ReportFilterList**, int*) noexcept override { return E_NOTIMPL; }
    HRESULT EditFilter(BOOL, ReportFilterList**, int*) noexcept override { return E_NOTIMPL; }

protected:
    // A protected destructor keeps tests from making the object on the stack or deleting it
    // directly.
    ~CEmptyListSource() override = default;
};

}  // namespace

// The template asks for filtering, but the source offers no filter to choose. The page then shows
// the box unchecked with the list disabled, and OK writes the zero back to the template.
TEST_F(TemplateEditor, AnEmptyFilterListTurnsFilteringOff)
{
    CEmptyListSource* made = nullptr;
    ASSERT_EQ(kv::CreateObject(&made), S_OK);
    // The fixture's own source is replaced before Edit is called, because Edit passes on whatever
    // the member holds at that moment.
    source.Attach(made);
    CReportTemplate t;
    t.Name = "T";
    t.RowKind = RK_JOBS;
    t.FilterOn = 1;
    t.Columns.push_back({102, kv::ToAnsi(u"Наименование")});
    Edit(t, [&](HWND sheet) {
        SendMessageW(sheet, PSM_SETCURSEL, 1, 0);
        HWND detail = Page(sheet);
        EXPECT_EQ(IsDlgButtonChecked(detail, Det::IDC_FILTER_ON), UINT(BST_UNCHECKED));
        EXPECT_EQ(SendDlgItemMessageW(detail, Det::IDC_FILTERS, CB_GETCOUNT, 0, 0), 0);
        EXPECT_FALSE(Enabled(detail, Det::IDC_FILTERS));
        SendMessageW(sheet, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(t.FilterOn, 0);
}

// The first dialog checks that an insertion without a focused field does nothing and that
// cancelling leaves the caller's design alone. The second inserts into the right field and
// accepts.
TEST_F(TemplateEditor, TheDesignerInsertsAtTheFocusedFieldAndCancelKeepsTheDesign)
{
    PageDesign design;
    design.LeftText = "L";
    CReportHeaderSetup designer(u"Оформление заголовка", design);
    kv::win::OnDialog(u"Оформление заголовка", [&](HWND d) {
        Command(d, CReportHeaderSetup::IDC_INSERT);  // no field had the focus yet
        char16_t text[64]{};
        GetDlgItemTextW(d, CReportHeaderSetup::IDC_LEFT, text, 64);
        EXPECT_EQ(std::u16string(text), u"L");
        EXPECT_LE(Picture(d, "header_designer.png"), 20);
        // The font answer is queued before the button is pressed, so the chooser finds it at once.
        // The change is then dropped by IDCANCEL, which is why LeftFont must still be the default
        // below.
        kv::win::QueueFontAnswer(std::make_pair(std::u16string(u"Arial"), 12));
        Command(d, CReportHeaderSetup::IDC_LEFT_FONT);
        SendMessageW(d, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(designer.DoModal(nullptr), IDCANCEL);
    EXPECT_EQ(design.LeftText, "L");
    EXPECT_EQ(design.LeftFont, DefaultReportFont());

    CReportHeaderSetup second(u"Оформление подписи", design);
    kv::win::OnDialog(u"Оформление подписи", [&](HWND d) {
        HWND right = GetDlgItem(d, CReportHeaderSetup::IDC_RIGHT);
        SetFocus(right);
        // The dialog remembers the insertion field from EN_SETFOCUS, so the notification is sent
        // explicitly and the test does not depend on SetFocus alone delivering it.
        SendMessageW(d, WM_COMMAND, MAKEWPARAM(CReportHeaderSetup::IDC_RIGHT, EN_SETFOCUS), LPARAM(right));
        // Index 2 is the third placeholder, the one that inserts $ReportInterval.
        SendDlgItemMessageW(d, CReportHeaderSetup::IDC_PLACEHOLDERS, CB_SETCURSEL, 2, 0);
        Command(d, CReportHeaderSetup::IDC_INSERT);
        // The insertion must leave the field with nothing to undo.
        EXPECT_FALSE(SendMessageW(right, EM_CANUNDO, 0, 0));
        SendMessageW(d, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(second.DoModal(nullptr), IDOK);
    // The accepted text is read from the dialog's own Design().
    EXPECT_EQ(second.Design().RightText, "$ReportInterval");
    EXPECT_EQ(second.Design().LeftText, "L");
}

// Sizes within 8 to 20 points pass unchanged, and the cases just outside, 7 and 21, are pulled to
// the nearest limit.
TEST_F(TemplateEditor, TheFontChooserOffersEightToTwentyPoints)
{
    const struct {
        int points;
        int held;
    } cases[] = {{7, 8}, {8, 8}, {14, 14}, {20, 20}, {21, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.points);
        SFontRecord font = DefaultReportFont();
        kv::win::QueueFontAnswer(std::make_pair(std::u16string(u"Arial"), c.points));
        ChooseTemplateFont(font, nullptr);
        EXPECT_EQ(std::string(font.lfFaceName.data()), "Arial");
        // A size beyond the limits is held to the nearer one (points at 96 dpi).
        EXPECT_EQ(font.lfHeight, -(c.held * 96 + 36) / 72);
    }
}

}  // namespace reports::test

namespace reports::test {

namespace {

// A form on which every property look-up by name fails, with the out pointer cleared so that no
// stale value can be used.
class CFormWithoutFilters : public common::testing::FormStub<CFormWithoutFilters> {
public:
    HRESULT GetPropertyByName(LPCOLESTR, IProperty** p) noexcept override { return *p = nullptr, E_INVALIDARG; }

protected:
    ~CFormWithoutFilters() override = default;
};

}  // namespace

// Writes two filter lines into the form and checks that the source turns them into the first entry
// of its list. A form that has no filter property is refused first.
TEST_F(TemplateEditor, TheSourceMakesTheFilterInForceFromTheFormsFilterLines)
{
    CFormWithoutFilters* bare = nullptr;
    ASSERT_EQ(kv::CreateObject(&bare), S_OK);
    kv::ComPtr<IForm> without;
    without.Attach(bare);
    EXPECT_LT(source->SetForm(without.Get(), RK_JOBS), 0);

    kv::ComPtr<IProperty> property;
    kv::ComPtr<ILine> filters;
    ASSERT_EQ(plan.form->GetPropertyByName(u"Filters", property.GetAddressOf()), S_OK);
    ASSERT_EQ(property->GetDataSet(filters.GetAddressOf()), S_OK);
    // The level picks the group: the line of level 1 lands in Group1 and the line of level 2 in
    // Group2. Code 9 becomes "Содержит" with the lower bound as its operand, and code 7 takes two
    // operands, so its upper bound becomes Operand2.
    const struct {
        int id, level, code;
        const char16_t *name, *lower, *upper;
    } lines[] = {{102, 1, 9, u"Наименование", u"кладка", u""}, {105, 2, 7, u"Дата начала", u"01.01.2024", u"31.01.2024"}};
    for (const auto& l : lines) {
        kv::ComPtr<ILine> line = plan.AddLine(filters.Get(), u"Фильтр");
        ASSERT_TRUE(line);
        osgard::PutCellInt(line.Get(), u"ID", l.id);
        osgard::PutCellInt(line.Get(), u"Level", l.level);
        osgard::PutCellInt(line.Get(), u"CompareOption", l.code);
        osgard::PutCellInt(line.Get(), u"DataType", 1);
        osgard::PutCellText(line.Get(), u"Name", l.name);
        osgard::PutCellText(line.Get(), u"LowerBound", l.lower);
        osgard::PutCellText(line.Get(), u"UpperBound", l.upper);
    }
    kv::ComPtr<_IData> both;
    ASSERT_TRUE(osgard::GetFormPropertyData(plan.form.Get(), u"FilterAnd", both.GetAddressOf()));
    // FilterAnd has to be written before SetForm, which builds the filter from the form; the zero
    // comes back as BothGroups.
    both->put_Int(0);

    ASSERT_EQ(source->SetForm(plan.form.Get(), RK_JOBS), S_OK);
    ReportFilterList* list = nullptr;
    ASSERT_EQ(source->GetFilters(TRUE, &list), S_OK);
    ASSERT_TRUE(list && !list->empty());
    const ReportFilter& inForce = list->front();
    EXPECT_EQ(kv::FromAnsi(inForce.Caption), u"[Примененный фильтр]");
    EXPECT_EQ(inForce.BothGroups, 0);
    ASSERT_EQ(inForce.Group1.size(), 1u);
    ASSERT_EQ(inForce.Group2.size(), 1u);
    EXPECT_EQ(inForce.Group1[0].Field.FieldID, 102);
    // The field carries just the operator in use, not a choice of them, so index 0 is the one to
    // check.
    ASSERT_EQ(inForce.Group1[0].Field.Operators.size(), 1u);
    EXPECT_EQ(inForce.Group1[0].Field.Operators[0].Text, u"Содержит");
    EXPECT_EQ(inForce.Group1[0].Operand1, u"кладка");
    EXPECT_EQ(inForce.Group2[0].Field.Operators[0].OperandCount, 2);
    EXPECT_EQ(inForce.Group2[0].Operand2, u"31.01.2024");
}

}  // namespace reports::test
