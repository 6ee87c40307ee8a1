// The calendar view type page as the designer drives it: SetObjects, the
// designer's site, the document's types, then Activate in a frame window.
// The edited type is a recording fake that counts its setters; the form
// types come from the host's document type manager.
#include "FormCalViewTypeInfoPage.h"

#include "PictureCheck.h"

#include <kvcom/module.h>
#include <kvcom/object.h>
#include <kvcom/ptr.h>
#include <kvcom/text.h>
#include <kvwin/commctrl.h>
#include <kvwin/user.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::test {
namespace {

// The tests activate the page in a plain frame window and compare three things: what the controls
// show, what reached the edited record and what the site was told. User actions arrive as window
// messages; the page answers a real change by calling a setter on the record at once and then
// reporting its cookie to the site. Starting values must be in the record before Open, because
// activation fills the controls from it. The form and property GUIDs are repeated as text in the
// catalogue, so both places must be changed together.
constexpr GUID kPlanForm = kv::MakeGuid("6C0A1E10-52B4-4C4B-8E0C-2F1D7A9B3C01");
constexpr GUID kEstimateForm = kv::MakeGuid("6C0A1E10-52B4-4C4B-8E0C-2F1D7A9B3C02");
constexpr GUID kCalendarProp = kv::MakeGuid("6C0A1E10-52B4-4C4B-8E0C-2F1D7A9B3C11");
constexpr GUID kStartProp = kv::MakeGuid("6C0A1E10-52B4-4C4B-8E0C-2F1D7A9B3C12");
constexpr GUID kFinishProp = kv::MakeGuid("6C0A1E10-52B4-4C4B-8E0C-2F1D7A9B3C13");

// The second form has a single property and shares none with the first, which lets a test switch
// forms and see the chosen properties drop out of the lists.
constexpr const char16_t* kCatalogue = uR"(form {6C0A1E10-52B4-4C4B-8E0C-2F1D7A9B3C01} "Календарный план" flags=1
    property {6C0A1E10-52B4-4C4B-8E0C-2F1D7A9B3C11} "Calendar" cell integer flags=0
    property {6C0A1E10-52B4-4C4B-8E0C-2F1D7A9B3C12} "StartDate" cell datetime flags=0
    property {6C0A1E10-52B4-4C4B-8E0C-2F1D7A9B3C13} "FinishDate" cell datetime flags=0
end
form {6C0A1E10-52B4-4C4B-8E0C-2F1D7A9B3C02} "Смета" flags=0
    property {6C0A1E10-52B4-4C4B-8E0C-2F1D7A9B3C21} "Итого" cell double flags=0
end
)";

// The edited view type: values in memory, every setter call counted.
class CRecordingTypeInfo : public kv::ComImpl<CRecordingTypeInfo, IFormCalViewTypeInfo> {
public:
    HRESULT GetTypeID(GUID* id) noexcept override { return Get(typeID, id); }
    HRESULT SetTypeID(GUID id) noexcept override { return Set(typeID, id); }
    HRESULT GetTypeName(BSTR* out) noexcept override { return name.CopyTo(out); }
    HRESULT SetTypeName(BSTR text) noexcept override
    {
        // Counted before the value is stored and without comparing, so writing back an equal name
        // also shows as a call.
        ++setterCalls;
        name = kv::Bstr(text);
        return S_OK;
    }
    HRESULT GetDataFormTypeID(GUID* id) noexcept override { return Get(dataForm, id); }
    HRESULT SetDataFormTypeID(GUID id) noexcept override { return Set(dataForm, id); }
    HRESULT GetCalPropID(GUID* id) noexcept override { return Get(calendar, id); }
    HRESULT SetCalPropID(GUID id) noexcept override { return Set(calendar, id); }
    HRESULT GetStartDatePropID(GUID* id) noexcept override { return Get(start, id); }
    HRESULT SetStartDatePropID(GUID id) noexcept override { return Set(start, id); }
    HRESULT GetFinishDatePropID(GUID* id) noexcept override { return Get(finish, id); }
    HRESULT SetFinishDatePropID(GUID id) noexcept override { return Set(finish, id); }
    // The record lives in memory only and has no stream form.
    HRESULT Load(IStream*) noexcept override { return E_NOTIMPL; }
    HRESULT Save(IStream*) noexcept override { return E_NOTIMPL; }

    // The fields are public so that a test can set them without raising setterCalls, as when the
    // element changes behind the page's back.
    GUID typeID{}, dataForm{}, calendar{}, start{}, finish{};
    kv::Bstr name{u"Вид формы календарь"};
    int setterCalls = 0;

protected:
    // Protected, so the object goes away through its reference count and not by a direct delete.
    ~CRecordingTypeInfo() override = default;

private:
    static HRESULT Get(const GUID& field, GUID* out) noexcept
    {
        *out = field;
        return S_OK;
    }
    // Even an equal value raises the count; this is what lets a test prove that the page skips
    // needless writes.
    HRESULT Set(GUID& field, const GUID& value) noexcept
    {
        ++setterCalls;
        field = value;
        return S_OK;
    }
};

// The designer's side of the page: what it was told, in order.
struct RecordingSite : ITMPropertyPageSite {
    HRESULT QueryInterface(REFIID iid, void** out) noexcept override
    {
        // Only IUnknown is answered. Other interfaces get a null pointer and E_NOINTERFACE, so the
        // page has to work with the site pointer it was given.
        if (iid != IUnknown::iid)
            return *out = nullptr, E_NOINTERFACE;
        *out = this;
        return S_OK;
    }
    // The count starts at 0 and reaching 0 again deletes nothing, since the site is a member of
    // the fixture. TearDown reads it to see that the page gave back what it took.
    ULONG AddRef() noexcept override { return ++refs; }
    ULONG Release() noexcept override { return --refs; }
    HRESULT ElementChanged(int cookie) noexcept override
    {
        changed.push_back(cookie);
        return S_OK;
    }
    HRESULT ShowElement(int cookie, GUID id) noexcept override
    {
        shown.emplace_back(cookie, id);
        return S_OK;
    }
    ULONG refs = 0;
    std::vector<int> changed;
    std::vector<std::pair<int, GUID>> shown;
};

using WideTexts = std::vector<std::u16string>;

// UTF-8 keeps the Cyrillic text readable in a failure message. Text beyond 255 characters is cut
// off.
std::string Utf8Text(HWND window)
{
    char16_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return kv::ToUtf8(text);
}

// An arbitrary nonzero value given with the site; the page must hand it back unchanged in its
// calls to the site.
constexpr int kCookie = 17;

class TypePageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kv::win::ResetWindowManager();
        frame = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 470, 480, nullptr, nullptr, nullptr,
                                nullptr);
        ASSERT_EQ(kv::CreateByProgId(u"Stavel4.DocumentTypeManager", ITypeManager2::iid, types.PutVoid()), S_OK);
        ASSERT_EQ(types->DefineTypes(kCatalogue), S_OK);
        // CreateObject hands out a raw pointer with a reference, which Attach takes over without
        // adding another.
        CRecordingTypeInfo* made = nullptr;
        ASSERT_EQ(kv::CreateObject(&made), S_OK);
        info.Attach(made);
        CFormCalViewTypeInfoPage* p = nullptr;
        ASSERT_EQ(kv::CreateObject(&p), S_OK);
        page.Attach(p);
    }
    // The order matters: the page is deactivated, then released, and only then must the site's
    // count be 0, because the page holds the site until it goes away.
    void TearDown() override
    {
        page->Deactivate();
        page = nullptr;
        EXPECT_EQ(site.refs, 0u);
        kv::win::ResetWindowManager();
    }

    // Follows the designer's order: object, site and types are all set before Activate, which
    // needs them to fill the controls. A failed ASSERT in here leaves this helper only, not the
    // test that called it.
    void Open()
    {
        IUnknown* objects[] = {static_cast<IFormCalViewTypeInfo*>(info.Get())};
        ASSERT_EQ(page->SetObjects(1, objects), S_OK);
        ASSERT_EQ(page->SetSite(&site, kCookie), S_OK);
        ASSERT_EQ(page->SetTypeManager(CLSID_QMCalendarFormViewTypeManager, types), S_OK);
        RECT rc{0, 0, 470, 480};
        ASSERT_EQ(page->Activate(frame, &rc, TRUE), S_OK);
        page->Show(SW_SHOW);
        // The page's dialog is the frame's only child, so the first child is the one to drive.
        dlg = GetWindow(frame, GW_CHILD);
        ASSERT_TRUE(dlg);
        // Counting starts after the page is open. The site's list is not cleared, so a change
        // reported during opening would still be seen.
        info->setterCalls = 0;
    }

    HWND Item(int id) { return GetDlgItem(dlg, id); }
    // Reads the entries in display order. A missing control or a failed count gives an empty list,
    // because the loop then does not run.
    WideTexts Entries(int id)
    {
        WideTexts texts;
        const int count = int(SendMessageW(Item(id), CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            char16_t text[128] = {};
            SendMessageW(Item(id), CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
            texts.push_back(text);
        }
        return texts;
    }
    std::u16string Selected(int id)
    {
        // CB_GETCURSEL answers a negative value when nothing is selected. "(none)" keeps that case
        // apart from the real entry "Нет".
        const LRESULT at = SendMessageW(Item(id), CB_GETCURSEL, 0, 0);
        if (at < 0)
            return u"(none)";
        char16_t text[128] = {};
        SendMessageW(Item(id), CB_GETLBTEXT, WPARAM(at), reinterpret_cast<LPARAM>(text));
        return text;
    }
    // Chooses an entry as the user does: the selection, then CBN_SELENDOK.
    void Choose(int id, const char16_t* text)
    {
        // The search starts at the top (-1) and needs the whole text to match, not just its
        // beginning.
        const LRESULT at = SendMessageW(Item(id), CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(text));
        ASSERT_GE(at, 0) << kv::ToUtf8(text);
        // Setting the selection by message sends no notification to the parent, so the command is
        // sent by hand on the next line.
        SendMessageW(Item(id), CB_SETCURSEL, WPARAM(at), 0);
        SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, CBN_SELENDOK), reinterpret_cast<LPARAM>(Item(id)));
    }
    HWND Toolbar() { return Item(CFormCalViewTypeInfoPage::IDC_TOOLBAR); }
    bool JumpEnabled() { return SendMessageW(Toolbar(), TB_ISBUTTONENABLED, 58628, 0) != 0; }
    // Presses and releases the left button at a point inside the toolbar's first button, then
    // pumps the queue so that whatever the click posted has run before the test looks at the site.
    void ClickJump()
    {
        SendMessageW(Toolbar(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 8));
        SendMessageW(Toolbar(), WM_LBUTTONUP, 0, MAKELPARAM(8, 8));
        kv::win::PumpMessages();
    }

    // dlg is found only after activation and belongs to the page; it becomes stale once the page
    // is deactivated.
    HWND frame = nullptr, dlg = nullptr;
    kv::ComPtr<ITypeManager2> types;
    kv::ComPtr<CRecordingTypeInfo> info;
    kv::ComPtr<CFormCalViewTypeInfoPage> page;
    RecordingSite site;
};

// These three lists are filled from the same data form and are expected to hold the same entries.
constexpr int kPropertyLists[] = {CFormCalViewTypeInfoPage::IDC_CALPROP, CFormCalViewTypeInfoPage::IDC_STARTPROP,
                                  CFormCalViewTypeInfoPage::IDC_FINISHPROP};

TEST_F(TypePageTest, ANewTypeShowsNoneEverywhere)
{
    Open();
    EXPECT_EQ(Utf8Text((Item(CFormCalViewTypeInfoPage::IDC_NAME))), "Вид формы календарь");
    // "План работ" is not in the catalogue; the host's type manager has it already. The entries
    // are sorted, and "Нет" takes its place by the alphabet instead of standing first.
    EXPECT_EQ(Entries(CFormCalViewTypeInfoPage::IDC_DATAFORM), (WideTexts{u"Календарный план", u"Нет", u"План работ", u"Смета"}));
    EXPECT_EQ(Selected(CFormCalViewTypeInfoPage::IDC_DATAFORM), u"Нет");
    for (int id : kPropertyLists) {
        EXPECT_EQ(Entries(id), WideTexts{u"Нет"}) << id;
        EXPECT_EQ(Selected(id), u"Нет") << id;
    }
    EXPECT_FALSE(JumpEnabled());
    // The click lands on a disabled button, so nothing may reach the site.
    ClickJump();
    EXPECT_TRUE(site.shown.empty());
    EXPECT_EQ(GetFocus(), Item(CFormCalViewTypeInfoPage::IDC_NAME));
    EXPECT_EQ(info->setterCalls, 0);
    EXPECT_TRUE(site.changed.empty());
}

TEST_F(TypePageTest, ADataFormOffersItsPropertiesInAllThreeLists)
{
    Open();
    Choose(CFormCalViewTypeInfoPage::IDC_DATAFORM, u"Календарный план");
    EXPECT_EQ(info->dataForm, kPlanForm);
    EXPECT_EQ(site.changed, std::vector<int>{kCookie});
    EXPECT_TRUE(JumpEnabled());
    for (int id : kPropertyLists) {
        // Sorting puts the Latin names before the Cyrillic "Нет". All three lists offer every
        // property of the form, so the integer one appears in the date lists too.
        EXPECT_EQ(Entries(id), (WideTexts{u"Calendar", u"FinishDate", u"StartDate", u"Нет"})) << id;
        EXPECT_EQ(Selected(id), u"Нет") << id;
    }
    Choose(CFormCalViewTypeInfoPage::IDC_CALPROP, u"Calendar");
    Choose(CFormCalViewTypeInfoPage::IDC_STARTPROP, u"StartDate");
    Choose(CFormCalViewTypeInfoPage::IDC_FINISHPROP, u"FinishDate");
    EXPECT_EQ(info->calendar, kCalendarProp);
    EXPECT_EQ(info->start, kStartProp);
    EXPECT_EQ(info->finish, kFinishProp);
    // One report for the data form and one for each of the three properties.
    EXPECT_EQ(site.changed.size(), 4u);

    // Another form type keeps the chosen properties in the record; its lists
    // show "Нет" for the ones it does not have.
    Choose(CFormCalViewTypeInfoPage::IDC_DATAFORM, u"Смета");
    EXPECT_EQ(info->dataForm, kEstimateForm);
    EXPECT_EQ(info->start, kStartProp);
    for (int id : kPropertyLists) {
        // The form's only property is a double, and it is offered in all three lists all the same.
        EXPECT_EQ(Entries(id), (WideTexts{u"Итого", u"Нет"})) << id;
        EXPECT_EQ(Selected(id), u"Нет") << id;
    }
    Choose(CFormCalViewTypeInfoPage::IDC_DATAFORM, u"Нет");
    EXPECT_FALSE(JumpEnabled());
    for (int id : kPropertyLists)
        EXPECT_EQ(Entries(id), WideTexts{u"Нет"}) << id;
    // The four earlier reports plus one for each of the two form changes. The property lists
    // falling back to "Нет" are not reported as changes.
    EXPECT_EQ(site.changed.size(), 6u);
}

TEST_F(TypePageTest, ChoosingTheCurrentEntryOrTypingTheSameNameChangesNothing)
{
    // The finish property is left empty on purpose, so that the fourth list starts on "Нет" and
    // choosing "Нет" again can be tested as well.
    info->dataForm = kPlanForm;
    info->calendar = kCalendarProp;
    info->start = kStartProp;
    Open();
    EXPECT_EQ(Selected(CFormCalViewTypeInfoPage::IDC_DATAFORM), u"Календарный план");
    EXPECT_EQ(Selected(CFormCalViewTypeInfoPage::IDC_CALPROP), u"Calendar");
    EXPECT_EQ(Selected(CFormCalViewTypeInfoPage::IDC_STARTPROP), u"StartDate");
    EXPECT_EQ(Selected(CFormCalViewTypeInfoPage::IDC_FINISHPROP), u"Нет");
    const struct {
        int control;
        const char16_t* entry;
    } current[] = {
        {CFormCalViewTypeInfoPage::IDC_DATAFORM, u"Календарный план"},
        {CFormCalViewTypeInfoPage::IDC_CALPROP, u"Calendar"},
        {CFormCalViewTypeInfoPage::IDC_STARTPROP, u"StartDate"},
        {CFormCalViewTypeInfoPage::IDC_FINISHPROP, u"Нет"},
    };
    // The page gets a CBN_SELENDOK for each list, but the chosen ID equals the one in the record,
    // so neither the setter nor the site is called.
    for (const auto& c : current)
        Choose(c.control, c.entry);
    // The edit control reports a change, yet the text is the one already in the record, and the
    // page must notice that.
    SetWindowTextW(Item(CFormCalViewTypeInfoPage::IDC_NAME), u"Вид формы календарь");
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(CFormCalViewTypeInfoPage::IDC_NAME, EN_CHANGE),
                 reinterpret_cast<LPARAM>(Item(CFormCalViewTypeInfoPage::IDC_NAME)));
    EXPECT_EQ(info->setterCalls, 0);
    EXPECT_TRUE(site.changed.empty());

    SetWindowTextW(Item(CFormCalViewTypeInfoPage::IDC_NAME), u"Календарь объекта");
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(CFormCalViewTypeInfoPage::IDC_NAME, EN_CHANGE),
                 reinterpret_cast<LPARAM>(Item(CFormCalViewTypeInfoPage::IDC_NAME)));
    EXPECT_EQ(info->name.View(), u"Календарь объекта");
    EXPECT_EQ(site.changed, std::vector<int>{kCookie});
    // Every change is already in the record: nothing is pending.
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    // Apply has nothing left to write, so the setter count must stay where it is.
    const int calls = info->setterCalls;
    EXPECT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(info->setterCalls, calls);
}

TEST_F(TypePageTest, TheJumpButtonShowsTheDataFormTypeAndRefreshRereads)
{
    info->dataForm = kEstimateForm;
    Open();
    // The button asks the site to show the chosen data form type, passing the cookie and the
    // form's ID.
    ClickJump();
    ASSERT_EQ(site.shown.size(), 1u);
    EXPECT_EQ(site.shown[0].first, kCookie);
    EXPECT_EQ(site.shown[0].second, kEstimateForm);

    // The designer changed the element under the page.
    info->dataForm = kPlanForm;
    info->finish = kFinishProp;
    info->name = kv::Bstr(u"Другой");
    // Refresh reads the record again and refills the controls. Filling them must not be taken for
    // user input, hence the setter count of 0 below.
    EXPECT_EQ(page->Refresh(), S_OK);
    EXPECT_EQ(Selected(CFormCalViewTypeInfoPage::IDC_DATAFORM), u"Календарный план");
    EXPECT_EQ(Selected(CFormCalViewTypeInfoPage::IDC_FINISHPROP), u"FinishDate");
    EXPECT_EQ(Utf8Text((Item(CFormCalViewTypeInfoPage::IDC_NAME))), "Другой");
    EXPECT_EQ(info->setterCalls, 0);

    // Without a site the button does nothing.
    EXPECT_EQ(page->SetSite(nullptr, 0), S_OK);
    // The form is still chosen, so only the missing site stops the jump; the one entry left is
    // from the first click.
    ClickJump();
    EXPECT_EQ(site.shown.size(), 1u);
}

TEST_F(TypePageTest, WithoutObjectsOrTypesThePageStaysEmpty)
{
    // The refused call leaves the page without an object. It can still be activated, but with an
    // empty form list and no toolbar.
    ASSERT_EQ(page->SetObjects(1, nullptr), E_POINTER);
    RECT rc{0, 0, 470, 480};
    ASSERT_EQ(page->Activate(frame, &rc, TRUE), S_OK);
    dlg = GetWindow(frame, GW_CHILD);
    EXPECT_EQ(Entries(CFormCalViewTypeInfoPage::IDC_DATAFORM), WideTexts{});
    EXPECT_FALSE(Toolbar());
    // The first dialog must be closed before the page is activated again, or the frame's first
    // child could be the old one.
    page->Deactivate();

    // An info object but no type manager: the name only.
    IUnknown* objects[] = {static_cast<IFormCalViewTypeInfo*>(info.Get())};
    ASSERT_EQ(page->SetObjects(1, objects), S_OK);
    ASSERT_EQ(page->Activate(frame, &rc, TRUE), S_OK);
    dlg = GetWindow(frame, GW_CHILD);
    EXPECT_EQ(Utf8Text((Item(CFormCalViewTypeInfoPage::IDC_NAME))), "Вид формы календарь");
    EXPECT_EQ(Entries(CFormCalViewTypeInfoPage::IDC_DATAFORM), WideTexts{});
    PROPPAGEINFO pageInfo{};
    ASSERT_EQ(page->GetPageInfo(&pageInfo), S_OK);
    EXPECT_EQ(pageInfo.pszTitle, nullptr);
    // The size is given in pixels, worked out from 307 by 287 dialog units with a base of 6 by 13:
    // 307 * 6 / 4 = 460 and 287 * 13 / 8 = 466, both rounded down. It fits the 470 by 480
    // rectangle used for activation.
    EXPECT_EQ(pageInfo.size.cx, 307 * 6 / 4);
    EXPECT_EQ(pageInfo.size.cy, 287 * 13 / 8);
}

TEST_F(TypePageTest, PictureMatchesTheReference)
{
    // Drawing is installed before the window is opened, and the queue is pumped after it so that
    // the painting is done when the picture is taken.
    common::test::InstallDrawing();
    info->dataForm = kPlanForm;
    info->calendar = kCalendarProp;
    info->start = kStartProp;
    info->finish = kFinishProp;
    Open();
    kv::win::PumpMessages();
    // The comparison returns a description of the difference; an empty string means the picture
    // matches.
    const std::string problem = common::test::CompareWithReference(
        frame, std::string(ORVANE_TEST_DIR) + "/render/type_page.png", "type_page.png");
    EXPECT_TRUE(problem.empty()) << problem;
}

// The page is registered by class ID only, so looking it up by name must fail. The object made
// this way also answers the designer's own page interface and starts without pending changes.
TEST(TypePageRegistered, CreatedByItsClassIDFromTheRegistry)
{
    kv::ComPtr<IPropertyPage> page;
    ASSERT_EQ(CoCreateInstance(CLSID_QMCalendarFormViewTypeInfoPropPage, nullptr, CLSCTX_INPROC_SERVER,
                               IPropertyPage::iid, page.PutVoid()),
              S_OK);
    kv::ComPtr<ITMPropertyPage> designerFace;
    EXPECT_EQ(page->QueryInterface(ITMPropertyPage::iid, designerFace.PutVoid()), S_OK);
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    CLSID byName{};
    EXPECT_NE(CLSIDFromProgID(u"Stavel4.CalendarFormViewTypeInfoPropPage", &byName), S_OK);
}

}  // namespace
}  // namespace orvane::test
