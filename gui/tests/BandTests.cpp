// Bands and tool-bar buttons: parameters, candidate layouts and the sizes a
// band answers, docking, button input and tooltips, and how they look.
#include "bands/Band.h"
#include "bands/BandSeparator.h"
#include "bands/StandardButton.h"
#include "support/ElementXml.h"
#include "support/GuiFakes.h"
#include "support/GuiTestHost.h"
#include "support/PngCompare.h"

#include <kvgdi/gdi.h>
#include <kvwin/commctrl.h>
#include <kvwin/windows.h>

namespace gui::test {
namespace {

using dwnd::CBand;
using dwnd::CStandardButton;

// A windowless item of a fixed size that counts how often it is placed.
class CCountingItem : public dwnd::CWindowlessElement<CCountingItem, IGUIElement> {
public:
    // Counts every call, also one with an unchanged rectangle, so a test can tell whether the band
    // ran its layout at all and not just whether the position differs.
    HRESULT MoveWnd(RECT position) noexcept override
    {
        ++moves;
        m_rect = position;
        return S_OK;
    }
    // Ignores the mode: the item is 24 x 24 on every side and when floating, so what the band adds
    // around it can be read from its position.
    HRESULT CalcSize(int, SIZE* size) noexcept override
    {
        *size = SIZE{24, 24};
        return S_OK;
    }
    HRESULT IsEnabled() noexcept override { return S_OK; }
    HRESULT Draw(HDC) noexcept override { return S_OK; }
    int moves = 0;

protected:
    // Protected, so the item cannot be put on the stack or deleted directly; the tests hold it
    // through a ComPtr, which gives up its reference instead.
    ~CCountingItem() override = default;
};

// Shared helpers for the tests below. Elements are built from parameter markup, and a band also
// gets a real window, so window styles, parents and rectangles can be checked.
class Bands : public GuiTestHost {
protected:
    // Loads the parameters before creating the window, because some of them decide its style:
    // HideCloseButton takes WS_SYSMENU away. The checks are not fatal, so the band is returned
    // even when a step fails.
    kv::ComPtr<CBand> NewBand(std::u16string_view parameters)
    {
        auto band = MakeElement<CBand>();
        EXPECT_EQ(band->LoadParameters(ParametersOf(u"<Parameters>" + std::u16string(parameters) + u"</Parameters>")), S_OK);
        EXPECT_EQ(band->CreateWnd(main), S_OK);
        return band;
    }
    // A button gets no window of its own here; it is placed once a band takes it in. SetCommand is
    // called only for a real command, since it answers E_POINTER to null and the helper would
    // report a failure for each button that is meant to have none.
    kv::ComPtr<CStandardButton> NewButton(std::u16string_view parameters, ICommand* command = nullptr)
    {
        auto button = MakeElement<CStandardButton>();
        EXPECT_EQ(button->LoadParameters(ParametersOf(u"<Parameters>" + std::u16string(parameters) + u"</Parameters>")),
                  S_OK);
        if (command)
            EXPECT_EQ(button->SetCommand(command), S_OK);
        return button;
    }
    // Each call makes a separate command, so run counts and the enabled and checked states of two
    // commands never mix.
    kv::ComPtr<CTestCommand> NewCommand() { return kv::ComPtr<CTestCommand>(new CTestCommand("Test")); }
    // Answers null when the element hands out no handle, because the variable is set before the
    // call and the result of GetWndHandle is not looked at.
    static HWND WindowOf(IGUIElement* element)
    {
        HWND window = nullptr;
        element->GetWndHandle(&window);
        return window;
    }
};

// Each case builds a band of its own, so no parameter carries over to the next. The flags count by
// being present, whatever their value: HideCloseButton with the value No still removes the close
// box.
TEST_F(Bands, ParametersDecideDockingSizingAndTheCloseBox)
{
    struct Case {
        const char* what;
        std::u16string parameters;
        // An empty list in a case means false for all six sides. A repeated Dock replaces the
        // earlier one instead of adding to it: L followed by D leaves only side 4.
        bool sides[6];  // CanDock for sides 0 to 5
        bool resizeable, single, closeBox;
    } cases[] = {
        {"LRUD", Parameter(u"Dock", u"LRUD"), {false, true, true, true, true, false}, true, false, true},
        {"lower case", Parameter(u"Dock", u"lrud"), {false, false, false, false, false, false}, true, false, true},
        {"U among others", Parameter(u"Dock", u"UXZ"), {false, false, false, true, false, false}, true, false, true},
        {"no Dock", u"", {false, false, false, false, false, false}, true, false, true},
        {"the last Dock", Parameter(u"Dock", u"L") + Parameter(u"Dock", u"D"), {false, false, false, false, true, false},
         true, false, true},
        {"HideCloseButton No still hides", Parameter(u"HideCloseButton", u"No"), {}, true, false, false},
        {"NotResizeable No", Parameter(u"NotResizeable", u"No"), {}, false, false, true},
        {"Single without a value", u"<Parameter Name='Single'/>", {}, true, true, true},
        {"names are case-sensitive", Parameter(u"single", u"") + Parameter(u"dock", u"LRUD"), {}, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto band = NewBand(c.parameters);
        // Sides 0 and 5 lie just outside the four that the letters can allow, and every case
        // expects S_FALSE for them, even LRUD.
        for (int side = 0; side <= 5; ++side)
            EXPECT_EQ(band->CanDock(side), c.sides[side] ? S_OK : S_FALSE) << side;
        EXPECT_EQ(band->IsResizeable(), c.resizeable ? S_OK : S_FALSE);
        EXPECT_EQ(band->IsSingle(), c.single ? S_OK : S_FALSE);
        // The masked style is a bit value and not 0 or 1, so it is turned into a bool before it is
        // compared with closeBox.
        EXPECT_EQ((GetWindowLongPtrW(WindowOf(band), GWL_STYLE) & WS_SYSMENU) != 0, c.closeBox);
    }
}

// Three buttons of 24 x 24 give one layout for each number of rows. Each button in a row adds 26
// pixels and 2 remain: 3 * 26 + 2 = 80 wide and 26 + 2 = 28 high for one row, 2 * 26 + 2 = 54 both
// ways for two rows.
TEST_F(Bands, ThreeButtonsGiveThreeLayoutsAndTheSizesFollowTheSide)
{
    // The two bands differ only in NotResizeable, so any difference in their answers below comes
    // from that parameter.
    auto resizeable = NewBand(Parameter(u"Dock", u"LRUD"));
    auto fixed = NewBand(Parameter(u"Dock", u"LRUD") + Parameter(u"NotResizeable", u""));
    SIZE none{};
    // Has to run before the buttons are added: the failure belongs to a band that has no layout to
    // choose from.
    EXPECT_EQ(resizeable->CalcSize(0, &none), E_FAIL);  // no children, no layouts
    for (auto* band : {resizeable.Get(), fixed.Get()})
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(band->AddElement(NewButton(u"")), S_OK);
    ASSERT_EQ(resizeable->Layouts().size(), 3u);
    const SIZE layouts[] = {{80, 28}, {54, 54}, {28, 80}};
    // Layouts are ordered from the fewest rows to the most, so index 0 is the single row and index
    // 2 the single column.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(resizeable->Layouts()[i].width, layouts[i].cx) << i;
        EXPECT_EQ(resizeable->Layouts()[i].height, layouts[i].cy) << i;
    }
    RECT window{}, client{};
    GetWindowRect(WindowOf(resizeable), &window);
    GetClientRect(WindowOf(resizeable), &client);
    // A client rectangle starts at 0,0, so its right and bottom are its size. What the window has
    // beyond that is the frame, measured here because it depends on the system's metrics.
    SIZE frame{(window.right - window.left) - client.right, (window.bottom - window.top) - client.bottom};
    EXPECT_EQ(client.right, 80);  // a floating band is sized to its current layout
    EXPECT_EQ(client.bottom, 28);

    // Docked modes answer the bare layout size, floating ones add the frame. When docked, a
    // resizeable band keeps the length asked for if it exceeds the layout's, so 500 stays 500,
    // while a fixed one falls back to 80. Floating, 67 x 41 lies 13 pixels from both 80 x 28 and
    // 54 x 54 in each direction, and the layout with fewer rows wins. A negative width is refused,
    // yet a negative height at the right is just too short and gives 80.
    struct Case {
        const char* what;
        CBand* band;
        int mode;
        SIZE asked;
        HRESULT result;
        SIZE got;
    } cases[] = {
        {"top, resizeable", resizeable, GDS_TOP, {500, 0}, S_OK, {500, 28}},
        {"top, not resizeable", fixed, GDS_TOP, {500, 0}, S_OK, {80, 28}},
        {"bottom, narrower than the row", resizeable, GDS_BOTTOM, {10, 0}, S_OK, {80, 28}},
        {"left, resizeable", resizeable, GDS_LEFT, {0, 300}, S_OK, {28, 300}},
        {"left, not resizeable", fixed, GDS_LEFT, {0, 300}, S_OK, {28, 80}},
        {"right, a negative height", resizeable, GDS_RIGHT, {0, -5}, S_OK, {28, 80}},
        {"floating near two rows", resizeable, 0, {50, 50}, S_OK, {54 + frame.cx, 54 + frame.cy}},
        {"floating halfway: fewer rows", resizeable, 0, {67, 41}, S_OK, {80 + frame.cx, 28 + frame.cy}},
        {"a negative width", resizeable, GDS_TOP, {-1, 0}, E_INVALIDARG, {-1, 0}},
        {"another mode", resizeable, 7, {3, 4}, S_OK, {3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // CalcSize reads and writes the same SIZE, so it gets a copy. For the refused width and
        // the unknown mode the result must equal what was asked, which shows that nothing was
        // written.
        SIZE size = c.asked;
        EXPECT_EQ(c.band->CalcSize(c.mode, &size), c.result);
        EXPECT_EQ(size.cx, c.got.cx);
        EXPECT_EQ(size.cy, c.got.cy);
    }
    EXPECT_EQ(resizeable->CalcSize(0, nullptr), E_POINTER);
}

// Takes one band through a refused side, an allowed side, the same side again and back to
// floating, and follows the window's parent and styles at each step.
TEST_F(Bands, DockingOnlyWhereAllowedAndOnlyOnChange)
{
    auto band = NewBand(Parameter(u"Dock", u"U"));
    kv::ComPtr<CCountingItem> item = MakeElement<CCountingItem>();
    ASSERT_EQ(band->AddElement(item), S_OK);
    HWND window = WindowOf(band);

    // A refused side still answers S_OK, so the return value says nothing about success;
    // DockedSide has to be read to learn where the band is.
    EXPECT_EQ(band->SetDocked(GDS_LEFT), S_OK);  // not allowed: stays floating
    EXPECT_EQ(band->DockedSide(), GDS_FLOATING);
    EXPECT_EQ(GetParent(window), nullptr);

    EXPECT_EQ(band->SetDocked(GDS_TOP), S_OK);
    EXPECT_EQ(band->DockedSide(), GDS_TOP);
    // Docking turns the top-level tool window into a child of the main window. Parent, WS_CHILD
    // and WS_EX_TOOLWINDOW must change together, and the steps after line-up at GDS_FLOATING check
    // that all three go back.
    EXPECT_EQ(GetParent(window), main);
    EXPECT_TRUE(GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD);
    EXPECT_FALSE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    RECT rc{};
    item->GetWndPos(&rc);
    // 2 pixels of margin and 9 for the gripper put the item at 11.
    EXPECT_EQ(rc.left, 2 + 9);  // after the gripper on the left
    // Taken after the first docking, which has already placed the item, so only calls made by the
    // second SetDocked would raise the count.
    int moves = item->moves;
    EXPECT_EQ(band->SetDocked(GDS_TOP), S_OK);
    EXPECT_EQ(item->moves, moves);  // the same side lays nothing out again

    EXPECT_EQ(band->SetDocked(GDS_FLOATING), S_OK);
    EXPECT_EQ(GetParent(window), nullptr);
    EXPECT_TRUE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    EXPECT_FALSE(GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD);
    // The rectangle still holds the docked position. Floating, the band has no gripper and the
    // item starts 9 pixels further left, so x = 11 - 9 + 3 = 5 falls inside it, while 0,0 is in
    // the margin.
    EXPECT_EQ(band->HitTest(rc.left - 9 + 3, rc.top + 3), S_OK);
    EXPECT_EQ(band->HitTest(0, 0), S_FALSE);
}

// A command runs only when press and release both fall on the button. Messages go straight to the
// button first, to see its answers, and then through the band's window, to see the routing.
TEST_F(Bands, ButtonClicksRunTheCommandOnceWhenReleasedInside)
{
    auto band = NewBand(u"");
    auto command = NewCommand();
    auto button = NewButton(u"", command);
    auto idle = NewButton(u"");
    ASSERT_EQ(band->AddElement(button), S_OK);
    ASSERT_EQ(band->AddElement(idle), S_OK);
    band->ShowWnd(1);
    // The position is read after the band has been shown and holds both buttons, so the points
    // below match the final layout.
    RECT rc{};
    button->GetWndPos(&rc);
    LPARAM inside = MAKELPARAM(rc.left + 5, rc.top + 5), outside = MAKELPARAM(rc.right + 40, rc.top + 5);
    // Calls ProcessMessage with a message built by hand, bypassing the window procedure, which
    // makes the element's own answer visible: 1 when it used the message up, 0 when routing may go
    // on.
    auto send = [&](IGUIElement* element, UINT message, LPARAM point) {
        MSG msg{WindowOf(band), message, 0, point, 0, {0, 0}};
        return element->ProcessMessage(&msg);
    };
    EXPECT_EQ(button->IsEnabled(), S_OK);
    EXPECT_EQ(send(button, WM_LBUTTONDOWN, inside), 0);
    // Releasing outside answers 0 and also ends the press; a new press is needed before a release
    // inside can run the command.
    EXPECT_EQ(send(button, WM_LBUTTONUP, outside), 0);
    EXPECT_EQ(command->executed, 0);
    EXPECT_EQ(send(button, WM_LBUTTONDOWN, inside), 0);
    EXPECT_EQ(send(button, WM_LBUTTONUP, inside), 1);
    EXPECT_EQ(command->executed, 1);
    EXPECT_EQ(send(button, WM_LBUTTONUP, inside), 0);  // no press, no run
    // Through the band window: the button answers 1 and routing stops there.
    SendMessageW(WindowOf(band), WM_LBUTTONDOWN, 0, inside);
    SendMessageW(WindowOf(band), WM_LBUTTONUP, 0, inside);
    // The count rises from 1 to 2 and not further, so one click through the window reaches the
    // button exactly once.
    EXPECT_EQ(command->executed, 2);
    // A disabled command and a button without one: nothing runs.
    command->enabled = false;
    // The enabled state is asked of the command at this moment, not remembered from SetCommand, so
    // changing the flag is enough.
    EXPECT_EQ(button->IsEnabled(), S_FALSE);
    EXPECT_EQ(send(button, WM_LBUTTONDOWN, inside), 0);
    EXPECT_EQ(send(button, WM_LBUTTONUP, inside), 0);
    EXPECT_EQ(command->executed, 2);
    EXPECT_EQ(idle->IsEnabled(), S_FALSE);
    RECT idleRect{};
    idle->GetWndPos(&idleRect);
    EXPECT_EQ(send(idle, WM_LBUTTONDOWN, MAKELPARAM(idleRect.left + 3, idleRect.top + 3)), 0);
    EXPECT_EQ(send(idle, WM_LBUTTONUP, MAKELPARAM(idleRect.left + 3, idleRect.top + 3)), 0);
    // Hovering: an enabled button gets a raised frame, one without a command none.
    command->enabled = true;
    // Hovers over the button, draws it into a bitmap filled with the face colour and returns the
    // pixel at its top left corner. A raised frame shows there as the highlight colour; without a
    // frame the fill remains.
    auto frameAfterHover = [&](CStandardButton* b) {
        RECT rc{};
        b->GetWndPos(&rc);
        send(b, WM_MOUSEMOVE, MAKELPARAM(rc.left + 3, rc.top + 3));
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        // Made from the screen's DC, because a new memory DC holds a monochrome bitmap and a
        // bitmap compatible with that would lose the colours to be compared.
        HBITMAP target = CreateCompatibleBitmap(screen, rc.right + 2, rc.bottom + 2);
        HGDIOBJ old = SelectObject(dc, target);
        RECT all{0, 0, rc.right + 2, rc.bottom + 2};
        FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
        b->Draw(dc);
        COLORREF corner = GetPixel(dc, rc.left, rc.top);
        // The bitmap has to leave the DC before it is deleted, as GDI does not delete a bitmap
        // that is still selected.
        SelectObject(dc, old);
        DeleteObject(target);
        DeleteDC(dc);
        ReleaseDC(nullptr, screen);
        // Ends the hover, so a later call starts from a button without a frame.
        send(b, WM_MOUSELEAVE, 0);
        return corner;
    };
    EXPECT_EQ(frameAfterHover(button), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(frameAfterHover(idle), GetSysColor(COLOR_BTNFACE));
    // A second command is refused.
    EXPECT_EQ(button->SetCommand(NewCommand()), E_NOTIMPL);
    // Null is reported as E_POINTER even though a command is already set, so this check comes
    // before the refusal of a second one.
    EXPECT_EQ(button->SetCommand(nullptr), E_POINTER);
}

// Sizes are asked before the button joins a band, so they depend on its parameters alone. A
// picture that cannot be loaded leaves the size at 24 x 24, and Height 8 lowers the height to 16.
TEST_F(Bands, ButtonSizesAndTooltips)
{
    struct Case {
        const char* what;
        std::u16string parameters;
        SIZE size;
        // An empty Tooltip counts as none. Of several, the first is kept, the opposite of Dock,
        // where the last one wins.
        const char16_t* tooltip;  // null: no tooltip control
    } cases[] = {
        {"picture", StdPicture(9) + Parameter(u"Tooltip", u"Печать"), {24, 24}, u"Печать"},
        {"picture that failed", Parameter(u"Location", u"RES") + Parameter(u"FileName", u"/nowhere.dll") +
                                    Parameter(u"ResName", u"StdBtn"),
         {24, 24}, nullptr},
        {"a taller tile", StdPicture(9) + Parameter(u"Height", u"8"), {24, 16}, nullptr},
        {"empty tooltip", Parameter(u"Tooltip", u""), {24, 24}, nullptr},
        {"only the first tooltip", Parameter(u"Tooltip", u"Первый") + Parameter(u"Tooltip", u"Второй"), {24, 24},
         u"Первый"},
        {"tooltip is case-sensitive", Parameter(u"tooltip", u"Нет"), {24, 24}, nullptr},
    };
    auto band = NewBand(u"");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto button = NewButton(c.parameters);
        SIZE size{};
        EXPECT_EQ(button->CalcSize(3, &size), S_OK);
        EXPECT_EQ(size.cx, c.size.cx);
        EXPECT_EQ(size.cy, c.size.cy);
        ASSERT_EQ(band->AddElement(button), S_OK);
        button->MoveWnd(RECT{0, 0, 24, 24});
        EXPECT_EQ(button->TooltipWindow() != nullptr, c.tooltip != nullptr);
        // The second test keeps the message below from going to a null window when the check above
        // has already failed.
        if (!c.tooltip || !button->TooltipWindow())
            continue;
        char16_t text[80] = {};
        TOOLINFOW tool{sizeof tool};
        // The tooltip control finds a tool by its window together with its id, so both must match
        // what the button registered: the band's window and the id 1.
        tool.hwnd = WindowOf(band);
        tool.uId = 1;
        tool.lpszText = text;
        // The 80 is the capacity of the text buffer in characters and must follow the array if its
        // size changes.
        SendMessageW(button->TooltipWindow(), TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&tool));
        EXPECT_EQ(std::u16string(text), c.tooltip);
    }
}

// The tool band of the table view, floating: pictures, separators, one
// disabled button embossed on the face and one without a command.
TEST_F(Bands, ToolBandPicture)
{
    auto band = NewBand(Parameter(u"Dock", u"LRUD"));
    auto command = NewCommand();
    auto disabled = NewCommand();
    disabled->enabled = false;
    auto checked = NewCommand();
    checked->checked = true;
    const struct {
        // -2 stands for a separator and -1 for a button with neither picture nor command.
        int picture;  // -1: none
        ICommand* command;
    } buttons[] = {{9, command}, {10, checked}, {-2, nullptr}, {16, command}, {-2, nullptr},
                   {11, disabled}, {12, command}, {13, nullptr}, {-1, nullptr}};
    for (const auto& b : buttons) {
        if (b.picture == -2) {
            ASSERT_EQ(band->AddElement(MakeElement<dwnd::CBandSeparator>()), S_OK);
            continue;
        }
        ASSERT_EQ(band->AddElement(NewButton(b.picture >= 0 ? StdPicture(b.picture) : u"", b.command)), S_OK);
    }
    band->ShowWnd(1);
    std::string one = OutputPath("band_tools_row.png");
    ASSERT_TRUE(KvRenderWindowToPng(WindowOf(band), one.c_str()));
    // Up to 20 pixels may differ from the stored picture before the test fails.
    EXPECT_LE(DifferingPixels(one, std::string(GUI_TEST_RENDER) + "/band_tools_row.png"), 20);
    // Two rows: a separator that ends a row runs across the band.
    auto rows = NewBand(u"");
    // Here -1 means a separator, unlike in the table above.
    for (int picture : {9, 12, -1, 11, 13}) {
        if (picture < 0)
            ASSERT_EQ(rows->AddElement(MakeElement<dwnd::CBandSeparator>()), S_OK);
        else
            ASSERT_EQ(rows->AddElement(NewButton(StdPicture(picture), command)), S_OK);
    }
    rows->ShowWnd(1);
    // Goes in as the wanted size and comes back as the outer size of the nearest layout, frame
    // included, which is what SetWindowPos needs.
    SIZE size{50, 70};
    ASSERT_EQ(rows->CalcSize(0, &size), S_OK);
    SetWindowPos(WindowOf(rows), nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
    ASSERT_EQ(rows->CurrentLayout(), 1u);
    // Entries are the index of the last element in each row. Of the five elements 0 to 4, the
    // separator at 2 closes the first row and the last button at 4 the second.
    EXPECT_EQ(rows->Layouts()[1].rowEnds, (std::vector<int>{2, 4}));
    std::string two = OutputPath("band_tools_rows.png");
    ASSERT_TRUE(KvRenderWindowToPng(WindowOf(rows), two.c_str()));
    EXPECT_LE(DifferingPixels(two, std::string(GUI_TEST_RENDER) + "/band_tools_rows.png"), 20);
    // Docked at the left: the gripper strip along the top.
    ASSERT_EQ(band->SetDocked(GDS_LEFT), S_OK);
    SIZE docked{0, 0};
    band->CalcSize(GDS_LEFT, &docked);
    // CalcSize leaves out the gripper, so its 9 pixels are added to the height, the direction it
    // takes up at the left side.
    band->MoveWnd(RECT{0, 0, docked.cx, docked.cy + 9});
    std::string left = OutputPath("band_tools_left.png");
    ASSERT_TRUE(KvRenderWindowToPng(WindowOf(band), left.c_str()));
    EXPECT_LE(DifferingPixels(left, std::string(GUI_TEST_RENDER) + "/band_tools_left.png"), 20);
}

}  // namespace
}  // namespace gui::test
