// The dialogs the resource links page adds resources with, run modally and
// answered by the scriptable user.
#include "pages/AddResourceDlg.h"
#include "pages/FreeResourcesWnd.h"
#include "pages/UsersCostDlg.h"

#include "NativeStandIn.h"
#include "PictureCheck.h"

#include "idl/QMVessaObjectsLibrary.h"

#include <kvcom/text.h>
#include <kvwin/commctrl.h>
#include <kvwin/user.h>

#include <gtest/gtest.h>

#include <functional>

namespace osgard::pages::test {

namespace {

// Runs the dialogs modally and plays the user from a callback that OnDialog() ties to a caption.
// The callback is registered before Run(), works the controls while the dialog is open and has to
// close it, since Run() returns only then. After that a test checks the returned button, the
// logged message boxes and the record or rows the dialog leaves behind. SetUp() and TearDown()
// reset the window manager and the language around each test.
class ResourceDialogsTest : public ::testing::Test {
protected:
    // The resets come first so that windows, scripts and logged boxes of an earlier test do not
    // reach this one. The Russian language matters for numbers: the tests type and expect decimal
    // commas, as in 12,25.
    void SetUp() override
    {
        kv::win::ResetWindowManager();
        kv::win::ResetUser();
        kv::win::SetMessageBoxEcho(false);
        kv::SetUserLanguage("ru");
        parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr,
                                 nullptr, nullptr);
    }
    void TearDown() override
    {
        // The language is put back because it is set for the whole process and would carry over
        // into other tests.
        kv::SetUserLanguage("");
        kv::win::ResetWindowManager();
    }
    static bool Enabled(HWND dlg, int id) { return IsWindowEnabled(GetDlgItem(dlg, id)) != FALSE; }
    // IsWindowVisible() also depends on the parent windows, so this is meaningful only while the
    // dialog is on screen, that is, inside an OnDialog() callback.
    static bool Shown(HWND dlg, int id) { return IsWindowVisible(GetDlgItem(dlg, id)) != FALSE; }

    HWND parent = nullptr;
};

SFreeResource Row(const char16_t* code, const char16_t* name, const char16_t* unit, double price)
{
    SFreeResource row;
    row.code = kv::Bstr(code);
    row.name = kv::Bstr(name);
    row.unit = kv::Bstr(unit);
    row.price = price;
    return row;
}

// The rows are picked for the searches: "т" occurs in the first and the third but nowhere in the
// sand row, and two of the prices have decimals to look for. The tests also rely on this order.
std::vector<SFreeResource> ThreeRows()
{
    return {Row(u"С-101", u"Цемент портландский", u"т", 4500.5), Row(u"П-7", u"Песок речной", u"м3", 320),
            Row(u"А-12", u"Арматура стальная", u"т", 61200.25)};
}

// Returns the first column of the rows on display, in display order, so it shows both what a
// search left and how it is sorted. The zeroed item leaves the column index at 0.
std::vector<std::u16string> ListCodes(HWND dlg)
{
    HWND list = GetDlgItem(dlg, CJobLineResLineWnd::IDC_LIST);
    std::vector<std::u16string> codes;
    const int count = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char16_t text[64] = {};
        LVITEMW item{};
        item.pszText = text;
        item.cchTextMax = 64;
        SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(i), reinterpret_cast<LPARAM>(&item));
        codes.push_back(text);
    }
    return codes;
}

// `item` is the row's place in the list as shown, which matches the index in the source vector
// only while no search hides rows.
void Select(HWND dlg, int item)
{
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED;
    state.state = LVIS_SELECTED;
    SendMessageW(GetDlgItem(dlg, CJobLineResLineWnd::IDC_LIST), LVM_SETITEMSTATE, WPARAM(item),
                 reinterpret_cast<LPARAM>(&state));
}

using Codes = std::vector<std::u16string>;

}  // namespace

// With no rows at all the window still opens, but search, list and OK are disabled and Cancel is
// the only way out.
TEST_F(ResourceDialogsTest, FreeResourcesWithoutRowsOfferNothing)
{
    bool seen = false;
    kv::win::OnDialog(u"Свободные ресурсы проекта", [&](HWND dlg) {
        seen = true;
        for (int id : {392, 228, 393, 394, 3, 4, int(IDOK)})
            EXPECT_FALSE(Enabled(dlg, id)) << id;
        EXPECT_TRUE(Enabled(dlg, IDCANCEL));
        kv::win::PressButton(dlg, IDCANCEL);
    });
    CJobLineResLineWnd window(nullptr);
    EXPECT_EQ(window.Run(), IDCANCEL);
    // Proves that the callback ran; without it the checks inside could be skipped unnoticed.
    EXPECT_TRUE(seen);
}

// The window works on the caller's vector: selecting a row sets `selected` in it right away, which
// is why the callback can read `rows` while the dialog is open and the choice is still there after
// Run().
TEST_F(ResourceDialogsTest, FreeResourcesSearchSelectAndReset)
{
    std::vector<SFreeResource> rows = ThreeRows();
    kv::win::OnDialog(u"Свободные ресурсы проекта", [&](HWND dlg) {
        HWND list = GetDlgItem(dlg, CJobLineResLineWnd::IDC_LIST);
        const char16_t* titles[] = {u"Шифр", u"Название", u"Ед. изм.", u"Стоимость"};
        for (int c = 0; c < 4; ++c) {
            char16_t text[32] = {};
            LVCOLUMNW column{};
            column.mask = LVCF_TEXT;
            column.pszText = text;
            column.cchTextMax = 32;
            SendMessageW(list, LVM_GETCOLUMNW, WPARAM(c), reinterpret_cast<LPARAM>(&column));
            EXPECT_EQ(std::u16string(text), titles[c]);
        }
        EXPECT_EQ(ListCodes(dlg), (Codes{u"С-101", u"П-7", u"А-12"}));
        // Button 393 looks for any of the keywords and is the default; 394 requires all of them.
        EXPECT_TRUE(IsDlgButtonChecked(dlg, 393));
        EXPECT_FALSE(Enabled(dlg, IDOK));

        // An empty search does nothing.
        kv::win::PressButton(dlg, 3);
        EXPECT_EQ(ListCodes(dlg).size(), 3u);

        Select(dlg, 0);
        EXPECT_EQ(rows[0].selected, 1);
        EXPECT_TRUE(Enabled(dlg, IDOK));

        // Text is split at blanks and matched without regard to case against parts of the fields,
        // prices included: "0,5" is found in 4500,5 and "61200,2" in 61200,25. Blanks alone give
        // no keyword, so "any" finds nothing while "all" is met by every row. "цемент арматура"
        // finds two rows with "any" and none with "all", as no row has both words.
        struct Case {
            const char16_t* text;
            bool allKeywords;
            Codes shown;
        } const cases[] = {
            {u"ПЕСОК", false, {u"П-7"}},
            {u"т", false, {u"С-101", u"А-12"}},
            {u"   ", false, {}},
            {u"   ", true, {u"С-101", u"П-7", u"А-12"}},
            {u"цемент  арматура", false, {u"С-101", u"А-12"}},
            {u"цемент арматура", true, {}},
            {u"сталь т", true, {u"А-12"}},
            {u"0,5", false, {u"С-101"}},
            {u"61200,2", false, {u"А-12"}},
        };
        for (const Case& c : cases) {
            kv::win::SetCheck(dlg, c.allKeywords ? 394 : 393, true);
            // Only one button is set, so these two checks make sure that the other one is released
            // with it.
            ASSERT_EQ(IsDlgButtonChecked(dlg, 394) == BST_CHECKED, c.allKeywords);
            ASSERT_EQ(IsDlgButtonChecked(dlg, 393) == BST_CHECKED, !c.allKeywords);
            kv::win::SetField(dlg, 392, c.text);
            kv::win::PressButton(dlg, 3);
            EXPECT_EQ(ListCodes(dlg), c.shown) << kv::ToUtf8(c.text) << " all " << c.allKeywords;
        }
        // The row selected before the searches is still marked.
        EXPECT_EQ(rows[0].selected, 1);

        // Reset does more than bring the rows back: it also empties the search text, drops the
        // selection marks and so disables OK again.
        kv::win::PressButton(dlg, 4);
        EXPECT_EQ(ListCodes(dlg).size(), 3u);
        EXPECT_EQ(kv::win::GetField(dlg, 392), u"");
        EXPECT_EQ(rows[0].selected, 0);
        EXPECT_FALSE(Enabled(dlg, IDOK));

        // After the reset all rows are on display again, so row 2 is the third element of the
        // vector.
        Select(dlg, 2);
        kv::win::PressButton(dlg, IDOK);
    });
    CJobLineResLineWnd window(&rows);
    EXPECT_EQ(window.Run(), IDOK);
    EXPECT_EQ(rows[0].selected, 0);
    EXPECT_EQ(rows[2].selected, 1);
}

TEST_F(ResourceDialogsTest, FreeResourcesPicture)
{
    common::test::InstallDrawing();
    std::vector<SFreeResource> rows = ThreeRows();
    // The text starts as a failure, so a dialog that never opens fails the test instead of passing
    // with no comparison made.
    std::string problem = "not shown";
    kv::win::OnDialog(u"Свободные ресурсы проекта", [&](HWND dlg) {
        kv::win::PumpMessages();
        problem = common::test::CompareWithReference(
            dlg, std::string(KV_SOURCE_DIR) + "/planobjects/pages/tests/render/free_resources.png",
            "free_resources.png");
        kv::win::PressButton(dlg, IDCANCEL);
    });
    CJobLineResLineWnd window(&rows);
    window.Run();
    EXPECT_TRUE(problem.empty()) << problem;
}

// Only an empty name or an empty amount is refused. A name of blanks is accepted as typed, and an
// amount without a number counts as 0.
TEST_F(ResourceDialogsTest, UserExpense)
{
    struct Case {
        const char* what;
        const char16_t *name, *amount;
        int charging;
        bool linked;
        const char16_t* message;  // null: accepted
        double price;
    } const cases[] = {
        {"accepted", u"Вывоз мусора", u"1500,5", 2, true, nullptr, 1500.5},
        {"an empty name", u"", u"10", 0, false, u"Не указано название затраты", 0},
        {"an empty amount", u"Охрана", u"", 0, false, u"Не указана величина затраты", 0},
        {"a name of blanks", u"   ", u"7", 1, false, nullptr, 7},
        {"an amount of letters", u"Охрана", u"abc", 0, false, nullptr, 0},
    };
    for (const Case& c : cases) {
        // The log of message boxes has to start empty for each case, since their number is checked
        // below.
        kv::win::ResetUser();
        SResLinkRecord record;
        record.kind = RLK_USER_COST;
        // For an expense `amount` carries the state of the volume link, 1 for linked and 0 for
        // not, so 0 has to open the dialog with the box unchecked.
        record.amount = 0;
        kv::win::OnDialog(u"Добавление ресурсов", [&](HWND dlg) {
            EXPECT_FALSE(IsDlgButtonChecked(dlg, CUsersCost::IDC_LINK_VOLUME)) << "a new expense starts unchecked";
            kv::win::SetField(dlg, CUsersCost::IDC_NAME, c.name);
            kv::win::SetField(dlg, CUsersCost::IDC_AMOUNT, c.amount);
            kv::win::SetCheck(dlg, CUsersCost::IDC_LINK_VOLUME, c.linked);
            HWND combo = GetDlgItem(dlg, CUsersCost::IDC_CHARGING);
            SendMessageW(combo, CB_SETCURSEL, WPARAM(c.charging), 0);
            kv::win::PressButton(dlg, CUsersCost::IDC_ADD);
            // A refused entry leaves the dialog open with its text intact, so the callback cancels
            // it; otherwise Run() would not come back.
            if (c.message) {
                EXPECT_TRUE(IsWindow(dlg)) << c.what << ": the dialog stays open";
                EXPECT_EQ(kv::win::GetField(dlg, CUsersCost::IDC_NAME), c.name) << c.what;
                kv::win::PressButton(dlg, IDCANCEL);
            }
        });
        CUsersCost dialog(record, parent);
        const INT_PTR answer = dialog.Run();
        const auto& boxes = kv::win::MessageBoxLog();
        if (c.message) {
            EXPECT_EQ(answer, IDCANCEL) << c.what;
            ASSERT_EQ(boxes.size(), 1u) << c.what;
            EXPECT_EQ(boxes[0].text, c.message);
            EXPECT_EQ(boxes[0].caption, u"Ошибка");
            // The type also holds the button flags, so the icon bits are masked out before
            // comparing.
            EXPECT_EQ(boxes[0].type & MB_ICONMASK, UINT(MB_ICONERROR));
            continue;
        }
        ASSERT_EQ(answer, IDOK) << c.what;
        EXPECT_TRUE(boxes.empty()) << c.what;
        EXPECT_EQ(dialog.Record().name.View(), c.name) << c.what;
        EXPECT_DOUBLE_EQ(dialog.Record().price, c.price) << c.what;
        EXPECT_EQ(dialog.Record().costCharging, c.charging) << c.what;
        EXPECT_EQ(dialog.Record().amount, c.linked ? 1 : 0) << c.what;
    }
    // An expense read from a job shows its "LinkVolume".
    SResLinkRecord linked;
    // An `amount` of 1 is the same flag read the other way: the dialog must open with the box
    // checked.
    linked.amount = 1;
    linked.price = 12.25;
    linked.name = kv::Bstr(u"Охрана");
    kv::win::OnDialog(u"Добавление ресурсов", [&](HWND dlg) {
        EXPECT_TRUE(IsDlgButtonChecked(dlg, CUsersCost::IDC_LINK_VOLUME));
        EXPECT_EQ(kv::win::GetField(dlg, CUsersCost::IDC_AMOUNT), u"12,25");
        EXPECT_EQ(kv::win::GetField(dlg, CUsersCost::IDC_NAME), u"Охрана");
        kv::win::PressButton(dlg, IDCANCEL);
    });
    CUsersCost dialog(linked, parent);
    EXPECT_EQ(dialog.Run(), IDCANCEL);
}

// Each bit of the two masks rules one field, and the bit number is the index in `fields`. Showing
// and enabling are independent, as the last case proves by enabling fields that are all hidden.
TEST_F(ResourceDialogsTest, AddResourceMasks)
{
    using D = CAddOwneMaterialDlg;
    const int fields[] = {D::IDC_NAME,   D::IDC_CODE,     D::IDC_UNIT,    D::IDC_RATE,
                          D::IDC_COST,   D::IDC_QUANTITY, D::IDC_REPLACE, D::IDC_CHARGING,
                          D::IDC_PROFILE, D::IDC_START,   D::IDC_FINISH};
    // These are the labels in the order of `fields`. The 0 at bit 6 stands for the replace button,
    // which has no label to check.
    const int labels[] = {496, 492, 493, 494, 410, 490, 0, 539, 524, 540, 498};
    // 0x7DF lacks bit 5 and so hides the quantity. 0x1FF stops at bit 8, which leaves the start
    // and finish of a machine visible but disabled. 0x19F leaves out bits 5, 6, 9 and 10, so
    // labour shows neither quantity, replace button nor dates. A kind of 7 matches none of the
    // known ones and gets an empty caption.
    struct Case {
        unsigned show, enable;
        int kind;
        const char16_t* caption;
    } const cases[] = {
        {0x7DF, 0x7DF, RLK_MATERIAL, u"Материал"},
        {0x7FF, 0x1FF, RLK_MACHINE, u"Машины"},
        {0x19F, 0x19F, RLK_LABOUR, u"Трудозатраты"},
        {0x000, 0x7FF, 7, u""},
    };
    for (const Case& c : cases) {
        kv::win::OnDialog(u"Добавление ресурсов", [&](HWND dlg) {
            EXPECT_EQ(kv::win::GetField(dlg, D::IDC_GROUP), c.caption);
            for (int bit = 0; bit < 11; ++bit) {
                // Bit 0 is the lowest, so shifting right by the index brings the bit of that field
                // into place.
                const bool shown = (c.show >> bit) & 1, enabled = (c.enable >> bit) & 1;
                EXPECT_EQ(Shown(dlg, fields[bit]), shown) << std::hex << c.show << " bit " << bit;
                if (labels[bit]) {
                    EXPECT_EQ(Shown(dlg, labels[bit]), shown) << std::hex << c.show << " label of bit " << bit;
                }
                EXPECT_EQ(Enabled(dlg, fields[bit]), enabled) << std::hex << c.enable << " bit " << bit;
            }
            kv::win::PressButton(dlg, IDCANCEL);
        });
        D dialog(parent, c.kind, c.show, c.enable);
        EXPECT_EQ(dialog.Run(), IDCANCEL);
    }
}

// Changes some fields and leaves others alone, then checks that OK takes over each edit by its own
// rule and keeps what was not touched, such as the rate.
TEST_F(ResourceDialogsTest, AddResourceTakesTheEditsAtOk)
{
    using D = CAddOwneMaterialDlg;
    SResLinkRecord record;
    record.name = kv::Bstr(u"Цемент");
    record.code = kv::Bstr(u"С-101");
    record.unit = kv::Bstr(u"т");
    record.rate = 0.5;
    record.price = 4500;
    record.amount = 3;
    // SYSTEMTIME puts the day of the week before the day, so 1, 2 means Monday the 2nd, and the 8
    // after them is the hour.
    record.start = SYSTEMTIME{2026, 3, 1, 2, 8, 0, 0, 0};
    record.finish = SYSTEMTIME{2026, 3, 5, 6, 17, 0, 0, 0};
    D dialog(parent, RLK_MATERIAL, 0x7FF, 0x7FF);
    // The record has to be set before Run(), because the controls are expected to show it as soon
    // as the dialog is open.
    dialog.SetRecord(record);
    kv::win::OnDialog(u"Добавление ресурсов", [&](HWND dlg) {
        EXPECT_EQ(kv::win::GetField(dlg, D::IDC_RATE), u"0,5");
        EXPECT_EQ(kv::win::GetField(dlg, D::IDC_QUANTITY), u"3");
        // A new start moves the finish picker's minimum.
        const SYSTEMTIME start{2026, 3, 2, 4, 8, 0, 0, 0};
        SendMessageW(GetDlgItem(dlg, D::IDC_START), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&start));
        NMHDR change{GetDlgItem(dlg, D::IDC_START), UINT_PTR(D::IDC_START), UINT(DTN_DATETIMECHANGE)};
        // The test sends the change notification itself, as a user's pick would, and the dialog
        // moves the finish limit in answer to it.
        SendMessageW(dlg, WM_NOTIFY, WPARAM(D::IDC_START), reinterpret_cast<LPARAM>(&change));
        SYSTEMTIME range[2]{};
        const DWORD flags = DWORD(
            SendMessageW(GetDlgItem(dlg, D::IDC_FINISH), DTM_GETRANGE, 0, reinterpret_cast<LPARAM>(range)));
        // The flag says that range[0] holds a real minimum; without it the day checked next would
        // mean nothing.
        EXPECT_TRUE(flags & GDTR_MIN);
        EXPECT_EQ(range[0].wDay, 4);
        kv::win::SetField(dlg, D::IDC_NAME, u"");
        // The quantity is whole: 2,7 is cut to 2 and not rounded to 3.
        kv::win::SetField(dlg, D::IDC_QUANTITY, u"2,7");
        kv::win::SetField(dlg, D::IDC_COST, u"4600,25");
        kv::win::SetField(dlg, D::IDC_CODE, u"С-102");
        kv::win::PressButton(dlg, D::IDC_OK);
    });
    ASSERT_EQ(dialog.Run(), IDOK);
    EXPECT_TRUE(kv::win::MessageBoxLog().empty());
    const SResLinkRecord& out = dialog.Record();
    EXPECT_EQ(out.name.View(), u"Цемент") << "a cleared name keeps the old one";
    EXPECT_EQ(out.code.View(), u"С-102");
    EXPECT_EQ(out.amount, 2);
    EXPECT_DOUBLE_EQ(out.price, 4600.25);
    EXPECT_DOUBLE_EQ(out.rate, 0.5);
    EXPECT_EQ(out.start.wDay, 4);
    EXPECT_EQ(out.kind, RLK_MATERIAL);
    EXPECT_DOUBLE_EQ(out.duration, 1.0);
}

// No record is set, so the code starts empty. The first OK is answered with a message box and the
// dialog stays open with the name as typed; the second one, with a code filled in, closes it. The
// log therefore holds exactly one box.
TEST_F(ResourceDialogsTest, AddResourceWithoutACodeStaysOpen)
{
    using D = CAddOwneMaterialDlg;
    D dialog(parent, RLK_MACHINE, 0x7FF, 0x7FF);
    kv::win::OnDialog(u"Добавление ресурсов", [&](HWND dlg) {
        kv::win::SetField(dlg, D::IDC_NAME, u"Кран башенный");
        kv::win::PressButton(dlg, D::IDC_OK);
        EXPECT_TRUE(IsWindow(dlg)) << "an empty code keeps the dialog open";
        kv::win::SetField(dlg, D::IDC_CODE, u"М-5");
        kv::win::PressButton(dlg, D::IDC_OK);
    });
    ASSERT_EQ(dialog.Run(), IDOK);
    const auto& boxes = kv::win::MessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"Не введен шифр ресурса");
    EXPECT_EQ(boxes[0].caption, u"Ошибка");
    EXPECT_EQ(boxes[0].type & MB_ICONMASK, UINT(MB_ICONERROR));
    EXPECT_EQ(dialog.Record().code.View(), u"М-5");
    EXPECT_EQ(dialog.Record().kind, RLK_MACHINE);
}

// The replace button copies the current material or machine of the native database into the
// fields. For labour, or when the database is not there, it leaves the fields as they were.
TEST_F(ResourceDialogsTest, ReplaceTakesTheCurrentMaterialOrMachine)
{
    using D = CAddOwneMaterialDlg;
    ulvane::test::StandIn& native = ulvane::test::StandIn::The();
    // Each line describes one current item: t0 is the code, t1 the name, t2 the unit and n17 the
    // price, so 12.5 has to appear as 12,5 in the cost field.
    native.Reset("material t0=С-777 t1=Кирпич t2=шт n17=12.5 n18=1\n"
                 "machine t0=М-9 t1=Экскаватор t2=маш.-ч n17=1500 n18=0.2\n");
    struct Case {
        const char* what;
        int kind;
        bool installed;
        const char16_t *name, *code, *unit, *cost;
    } const cases[] = {
        {"a material", RLK_MATERIAL, true, u"Кирпич", u"С-777", u"шт", u"12,5"},
        {"a machine", RLK_MACHINE, true, u"Экскаватор", u"М-9", u"маш.-ч", u"1500"},
        {"labour", RLK_LABOUR, true, u"Цемент", u"С-101", u"т", u"4500"},
        {"no native database", RLK_MATERIAL, false, u"Цемент", u"С-101", u"т", u"4500"},
    };
    for (const Case& c : cases) {
        if (c.installed)
            native.Install();
        SResLinkRecord record;
        record.name = kv::Bstr(u"Цемент");
        record.code = kv::Bstr(u"С-101");
        record.unit = kv::Bstr(u"т");
        record.price = 4500;
        D dialog(parent, c.kind, 0x7FF, 0x7FF);
        dialog.SetRecord(record);
        kv::win::OnDialog(u"Добавление ресурсов", [&](HWND dlg) {
            kv::win::PressButton(dlg, D::IDC_REPLACE);
            EXPECT_EQ(kv::win::GetField(dlg, D::IDC_NAME), c.name) << c.what;
            EXPECT_EQ(kv::win::GetField(dlg, D::IDC_CODE), c.code) << c.what;
            EXPECT_EQ(kv::win::GetField(dlg, D::IDC_UNIT), c.unit) << c.what;
            EXPECT_EQ(kv::win::GetField(dlg, D::IDC_COST), c.cost) << c.what;
            // Replacing changes the controls only. The record keeps its old code until OK, so
            // cancelling would leave it as it was.
            EXPECT_EQ(dialog.Record().code.View(), u"С-101") << c.what << ": the record waits for OK";
            kv::win::PressButton(dlg, D::IDC_OK);
        });
        ASSERT_EQ(dialog.Run(), IDOK);
        EXPECT_EQ(dialog.Record().code.View(), c.code) << c.what;
        // Removed in every case, whether it was installed or not, so that the last case really
        // runs without a native database.
        native.Remove();
        CLSID clsid{};
        kv::ComPtr<_IVsExpOrig> bridge;
        if (SUCCEEDED(CLSIDFromProgID(kProgID_VsExpOrigIndep, &clsid)) &&
            SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, _IVsExpOrig::iid, bridge.PutVoid())))
            bridge->InitVsExp(0, nullptr);
    }
}

TEST_F(ResourceDialogsTest, AddResourcePicture)
{
    common::test::InstallDrawing();
    SResLinkRecord record;
    record.name = kv::Bstr(u"Цемент портландский М400");
    record.code = kv::Bstr(u"С-101");
    record.unit = kv::Bstr(u"т");
    record.rate = 0.5;
    record.price = 4500.5;
    record.start = SYSTEMTIME{2026, 3, 1, 2, 8, 0, 0, 0};
    record.finish = SYSTEMTIME{2026, 3, 5, 6, 17, 0, 0, 0};
    // The same mask as for materials in AddResourceMasks, so the picture shows the dialog without
    // the quantity field.
    CAddOwneMaterialDlg dialog(parent, RLK_MATERIAL, 0x7DF, 0x7DF);
    dialog.SetRecord(record);
    std::string problem = "not shown";
    kv::win::OnDialog(u"Добавление ресурсов", [&](HWND dlg) {
        // Lets the dialog finish painting before the comparison; the callback then cancels it, so
        // nothing is taken over.
        kv::win::PumpMessages();
        problem = common::test::CompareWithReference(
            dlg, std::string(KV_SOURCE_DIR) + "/planobjects/pages/tests/render/add_resource.png", "add_resource.png");
        kv::win::PressButton(dlg, IDCANCEL);
    });
    dialog.Run();
    EXPECT_TRUE(problem.empty()) << problem;
}

}  // namespace osgard::pages::test
