// The small shared functions: colours, counted lists, the Tahoma font, the
// first popup of a menu, the tool bar from a tool-bar resource and the text
// of an "XMLDATA" resource. The resources are this test program's own (the
// functions find the library's resources by the module that holds them).
#include <gtest/gtest.h>

#include <kvcom/text.h>
#include <kvcom/variant.h>
#include <kvgdi/gdi.h>
#include <kvgdi/wingdi.h>
#include <kvwin/commctrl.h>
#include <kvwin/resource.h>
#include <kvwin/windows.h>

#include "kit/ViewUtilities.h"

#include <cstring>
#include <string>

namespace tavrin::test {
namespace {

using namespace tavrin::kit;

constexpr int kToolbarId = 300;
// Not among the resources registered in SetUp, so looking it up fails.
constexpr int kMissingToolbarId = 301;
constexpr int kProfileId = 245;

// Version 1, images 16 x 15, three items: 35801, a separator, 35802.
const uint8_t kToolbar[] = {1, 0, 16, 0, 15, 0, 3, 0, 0xD9, 0x8B, 0, 0, 0xDA, 0x8B};

const char kProfileUtf8[] = "<Profile Name=\"Таблица\"><Band Name=\"Правка\"/></Profile>";

class ViewUtilities : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The resource holds the ANSI bytes of the text, not the UTF-8 ones. They live in a member
        // because the resource entry points into this string, which must outlast the registration.
        m_profile1251 = kv::ToAnsi(kv::FromUtf8(kProfileUtf8));
        // Sizes are in bytes. The strings take off 2 to leave out the terminating null, which is
        // one char16_t.
        m_resources = {
            {RT_TOOLBAR, MAKEINTRESOURCEW(kToolbarId), kToolbar, sizeof kToolbar},
            {RT_STRING, MAKEINTRESOURCEW(35801), u"Вставить строку", sizeof(u"Вставить строку") - 2},
            {RT_STRING, MAKEINTRESOURCEW(35802), u"Удалить строку", sizeof(u"Удалить строку") - 2},
            {u"XMLDATA", MAKEINTRESOURCEW(kProfileId), m_profile1251.data(), DWORD(m_profile1251.size())},
        };
        KvRegisterResources(Module(), m_resources.data(), m_resources.size());
        parent = CreateWindowExW(0, u"STATIC", u"", WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(parent, nullptr);
    }
    void TearDown() override
    {
        DestroyWindow(parent);
        KvUnregisterResources(Module());
    }
    // Finds the module by the address of CreateToolbar, so the resources are registered with the
    // module that contains the function under test, wherever that is linked.
    static HINSTANCE Module() { return KvModuleInstance(reinterpret_cast<const void*>(&CreateToolbar)); }

    HWND parent = nullptr;
    std::string m_profile1251;
    std::vector<KvResource> m_resources;
};

TEST(ViewUtility, ScaleColorScalesEachPartUpTo255)
{
    struct Case {
        COLORREF color;
        int multiplier, divisor;
        COLORREF expected;
    };
    // Each part is multiplied first, then divided with the fraction dropped, then capped. 0xFF * 1
    // / 2 is 127, or 0x7F. 0xE0 * 8 / 7 is 256, capped to 0xFF. In 0x102030 the parts 16, 32 and
    // 48 become 18, 36 and 54, or 0x12, 0x24 and 0x36.
    const Case cases[] = {
        {0xFFFFFF, 1, 2, 0x7F7F7F},
        {0xE0E0E0, 8, 7, 0xFFFFFF},
        {0x102030, 8, 7, 0x122436},
        {0xFF102030, 1, 1, 0x102030},  // the top byte goes
        {0x000000, 8, 7, 0x000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScaleColor(c.color, c.multiplier, c.divisor), c.expected) << std::hex << c.color;
}

TEST(ViewUtility, CopyToCountedArrayReplacesTheOldArray)
{
    // Must start out zeroed, because the function frees the array it finds in the structure before
    // storing the new one.
    SCountedInts out{};
    ASSERT_EQ(CopyToCountedArray(&out, {3, 1, 2}), S_OK);
    ASSERT_EQ(out.count, 3);
    EXPECT_EQ(std::vector<int32_t>(out.items, out.items + 3), (std::vector<int32_t>{3, 1, 2}));
    // The old array is freed (the leak checker would see it otherwise).
    ASSERT_EQ(CopyToCountedArray(&out, {7}), S_OK);
    ASSERT_EQ(out.count, 1);
    EXPECT_EQ(out.items[0], 7);
    // An empty list frees the old array and leaves null, so the test has nothing to free at its
    // end.
    ASSERT_EQ(CopyToCountedArray(&out, {}), S_OK);
    EXPECT_EQ(out.count, 0);
    EXPECT_EQ(out.items, nullptr);
    EXPECT_EQ(CopyToCountedArray(nullptr, {1}), E_INVALIDARG);
}

TEST(ViewUtility, TahomaOfEightPoints)
{
    KvGdiInstall();
    HFONT font = nullptr;
    ASSERT_EQ(CreateTahomaFont(&font), S_OK);
    LOGFONTW lf{};
    ASSERT_NE(GetObjectW(font, sizeof lf, &lf), 0);
    // 8 * 96 / 72 is 10.67, rounded to 11. The minus sign asks for a character height instead of a
    // cell height.
    EXPECT_EQ(lf.lfHeight, -11);  // 8 points at 96 dpi
    EXPECT_EQ(std::u16string(lf.lfFaceName), u"Tahoma");
    EXPECT_EQ(lf.lfCharSet, DEFAULT_CHARSET);
    DeleteObject(font);
    EXPECT_EQ(CreateTahomaFont(nullptr), E_INVALIDARG);
}

TEST(ViewUtility, FirstSubMenuIsTheFirstPopup)
{
    HMENU menu = CreateMenu();
    HMENU popup = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 1, u"Точка");
    // The popup comes after a plain item, so the function has to skip index 0. Once appended, the
    // popup belongs to `menu`, and the DestroyMenu call for `menu` frees it as well.
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), u"Правка");
    HMENU got = nullptr;
    EXPECT_EQ(GetFirstSubMenu(menu, &got), S_OK);
    EXPECT_EQ(got, popup);
    HMENU flat = CreateMenu();
    AppendMenuW(flat, MF_STRING, 1, u"Точка");
    EXPECT_EQ(GetFirstSubMenu(flat, &got), S_FALSE);
    // `got` still held the popup of the first menu, so null here proves that it is reset when
    // nothing is found.
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(GetFirstSubMenu(menu, nullptr), E_INVALIDARG);
    DestroyMenu(flat);
    DestroyMenu(menu);
}

TEST_F(ViewUtilities, ToolbarHoldsTheListedButtonsOfTheResource)
{
    const POINT at{12, 8};
    // The list of wanted commands ends with -1.
    const int ids[] = {35801, 35802, -1};
    HWND bar = CreateToolbar(&at, parent, 77, kToolbarId, ids);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(GetDlgCtrlID(bar), 77);
    // The resource has three items, but its separator gets no button.
    ASSERT_EQ(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0), 2);
    struct Case {
        int index, image, command;
        const char16_t* tip;  // the string resource of the command
    };
    // The image index counts buttons and passes over the separator: 35802 is the third item but
    // uses image 1.
    for (const Case& c : {Case{0, 0, 35801, u"Вставить строку"}, Case{1, 1, 35802, u"Удалить строку"}}) {
        TBBUTTON b{};
        ASSERT_TRUE(SendMessageW(bar, TB_GETBUTTON, c.index, reinterpret_cast<LPARAM>(&b)));
        EXPECT_EQ(b.iBitmap, c.image);
        EXPECT_EQ(b.idCommand, c.command);
        EXPECT_EQ(b.fsState & TBSTATE_ENABLED, TBSTATE_ENABLED);
        char16_t tip[64] = {};
        // The text comes from the string resource whose ID equals the command ID.
        SendMessageW(bar, TB_GETBUTTONTEXTW, c.command, reinterpret_cast<LPARAM>(tip));
        EXPECT_EQ(std::u16string(tip), c.tip);
    }
    RECT rc{};
    GetWindowRect(bar, &rc);
    // GetWindowRect gives screen coordinates, while `at` is relative to the parent. The count of 2
    // maps both corners of the rectangle.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rc), 2);
    EXPECT_EQ(rc.left, 12);
    EXPECT_EQ(rc.top, 8);
    // A button measures its image plus 7 in each direction, so two buttons of 16 x 15 give a bar
    // of 46 x 22, with no space for the separator.
    EXPECT_EQ(rc.right - rc.left, 2 * (16 + 7));
    EXPECT_EQ(rc.bottom - rc.top, 15 + 7);
}

TEST_F(ViewUtilities, ToolbarEdgeCases)
{
    const POINT at{0, 0};
    const int none[] = {-1};
    // An empty list is not a failure: the bar is created with a width of zero.
    HWND empty = CreateToolbar(&at, parent, 78, kToolbarId, none);
    ASSERT_NE(empty, nullptr);
    RECT rc{};
    GetWindowRect(empty, &rc);
    EXPECT_EQ(rc.right - rc.left, 0);
    DestroyWindow(empty);

    // An ID the resource lacks gets no button; a missing resource no window.
    const int unknown[] = {35999, 35802, -1};
    HWND partial = CreateToolbar(&at, parent, 79, kToolbarId, unknown);
    ASSERT_NE(partial, nullptr);
    EXPECT_EQ(SendMessageW(partial, TB_BUTTONCOUNT, 0, 0), 1);
    DestroyWindow(partial);

    const int ids[] = {35801, -1};
    EXPECT_EQ(CreateToolbar(&at, parent, 80, kMissingToolbarId, ids), nullptr);
    // The two earlier bars were destroyed, so a child found here could only be a window left
    // behind by the failed call.
    EXPECT_EQ(GetWindow(parent, GW_CHILD), nullptr);
}

TEST_F(ViewUtilities, TextResourceIsReadFromWindows1251)
{
    TextKeepList keep;
    HRSRC found = FindResourceW(Module(), MAKEINTRESOURCEW(kProfileId), u"XMLDATA");
    ASSERT_NE(found, nullptr);
    const char16_t* text = LoadTextResource(found, Module(), keep);
    ASSERT_NE(text, nullptr);
    // The stored bytes are ANSI, so matching the text decoded from UTF-8 shows that they were
    // converted, Cyrillic letters included.
    EXPECT_EQ(std::u16string(text), kv::FromUtf8(kProfileUtf8));
    EXPECT_EQ(keep.size(), 1u);
    // No resource has the ID 999, so the handle passed in is null. The result is null too, and the
    // list of kept texts does not grow.
    EXPECT_EQ(LoadTextResource(FindResourceW(Module(), MAKEINTRESOURCEW(999), u"XMLDATA"), Module(), keep), nullptr);
    EXPECT_EQ(keep.size(), 1u);
}

}  // namespace
}  // namespace tavrin::test
