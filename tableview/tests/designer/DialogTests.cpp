// The colour and font dialogs and the two type selection dialogs, run
// modally and answered by the scriptable user.
#include "DesignerFixture.h"

#include "designer/ColorDlg.h"
#include "designer/SelLineTypeDlg.h"
#include "designer/SelMasterTypeDlg.h"
#include "kit/FontDlg.h"

#include "gui/tests/support/PngCompare.h"

#include <kvcom/text.h>
#include <kvgdi/gdi.h>
#include <kvwin/commctrl.h>
#include <kvwin/user.h>

namespace tavrin::designer::test {
namespace {

// Reads a list box row by row, in the order shown, so the tests can compare the whole content and
// its order at once. LB_GETTEXT takes no buffer length, so an entry must fit in 255 characters and
// its terminator. An empty list, or a handle that answers LB_ERR (-1), skips the loop and gives an
// empty vector.
std::vector<std::u16string> ListTexts(HWND list)
{
    std::vector<std::u16string> texts;
    const int count = int(SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        // Zeroed for each row, so a row that cannot be read comes out as an empty string and not
        // as the text of the row before it.
        char16_t text[256] = {};
        SendMessageW(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
        texts.emplace_back(text);
    }
    return texts;
}

using Texts = std::vector<std::u16string>;

// A document type manager that records EditTypeInfo (renaming the view
// type there, as a designer might) and forwards everything else.
class RecordingTypes : public StackObject<ITypeManager2> {
public:
    // Both pointers are borrowed: no reference is taken, so the managers must outlive this object.
    // The test passes the fixture's own, which stay until its teardown.
    RecordingTypes(ITypeManager2* types, ITableFormViewTypeManager* views)
        : StackObject(ITypeManager2::iid), inner(types), views(views)
    {
    }
    // The one method that is not forwarded. The id is recorded before the lookup, so a call with
    // an id that names no master view type still shows up in `edited`. The rename goes to the view
    // type itself through `views`, the same manager the dialog is given, so the dialog has to read
    // the name again to show it.
    HRESULT EditTypeInfo(GUID id) noexcept override
    {
        edited.push_back(id);
        kv::ComPtr<IMasterTblViewTypeInfo> master;
        // Tests the result and the pointer, as a call may succeed and still hand back null. An id
        // without a view type is then recorded but renames nothing.
        if (SUCCEEDED(views->GetMasterViewTypeInfo(id, &master)) && master)
            master->SetTypeName(kv::Bstr(u"Вид акта новый"));
        // S_FALSE passes SUCCEEDED but is not S_OK. The test using this class expects the renamed
        // entry in the list after this answer too, so the dialog must not wait for S_OK before it
        // refreshes.
        return S_FALSE;
    }
    // From here on each method passes its arguments to `inner` and returns its HRESULT unchanged.
    // Out parameters are filled by `inner` as well, so ownership of returned arrays and interfaces
    // follows its rules, and the dialog works on the document's real types.
    HRESULT Init() noexcept override { return inner->Init(); }
    HRESULT SetSite(ITypeManagerSite* site) noexcept override { return inner->SetSite(site); }
    HRESULT DefineTypes(LPCOLESTR catalogue) noexcept override { return inner->DefineTypes(catalogue); }
    HRESULT RemoveType(int kind, GUID id) noexcept override { return inner->RemoveType(kind, id); }
    HRESULT GetLineCategoryIDs(CAUUID* ids) noexcept override { return inner->GetLineCategoryIDs(ids); }
    HRESULT GetLineCategoryInfo(GUID id, ICategoryInfo** info) noexcept override { return inner->GetLineCategoryInfo(id, info); }
    HRESULT GetLineCategoryInfoByName(LPCOLESTR name, ICategoryInfo** info) noexcept override { return inner->GetLineCategoryInfoByName(name, info); }
    HRESULT GetLineTypeIDsOfCategory(GUID category, CAUUID* ids) noexcept override { return inner->GetLineTypeIDsOfCategory(category, ids); }
    HRESULT GetMasterCategoryIDs(CAUUID* ids) noexcept override { return inner->GetMasterCategoryIDs(ids); }
    HRESULT GetMasterCategoryInfo(GUID id, ICategoryInfo** info) noexcept override { return inner->GetMasterCategoryInfo(id, info); }
    HRESULT GetMasterCategoryInfoByName(LPCOLESTR name, ICategoryInfo** info) noexcept override { return inner->GetMasterCategoryInfoByName(name, info); }
    HRESULT GetMasterTypeIDsOfCategory(GUID category, CAUUID* ids) noexcept override { return inner->GetMasterTypeIDsOfCategory(category, ids); }
    HRESULT GetFormCategoryIDs(CAUUID* ids) noexcept override { return inner->GetFormCategoryIDs(ids); }
    HRESULT GetFormCategoryInfo(GUID id, ICategoryInfo** info) noexcept override { return inner->GetFormCategoryInfo(id, info); }
    HRESULT GetFormCategoryInfoByName(LPCOLESTR name, ICategoryInfo** info) noexcept override { return inner->GetFormCategoryInfoByName(name, info); }
    HRESULT GetFormTypeIDsOfCategory(GUID category, CAUUID* ids) noexcept override { return inner->GetFormTypeIDsOfCategory(category, ids); }
    HRESULT GetLineTypeIDs(CAUUID* ids) noexcept override { return inner->GetLineTypeIDs(ids); }
    HRESULT GetLineTypeInfo(GUID id, ILineTypeInfo** info) noexcept override { return inner->GetLineTypeInfo(id, info); }
    HRESULT GetLineTypeInfoByName(LPCOLESTR name, ILineTypeInfo** info) noexcept override { return inner->GetLineTypeInfoByName(name, info); }
    HRESULT GetLineTypeCount(int* count) noexcept override { return inner->GetLineTypeCount(count); }
    HRESULT GetLineTypeInfoByIndex(int index, ILineTypeInfo** info) noexcept override { return inner->GetLineTypeInfoByIndex(index, info); }
    HRESULT GetMasterTypeIDs(CAUUID* ids) noexcept override { return inner->GetMasterTypeIDs(ids); }
    HRESULT GetMasterTypeInfo(GUID id, IMasterTypeInfo** info) noexcept override { return inner->GetMasterTypeInfo(id, info); }
    HRESULT GetMasterTypeInfoByName(LPCOLESTR name, IMasterTypeInfo** info) noexcept override { return inner->GetMasterTypeInfoByName(name, info); }
    HRESULT GetMasterTypeCount(int* count) noexcept override { return inner->GetMasterTypeCount(count); }
    HRESULT GetMasterTypeInfoByIndex(int index, IMasterTypeInfo** info) noexcept override { return inner->GetMasterTypeInfoByIndex(index, info); }
    HRESULT GetFormTypeIDs(CAUUID* ids) noexcept override { return inner->GetFormTypeIDs(ids); }
    HRESULT GetFormTypeInfo(GUID id, IFormTypeInfo** info) noexcept override { return inner->GetFormTypeInfo(id, info); }
    HRESULT GetFormTypeInfoByName(LPCOLESTR name, IFormTypeInfo** info) noexcept override { return inner->GetFormTypeInfoByName(name, info); }
    HRESULT GetFormTypeCount(int* count) noexcept override { return inner->GetFormTypeCount(count); }
    HRESULT GetFormTypeInfoByIndex(int index, IFormTypeInfo** info) noexcept override { return inner->GetFormTypeInfoByIndex(index, info); }
    HRESULT GetDocTypeInfo(IDocTypeInfo** info) noexcept override { return inner->GetDocTypeInfo(info); }
    HRESULT GetFormViewTypeManagerIDs(CAUUID* ids) noexcept override { return inner->GetFormViewTypeManagerIDs(ids); }
    HRESULT GetFormViewTypeManager(GUID id, IUnknown** manager) noexcept override { return inner->GetFormViewTypeManager(id, manager); }

    ITypeManager2* inner;
    ITableFormViewTypeManager* views;
    // The ids in call order, duplicates kept, so comparing the vector checks how often the method
    // was called as well as for which type.
    std::vector<GUID> edited;
};


// The colour is written to the dialog's member as soon as the chooser is answered, not when OK is
// pressed, and Cancel does not take it back. A caller therefore has to look at DoModal's answer
// before using the colours. The background, never chosen here, keeps its starting white.
TEST_F(DesignerTest, ColorDialogCancelledKeepsTheChosenColourButAnswersCancel)
{
    // Answers and callbacks are queued before DoModal, which does not return until the callback
    // has pressed a button that closes the dialog.
    kv::win::QueueColorAnswer(RGB(200, 0, 0));
    kv::win::OnDialog(CColorDlg::IDD, [](HWND dlg) {
        kv::win::PressButton(dlg, CColorDlg::IDC_TEXT_COLOR);
        kv::win::PressButton(dlg, IDCANCEL);
    });
    CColorDlg dialog;
    EXPECT_EQ(dialog.DoModal(owner), IDCANCEL);
    EXPECT_EQ(dialog.m_textColor, RGB(200, 0, 0));
    EXPECT_EQ(dialog.m_backColor, RGB(255, 255, 255));
}

// Answers are used up in the order the buttons are pressed: the background is chosen first and
// gets 1, 2, 3, then the text gets 9, 9, 9. The 4 in the first answer is the custom colour slot
// that the colour is also stored in, and the second chooser must find it there.
TEST_F(DesignerTest, CustomColourOfOneChooserIsOfferedByTheNext)
{
    kv::win::QueueColorAnswer(RGB(1, 2, 3), 4);
    kv::win::QueueColorAnswer(RGB(9, 9, 9));
    kv::win::OnDialog(CColorDlg::IDD, [](HWND dlg) {
        kv::win::PressButton(dlg, CColorDlg::IDC_BACK_COLOR);
        kv::win::PressButton(dlg, CColorDlg::IDC_TEXT_COLOR);
        kv::win::PressButton(dlg, IDOK);
    });
    CColorDlg dialog;
    EXPECT_EQ(dialog.DoModal(owner), IDOK);
    EXPECT_EQ(dialog.m_backColor, RGB(1, 2, 3));
    EXPECT_EQ(dialog.m_textColor, RGB(9, 9, 9));
    // One entry for each chooser, holding the custom colours as they were when it opened. So slot
    // 4 of the first entry is still white, although that chooser went on to fill it, and the
    // second entry has 1, 2, 3.
    const auto& log = kv::win::ColorChooserLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0][4], RGB(255, 255, 255));
    EXPECT_EQ(log[1][4], RGB(1, 2, 3));
}

// The picture and the sample's rectangle are both taken while the dialog is up, since its windows
// are gone once DoModal returns. The pixels are counted afterwards from the file.
TEST_F(DesignerTest, SampleIsDrawnInTheTextColourOnTheBackground)
{
    const std::string path = gui::test::OutputPath("designer_color_sample.png");
    RECT sample{};
    kv::win::OnDialog(CColorDlg::IDD, [&path, &sample](HWND dlg) {
        ASSERT_TRUE(KvRenderWindowToPng(dlg, path.c_str()));
        RECT window{};
        // GetWindowRect answers in screen coordinates, while the picture starts at the dialog's
        // own corner. Subtracting that corner converts one to the other: with the dialog at x 100
        // and the sample at x 130, the sample starts at column 30 of the picture.
        GetWindowRect(dlg, &window);
        GetWindowRect(GetDlgItem(dlg, CColorDlg::IDC_SAMPLE), &sample);
        OffsetRect(&sample, -window.left, -window.top);
        kv::win::PressButton(dlg, IDOK);
    });
    CColorDlg dialog;
    dialog.m_textColor = RGB(0, 0, 255);
    dialog.m_backColor = RGB(255, 255, 0);
    ASSERT_EQ(dialog.DoModal(owner), IDOK);
    gui::test::PngPicture picture(path);
    ASSERT_TRUE(picture);
    // The sample is background with text pixels in its middle.
    int background = 0, text = 0;
    for (int y = sample.top; y < sample.bottom; ++y)
        for (int x = sample.left; x < sample.right; ++x) {
            // Text gets a wider tolerance than the background, 60 against 8, so that blended
            // pixels at the edges of the glyphs can count. Blue and yellow differ by 255 in every
            // channel, so no pixel is counted as both.
            const COLORREF c = picture.At(x, y);
            background += gui::test::ColourNear(c, RGB(255, 255, 0), 8);
            text += gui::test::ColourNear(c, RGB(0, 0, 255), 60);
        }
    // The share alone would let a tiny sample pass: 10 by 10 pixels needs just 51 of background.
    // The fixed minimum of 1000 below rules that out.
    EXPECT_GT(background, (sample.right - sample.left) * (sample.bottom - sample.top) / 2);
    EXPECT_GT(background, 1000);
    EXPECT_GT(text, 10);
}

TEST_F(DesignerTest, FontChooserHidesItsColoursAndAnswersTenthsOfAPoint)
{
    // Set by the callback. Without it, a chooser that never opened under this title would skip the
    // checks inside and go unnoticed.
    bool looked = false;
    kv::win::OnDialog(u"Шрифт", [&looked](HWND chooser) {
        looked = true;
        // The chooser is hidden: its controls' own style says what they show.
        for (int id : {1091, 1139}) {
            ASSERT_NE(GetDlgItem(chooser, id), nullptr);
            EXPECT_EQ(GetWindowLongPtrW(GetDlgItem(chooser, id), GWL_STYLE) & WS_VISIBLE, 0) << id;
        }
        // The counter-check: a control that is meant to show does have WS_VISIBLE, so the zeros
        // above come from the dialog hiding those two and not from the chooser as a whole.
        EXPECT_NE(GetWindowLongPtrW(GetDlgItem(chooser, IDOK), GWL_STYLE) & WS_VISIBLE, 0);
    });
    // The size is queued in whole points and read back in tenths: 12 becomes 120 from GetSize. The
    // starting height of -13 is a character height in pixels, and neither it nor the starting face
    // may survive the answer.
    kv::win::QueueFontAnswer(std::make_pair(std::u16string(u"Arial"), 12));
    LOGFONTA start{};
    start.lfHeight = -13;
    std::strcpy(start.lfFaceName, "Times New Roman");
    kit::CFontDlg dialog(&start);
    EXPECT_NE(dialog.m_chooser.Flags & CF_EFFECTS, 0u);
    ASSERT_EQ(dialog.DoModal(owner), IDOK);
    EXPECT_TRUE(looked);
    EXPECT_EQ(dialog.GetSize(), 120);
    LOGFONTA chosen{};
    dialog.GetCurrentFont(&chosen);
    EXPECT_STREQ(chosen.lfFaceName, "Arial");
    // An answer without a value stands for the user cancelling. The second dialog is built without
    // a starting font, so that path is run too.
    kv::win::QueueFontAnswer(std::nullopt);
    EXPECT_EQ(kit::CFontDlg().DoModal(owner), IDCANCEL);
}

// Both results start as kM3, which is neither expected answer, so a result the dialog failed to
// write would be noticed. The list is ordered by name and not by creation: "Вид акта" comes first
// although it is masterViewIDs[1]. A row number must therefore not be used as an index into
// masterViewIDs.
TEST_F(DesignerTest, MasterTypeDialogOffersTheFormsMastersByCategory)
{
    GUID dataMaster = kM3, viewType = kM3;
    CSelMasterTypeDlg dialog(types.Get(), views.Get(), kForm, formViewID, &dataMaster, &viewType);
    kv::win::OnDialog(CSelMasterTypeDlg::IDD, [](HWND dlg) {
        HWND list = GetDlgItem(dlg, CSelMasterTypeDlg::kListId);
        EXPECT_EQ(ListTexts(list), (Texts{u"Вид акта", u"Вид сметы"}));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, IDOK)));
        // The category "Основные" keeps M1 only.
        HWND combo = GetDlgItem(dlg, CSelMasterTypeDlg::IDC_CATEGORY);
        // A start of -1 searches from the first entry. A missing text answers CB_ERR, also -1, and
        // selecting that would clear the combo box, hence the check before it is used.
        const LRESULT main = SendMessageW(combo, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(u"Основные"));
        ASSERT_GE(main, 0);
        // CB_SETCURSEL sends no notification to the parent. The CBN_SELCHANGE a real user would
        // cause has to be sent by hand, or the list would not be filled again.
        SendMessageW(combo, CB_SETCURSEL, WPARAM(main), 0);
        SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(CSelMasterTypeDlg::IDC_CATEGORY, CBN_SELCHANGE),
                     LPARAM(combo));
        EXPECT_EQ(ListTexts(list), (Texts{u"Вид сметы"}));
        SendMessageW(list, LB_SETCURSEL, 0, 0);
        kv::win::PressButton(dlg, IDOK);
    });
    ASSERT_EQ(dialog.DoModal(owner), IDOK);
    EXPECT_EQ(dataMaster, kM1);
    EXPECT_EQ(viewType, masterViewIDs[0]);
}

// Cancel overwrites both results with GUID_NULL even though a row was selected, so a caller cannot
// count on its earlier values being kept. For a form without masters the list is empty and the OK
// button is disabled, which leaves Cancel as the way out.
TEST_F(DesignerTest, MasterTypeDialogCancelZerosAndAnEmptyFormDisablesCreate)
{
    GUID dataMaster = kM3, viewType = kM3;
    CSelMasterTypeDlg dialog(types.Get(), views.Get(), kForm, formViewID, &dataMaster, &viewType);
    kv::win::OnDialog(CSelMasterTypeDlg::IDD, [](HWND dlg) {
        SendMessageW(GetDlgItem(dlg, CSelMasterTypeDlg::kListId), LB_SETCURSEL, 0, 0);
        kv::win::PressButton(dlg, IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(owner), IDCANCEL);
    EXPECT_EQ(dataMaster, GUID_NULL);
    EXPECT_EQ(viewType, GUID_NULL);

    CSelMasterTypeDlg empty(types.Get(), views.Get(), kEmptyForm, formViewID, &dataMaster, &viewType);
    kv::win::OnDialog(CSelMasterTypeDlg::IDD, [](HWND dlg) {
        EXPECT_EQ(SendMessageW(GetDlgItem(dlg, CSelMasterTypeDlg::kListId), LB_GETCOUNT, 0, 0), 0);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDOK)));
        kv::win::PressButton(dlg, IDCANCEL);
    });
    EXPECT_EQ(empty.DoModal(owner), IDCANCEL);
}

TEST_F(DesignerTest, DesignerButtonEditsTheSelectedTypeAndShowsItsNewName)
{
    RecordingTypes recording(types.Get(), views.Get());
    // The inner block ends the dialog's life before the reference count is read below; while it
    // exists it may still hold the recording manager.
    GUID dataMaster{}, viewType{};
    {
    CSelMasterTypeDlg dialog(&recording, views.Get(), kForm, formViewID, &dataMaster, &viewType);
    kv::win::OnDialog(CSelMasterTypeDlg::IDD, [](HWND dlg) {
        HWND list = GetDlgItem(dlg, CSelMasterTypeDlg::kListId);
        SendMessageW(list, LB_SETCURSEL, WPARAM(-1), 0);
        kv::win::PressButton(dlg, CSelMasterTypeDlg::kDesignerId);  // nothing selected: nothing happens
        SendMessageW(list, LB_SETCURSEL, 0, 0);                   // "Вид акта"
        kv::win::PressButton(dlg, CSelMasterTypeDlg::kDesignerId);
        EXPECT_EQ(ListTexts(list), (Texts{u"Вид акта новый", u"Вид сметы"}));
        // The new name still sorts before "Вид сметы", so the edited type stays at row 0, and the
        // refreshed list must have it selected again.
        EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
        kv::win::PressButton(dlg, IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(owner), IDCANCEL);
    }
    // One entry proves two things: the press without a selection made no call, and the id handed
    // over is that of the view type, not of the data master behind it.
    EXPECT_EQ(recording.edited, std::vector<GUID>{masterViewIDs[1]});
    // Back to the object's own single reference: the dialog released what it took.
    EXPECT_EQ(recording.refs, 1u);
}

TEST_F(DesignerTest, LineTypeDialogSelectsThePreselectedTypeOnce)
{
    // A second line view type is added to the first master so that there is a choice. It is
    // created last but its name sorts first, so it is expected at row 0 and the fixture's "Вид
    // работы" at row 1.
    kv::ComPtr<ILineTblViewTypeInfo> second;
    ASSERT_EQ(MasterView(0)->CreateLineViewType(&second), S_OK);
    second->SetTypeName(kv::Bstr(u"Вид материала"));
    second->SetDataLineTypeID(kL2);
    GUID secondID{};
    second->GetTypeID(&secondID);

    GUID dataLine{}, viewType{};
    CSelLineTypeDlg dialog(types.Get(), views.Get(), secondID, masterViewIDs[0], &dataLine, &viewType);
    kv::win::OnDialog(CSelLineTypeDlg::IDD, [](HWND dlg) {
        HWND list = GetDlgItem(dlg, CSelLineTypeDlg::kListId);
        EXPECT_EQ(ListTexts(list), (Texts{u"Вид материала", u"Вид работы"}));
        EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
        // Refilled (a category change): the position stays, the
        // pre-selection is not taken again.
        SendMessageW(list, LB_SETCURSEL, 1, 0);
        // The refill brings the same two rows. Row 1 must stay selected; taking the pre-selection
        // again would jump back to row 0 and the user would lose the choice made since opening.
        SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(CSelLineTypeDlg::IDC_CATEGORY, CBN_SELCHANGE), 0);
        EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
        // A double click posts "&Создать".
        SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(CSelLineTypeDlg::kListId, LBN_DBLCLK), LPARAM(list));
    });
    // No button was pressed, so the double click alone closed the dialog with IDOK. The results
    // belong to row 1: the fixture's line view type and kL1, the data line it is bound to.
    ASSERT_EQ(dialog.DoModal(owner), IDOK);
    EXPECT_EQ(viewType, lineViewID);
    EXPECT_EQ(dataLine, kL1);

    // A pre-selection not offered: the first entry.
    CSelLineTypeDlg other(types.Get(), views.Get(), kM3, masterViewIDs[0], &dataLine, &viewType);
    kv::win::OnDialog(CSelLineTypeDlg::IDD, [](HWND dlg) {
        EXPECT_EQ(SendMessageW(GetDlgItem(dlg, CSelLineTypeDlg::kListId), LB_GETCURSEL, 0, 0), 0);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, IDOK)));
        kv::win::PressButton(dlg, IDCANCEL);
    });
    EXPECT_EQ(other.DoModal(owner), IDCANCEL);
}

}  // namespace
}  // namespace tavrin::designer::test
