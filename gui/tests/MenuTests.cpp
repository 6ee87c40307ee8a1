// The menu bar and its drop-downs: texts and mnemonics, drop-down geometry
// and placement, menu mode between titles, keyboard selection.
#include "menus/MenuModel.h"
#include "support/MenuFixture.h"

#include <kvwin/user.h>
#include <kvwin/windows.h>

namespace gui::test {
namespace {

using dwnd::CMainMenuItem;

TEST(MenuModel, TextsAndMnemonics)
{
    // The value is what a parameter holds, the text is what the menu keeps: an underscore becomes
    // &. The mnemonic is the lower-case letter after the first mark, so "a_b_c" gives "a&b&c" and
    // b. A mark at the very end has no letter after it and gives 0.
    struct Case {
        std::u16string value, text;
        char16_t mnemonic;
    } cases[] = {
        {u"&Экспорт", u"&Экспорт", u'э'}, {u"_Экспорт", u"&Экспорт", u'э'}, {u"Файл", u"Файл", 0},
        {u"в &MSProject...", u"в &MSProject...", u'm'}, {u"Конец&", u"Конец&", 0}, {u"a_b_c", u"a&b&c", u'b'},
    };
    // MnemonicOf gets the expected text and not the result of MenuTextOf, so a mistake in one does
    // not hide or cause a failure in the other.
    for (const Case& c : cases) {
        EXPECT_EQ(dwnd::MenuTextOf(c.value), c.text);
        EXPECT_EQ(dwnd::MnemonicOf(c.text), c.mnemonic);
    }
    // Each & is dropped, doubled ones too: "&&" is not an escape that leaves one & behind.
    EXPECT_EQ(dwnd::WithoutMarks(u"&&a&b"), u"ab");
}

TEST(MenuModel, SelectionStepsPastSeparators)
{
    // Entries 0 and 2 are separators, 1 and 3 can be chosen. Going up from 0 leaves the list at
    // the top and comes back at 3; going up from 2 finds 1.
    const std::vector<bool> firstIsSeparator{false, true, false, true};
    // The start is first clamped into the list, so -4 becomes 0 and 9 becomes 1 with two entries;
    // then the search steps in the given direction. A list without a selectable entry, or with
    // none at all, must end with -1 and not loop for ever.
    struct Case {
        const char* what;
        std::vector<bool> selectable;
        int from;
        bool down;
        int chosen;
    } cases[] = {
        {"down from a separator", firstIsSeparator, 0, true, 1},
        {"up from a separator wraps to the last", firstIsSeparator, 0, false, 3},
        {"up past a separator", firstIsSeparator, 2, false, 1},
        {"clamped below", {true, true}, -4, true, 0},
        {"clamped above", {true, true}, 9, false, 1},
        {"separators only", {false, false, false}, 1, true, -1},
        {"nothing", {}, 0, true, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dwnd::SelectMenuEntry(c.from, c.down, c.selectable), c.chosen) << c.what;
}

TEST(MenuModel, DropDownGeometryAndPlacement)
{
    // Three entries, the last with height 0 like a recent file that is gone. The width is the
    // widest entry, 80, plus 68; the height is 20 + 6 + 0 plus 7.
    dwnd::DropDownGeometry g = dwnd::LayOutDropDown({{50, 20}, {80, 6}, {30, 0}});
    EXPECT_EQ(g.size.cx, 80 + 68);
    EXPECT_EQ(g.size.cy, 26 + 7);
    ASSERT_EQ(g.rects.size(), 3u);
    // Entries start 4 from the left and 3 from the top, so the second begins at 3 + 20 = 23. The
    // third adds no height and ends at 3 + 26 = 29, which leaves 4 pixels below it.
    EXPECT_EQ(g.rects[1].left, 4);
    EXPECT_EQ(g.rects[1].top, 23);
    EXPECT_EQ(g.rects[1].right, 80 + 64);
    EXPECT_EQ(g.rects[2].bottom, 29);

    // With a work area of 400 by 300 and a drop-down of 100 by 80, the cases sit on the limit and
    // one pixel past it.
    const RECT work{0, 0, 400, 300};
    const SIZE size{100, 80};
    // Below a title, 300 + 100 = 400 still fits, while 301 + 100 does not, and the drop-down ends
    // at the title's right edge: 340 - 100 = 240. Likewise 220 + 80 = 300 fits, while 221 + 80
    // does not, and it goes above: 201 - 80 = 121. Docked left past the bottom, it ends level with
    // the title: 270 - 80 = 190. Docked right, 50 - 100 would be negative, so it goes to the
    // title's right edge, 80.
    struct Case {
        const char* what;
        RECT title;
        int side;
        POINT origin;
    } cases[] = {
        {"below the title", {10, 0, 50, 20}, GDS_TOP, {10, 20}},
        {"ending exactly on the right edge stays", {300, 0, 340, 20}, GDS_FLOATING, {300, 20}},
        {"past the right edge: right-aligned", {301, 0, 340, 20}, GDS_TOP, {240, 20}},
        {"ending exactly on the bottom stays", {10, 200, 50, 220}, GDS_BOTTOM, {10, 220}},
        {"past the bottom: upwards", {10, 201, 50, 221}, GDS_BOTTOM, {10, 121}},
        {"docked left: beside", {0, 10, 30, 30}, GDS_LEFT, {30, 10}},
        {"docked left past the bottom", {0, 250, 30, 270}, GDS_LEFT, {30, 190}},
        {"docked right: to the left", {350, 10, 380, 30}, GDS_RIGHT, {250, 10}},
        {"docked right past the left edge", {50, 10, 80, 30}, GDS_RIGHT, {80, 10}},
    };
    for (const Case& c : cases) {
        POINT at = dwnd::TitleDropDownOrigin(c.title, size, c.side, work);
        EXPECT_EQ(at.x, c.origin.x) << c.what;
        EXPECT_EQ(at.y, c.origin.y) << c.what;
    }
    // The first rectangle is the parent drop-down on the screen, the second the entry inside it.
    // So x is 200 - 3 = 197, overlapping the parent by 3, and y is 50 + 30 = 80.
    POINT beside = dwnd::SubMenuDropDownOrigin({100, 50, 200, 150}, {4, 30, 96, 50}, size, work);
    EXPECT_EQ(beside.x, 197);
    EXPECT_EQ(beside.y, 80);
    // Neither direction fits here: 347 + 100 passes 400 and 230 + 80 passes 300. The submenu goes
    // to the left, still overlapping by 3, and ends level with the bottom of its entry, 200 + 50 =
    // 250.
    POINT flipped = dwnd::SubMenuDropDownOrigin({250, 200, 350, 300}, {4, 30, 96, 50}, size, work);
    EXPECT_EQ(flipped.x, 253 - 100);
    EXPECT_EQ(flipped.y, 250 - 80);
}

class Menus : public MenuFixture {};

TEST_F(Menus, TitlesOpenAndSlideInMenuMode)
{
    auto file = AddTitle(u"Файл");
    auto edit = AddTitle(u"_Правка");
    auto empty = AddTitle(u"Вид");
    AddPoint(file, Parameter(u"Name", u"Открыть"), NewCommand());
    AddPoint(edit, Parameter(u"Name", u"Копировать"), NewCommand());
    // Without a mark there is no mnemonic; the first letter is not taken instead.
    EXPECT_EQ(file->Mnemonic(), 0);
    EXPECT_EQ(edit->Mnemonic(), u'п');

    // F10 opens the first title; moving onto the next one slides over without a click.
    EXPECT_EQ(Send(Band(), WM_SYSKEYDOWN, VK_F10), 0);
    EXPECT_EQ(file->State(), CMainMenuItem::kOpen);
    EXPECT_TRUE(file->DropDown().IsOpen());
    // In menu mode the titles that are not open are armed, which is why moving the mouse is enough
    // to open them.
    EXPECT_EQ(edit->State(), CMainMenuItem::kArmed);
    Send(Band(), WM_MOUSEMOVE, 0, Middle(edit));
    EXPECT_EQ(file->State(), CMainMenuItem::kArmed);
    EXPECT_FALSE(file->DropDown().IsOpen());
    EXPECT_EQ(edit->State(), CMainMenuItem::kOpen);
    EXPECT_TRUE(edit->DropDown().IsOpen());
    // The drop-down opens below its title, widest item + 68 by the heights + 7.
    RECT title{}, drop{};
    // The position is in client coordinates of the band and the window rectangle in screen
    // coordinates. Both corners are converted, each by treating its two neighbouring fields as a
    // POINT.
    edit->GetWndPos(&title);
    ClientToScreen(Band(), reinterpret_cast<POINT*>(&title.left));
    ClientToScreen(Band(), reinterpret_cast<POINT*>(&title.right));
    GetWindowRect(edit->DropDown().Window(), &drop);
    EXPECT_EQ(drop.left, title.left);
    EXPECT_EQ(drop.top, title.bottom);
    // With a single entry, the widest item and the sum of the heights are both its own size.
    SIZE item{};
    edit->DropDown().Entries()[0].item->CalcSize(0, &item);
    EXPECT_EQ(drop.right - drop.left, item.cx + 68);
    EXPECT_EQ(drop.bottom - drop.top, item.cy + 7);

    // Esc in the drop-down closes everything.
    Send(edit->DropDown().Window(), WM_KEYDOWN, VK_ESCAPE);
    // Leaving menu mode resets all titles to normal, not just the one that was open.
    for (auto* t : {file.Get(), edit.Get(), empty.Get()})
        EXPECT_EQ(t->State(), CMainMenuItem::kNormal);
    EXPECT_FALSE(edit->DropDown().IsOpen());

    // Alt with the mnemonic; "Файл" has none.
    Send(Band(), WM_SYSCHAR, u'П');
    EXPECT_EQ(edit->State(), CMainMenuItem::kOpen);
    // Back to a closed menu, so that the next letter is judged on its own and not by what the last
    // one opened.
    Send(Band(), GM_CLOSEMENUS);
    Send(Band(), WM_SYSCHAR, u'ф');
    EXPECT_EQ(file->State(), CMainMenuItem::kNormal);

    // A title without items never opens: a click only toggles highlight and menu mode.
    Send(Band(), WM_MOUSEMOVE, 0, Middle(empty));
    Send(Band(), WM_LBUTTONDOWN, 0, Middle(empty));
    // The state says open although no window shows: for an empty title it stands for menu mode
    // alone. The second click leaves menu mode, and the title stays hot because the mouse is still
    // over it.
    EXPECT_EQ(empty->State(), CMainMenuItem::kOpen);
    EXPECT_FALSE(IsWindowVisible(empty->DropDown().Window()));
    Send(Band(), WM_LBUTTONDOWN, 0, Middle(empty));
    EXPECT_EQ(empty->State(), CMainMenuItem::kHot);
    EXPECT_EQ(file->State(), CMainMenuItem::kNormal);
}

TEST_F(Menus, KeyboardSelectionInADropDown)
{
    auto file = AddTitle(u"Файл");
    // The entries are separator 0, open 1, off 2 and separator 3; the numbers checked below are
    // these indices.
    AddSeparator(file);
    auto open = AddPoint(file, Parameter(u"Name", u"Открыть"), NewCommand());
    auto off = AddPoint(file, Parameter(u"Name", u"Закрыть") + Parameter(u"Enabled", u"No"), NewCommand());
    AddSeparator(file);
    auto separators = AddTitle(u"Пусто");
    AddSeparator(separators);
    AddSeparator(separators);
    HWND drop = file->DropDown().Window();

    Send(Band(), WM_SYSKEYDOWN, VK_F10);
    // Down with nothing highlighted starts at the first entry but steps upwards past separators.
    Send(drop, WM_KEYDOWN, VK_DOWN);
    // From entry 0 the search goes up, wraps to 3, which is a separator too, and stops at 2.
    EXPECT_EQ(file->DropDown().highlighted, 2);
    EXPECT_TRUE(off->Highlighted());  // a point switched off still takes the keyboard highlight
    // Now Down really goes down: 3 and, after the wrap, 0 are separators, so entry 1 is next.
    Send(drop, WM_KEYDOWN, VK_DOWN);
    EXPECT_EQ(file->DropDown().highlighted, 1);
    EXPECT_TRUE(open->Highlighted());
    EXPECT_FALSE(off->Highlighted());
    // End starts at 3 and steps back to 2, Home starts at 0 and steps on to 1. Up from 1 passes 0
    // and 3 and lands on 2.
    Send(drop, WM_KEYDOWN, VK_END);
    EXPECT_EQ(file->DropDown().highlighted, 2);
    Send(drop, WM_KEYDOWN, VK_HOME);
    EXPECT_EQ(file->DropDown().highlighted, 1);
    Send(drop, WM_KEYDOWN, VK_UP);
    EXPECT_EQ(file->DropDown().highlighted, 2);

    // Right from a highlighted point moves to the next title; a drop-down of
    // separators only highlights nothing and does not hang.
    Send(drop, WM_KEYDOWN, VK_RIGHT);
    EXPECT_EQ(separators->State(), CMainMenuItem::kOpen);
    EXPECT_EQ(file->State(), CMainMenuItem::kArmed);
    HWND empty = separators->DropDown().Window();
    for (WPARAM key : {VK_UP, VK_DOWN, VK_HOME, VK_END})
        Send(empty, WM_KEYDOWN, key);
    EXPECT_EQ(separators->DropDown().highlighted, -1);
    // Left with nothing highlighted goes back to the previous title.
    Send(empty, WM_KEYDOWN, VK_LEFT);
    EXPECT_EQ(file->State(), CMainMenuItem::kOpen);
    EXPECT_EQ(separators->State(), CMainMenuItem::kArmed);
    // From a highlighted point Left moves too (the point passes it on), wrapping to the last title.
    Send(drop, WM_KEYDOWN, VK_HOME);
    Send(drop, WM_KEYDOWN, VK_LEFT);
    EXPECT_EQ(separators->State(), CMainMenuItem::kOpen);
}

TEST_F(Menus, OneTitleStaysOnLeftAndRight)
{
    auto file = AddTitle(u"Файл");
    AddPoint(file, Parameter(u"Name", u"Открыть"), NewCommand());
    Send(Band(), WM_SYSKEYDOWN, VK_F10);
    HWND drop = file->DropDown().Window();
    // With one title, the neighbour on either side is the title itself. Moving there must not
    // close its drop-down.
    Send(drop, WM_KEYDOWN, VK_LEFT);
    EXPECT_EQ(file->State(), CMainMenuItem::kOpen);
    Send(drop, WM_KEYDOWN, VK_RIGHT);
    EXPECT_EQ(file->State(), CMainMenuItem::kOpen);
    EXPECT_TRUE(file->DropDown().IsOpen());
}

TEST_F(Menus, SubMenusMeasureWithoutTheMarkAndOpenByMnemonic)
{
    auto file = AddTitle(u"Файл");
    AddPoint(file, Parameter(u"Name", u"Импорт"), NewCommand());
    auto exportMenu = AddSubMenu(file, u"&amp;Экспорт");
    auto underscored = AddSubMenu(file, u"_Наряды");
    auto deep = NewCommand();
    auto inner = AddPoint(exportMenu, Parameter(u"Name", u"в &amp;MSProject...") + Parameter(u"Accelerator", u"Ctrl+E"),
                          deep);
    AddPoint(underscored, Parameter(u"Name", u"Создание"), NewCommand());
    // A recent file that is gone: left out of a submenu.
    AddPoint(exportMenu, Parameter(u"Name", u""), NewCommand());
    // Two points were added but the nameless one is not listed, so the inner point is the first
    // entry.
    EXPECT_EQ(exportMenu->DropDown().Entries().size(), 1u);

    // Measured from the bare word, so the & in the title must not add to the width. An entry is 4
    // wider and 6 higher than its text.
    SIZE size{}, text = dwnd::MeasureMenuText(u"Экспорт");
    exportMenu->CalcSize(0, &size);
    EXPECT_EQ(size.cx, text.cx + 4);
    EXPECT_EQ(size.cy, text.cy + 6);
    EXPECT_EQ(exportMenu->Mnemonic(), u'э');
    EXPECT_EQ(underscored->Mnemonic(), u'н');
    // A submenu has no command of its own and so reports disabled, yet it can be highlighted and
    // opened, as the steps below show.
    EXPECT_EQ(exportMenu->IsEnabled(), S_FALSE);

    Send(Band(), WM_SYSKEYDOWN, VK_F10);
    HWND drop = file->DropDown().Window();
    Send(drop, WM_SYSCHAR, u'Э');
    EXPECT_TRUE(exportMenu->Highlighted());
    EXPECT_TRUE(exportMenu->DropDown().IsOpen());
    // Opening by mnemonic also highlights the first entry inside, so that the keyboard can go on
    // from there.
    EXPECT_TRUE(inner->Highlighted());
    // The submenu's drop-down opens beside the title's, 3 pixels over its edge.
    RECT parent{}, nested{}, item{};
    GetWindowRect(drop, &parent);
    GetWindowRect(exportMenu->DropDown().Window(), &nested);
    // Relative to the parent drop-down's window, hence the sum with parent.top below.
    exportMenu->GetWndPos(&item);
    EXPECT_EQ(nested.left, parent.right - 3);
    EXPECT_EQ(nested.top, parent.top + item.top);
    // Left closes it; moving onto the other submenu opens that one.
    Send(exportMenu->DropDown().Window(), WM_KEYDOWN, VK_LEFT);
    EXPECT_FALSE(exportMenu->DropDown().IsOpen());
    Send(drop, WM_MOUSEMOVE, 0, Middle(underscored));
    EXPECT_TRUE(underscored->DropDown().IsOpen());
    EXPECT_FALSE(exportMenu->Highlighted());

    // Accelerators inside a nested submenu never fire, open or closed.
    Send(Band(), GM_CLOSEMENUS);
    kv::win::KeyDown(VK_CONTROL);
    RunLoop();
    EXPECT_EQ(Send(Band(), GM_KEYDOWN, 'E'), 1);
    EXPECT_EQ(deep->executed, 0);
    kv::win::KeyUp(VK_CONTROL);
    RunLoop();
}

}  // namespace
}  // namespace gui::test
