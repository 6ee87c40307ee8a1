// The view window's answers to the user: clicks and keys as short scripts
// with the selection they leave, the editing and command calls they make,
// the cursors, the context menu through the site and the zoom box.
#include "ViewInputFixture.h"

#include "Tavrin.h"
#include "idl/QMGUILibrary.h"

#include <kvcom/text.h>
#include <kvwin/commctrl.h>

#include <algorithm>

namespace tavrin::view::test {
namespace {

// Each way into the editor passes something different: F2 asks for all text to be selected, a
// typed character is handed over itself, and Return and the double click pass neither. The
// recorder opens no real editor, so the view keeps its focus and selection and the next key still
// reaches it.
TEST_F(ViewInput, ClickSelectsAndTheEditingKeysOpenTheEditor)
{
    Shown();
    const int m = MasterId(0);
    const int row = Rows(m)[1];
    const int cell = Cells(m, row)[0];
    const std::string item = ItemText(SSelItem{m, row, cell});
    Click(CellCentre(m, row, cell));
    EXPECT_EQ(Selection(), "1 " + item + " | " + item);
    EXPECT_TRUE(view->calls.empty()) << "a single click opens no editor";
    EXPECT_EQ(GetFocus(), view->Window());

    Press(VK_F2);
    kv::win::TypeText(u"7");
    kv::win::PumpMessages();
    Press(VK_RETURN);
    const POINT p = Screen(CellCentre(m, row, cell).x, CellCentre(m, row, cell).y);
    kv::win::DoubleClick(p.x, p.y);
    kv::win::PumpMessages();
    EXPECT_EQ(view->calls, (std::vector<std::string>{"BeginEdit " + item + " all", "BeginEdit " + item + " '7'",
                                                     "BeginEdit " + item, "BeginEdit " + item}));
}

TEST_F(ViewInput, UncoveredGridCellSelectsTheLineAndOpensNothing)
{
    Shown();
    const int m = MasterId(0), row = Rows(m)[1];
    const int gone = Cells(m, row)[1];
    // Taken while the second cell view still exists; once its type is deleted there is no cell
    // rectangle to ask for.
    const POINT hole = CellCentre(m, row, gone);
    // The job rows lose their second cell view; its grid cell stays.
    kv::ComPtr<ILineTblViewTypeInfo> jobs;
    ASSERT_EQ(view->Source().TableTypeManager()->GetLineViewTypeInfo(kShippedMasterViewType, kJobLineViewType, &jobs), S_OK);
    ASSERT_EQ(jobs->DeleteCellViewType(gone), S_OK);
    view->UpdateContent();
    kv::win::PumpMessages();
    // Shows that the point now lies on a grid cell that no cell view covers, reported as TH_CELL
    // with the ID -1. Without this check the click below could pass by landing somewhere else.
    STableHit hit;
    view->Model().HitTest(hole.x + view->ScrollOffset().x, hole.y + view->ScrollOffset().y, &hit);
    ASSERT_EQ(hit.kind, TH_CELL);
    ASSERT_EQ(hit.viewCellId, -1);

    Click(hole);
    const std::string line = ItemText(SSelItem{m, row, -1});
    // Kind 3 is one selected line. The current cell is -1.-1.-1, since there was no cell to make
    // current.
    EXPECT_EQ(Selection(), "3 -1.-1.-1 | " + line);
    const POINT p = Screen(hole.x, hole.y);
    kv::win::DoubleClick(p.x, p.y);
    kv::win::PumpMessages();
    EXPECT_TRUE(view->calls.empty());
}

// A selection does not mix header and data cells. With a data cell selected, a Ctrl+click on a
// header cell changes nothing; with a header cell selected, a Ctrl+click on a data cell takes its
// place, so the kind stays 1 both times.
TEST_F(ViewInput, CtrlClickLeavesHeaderCellsAloneAndReplacesASelectedOne)
{
    Shown();
    const int m = MasterId(0);
    const int header = Rows(m)[0], row = Rows(m)[1];
    ASSERT_TRUE(view->Source().IsHeaderLine(SSelItem{m, header, -1}));
    const int headerCell = Cells(m, header)[0], cell = Cells(m, row)[0];
    const std::string data = ItemText(SSelItem{m, row, cell}), head = ItemText(SSelItem{m, header, headerCell});

    Click(CellCentre(m, row, cell));
    CtrlClick(CellCentre(m, header, headerCell));
    EXPECT_EQ(Selection(), "1 " + data + " | " + data);

    Click(CellCentre(m, header, headerCell));
    EXPECT_EQ(Selection(), "1 " + head + " | " + head);
    CtrlClick(CellCentre(m, row, cell));
    EXPECT_EQ(Selection(), "1 " + data + " | " + data);
}

TEST_F(ViewInput, RightClickKeepsTheSelectionItLandsIn)
{
    Shown();
    const int m = MasterId(0);
    const int row = Rows(m)[1], other = Rows(m)[2];
    const std::vector<int> cells = Cells(m, row);
    ASSERT_GE(cells.size(), 2u);
    Click(CellCentre(m, row, cells[0]));
    CtrlClick(CellCentre(m, row, cells[1]));
    const std::string both = Selection();
    // Kind 2 means several cells. If the Ctrl+click had not added the second one, the right click
    // below would prove nothing about keeping a larger selection.
    ASSERT_EQ(both.substr(0, 1), "2");
    Click(CellCentre(m, row, cells[0]), kv::win::Button::Right);
    EXPECT_EQ(Selection(), both);

    const int outside = Cells(m, other)[0];
    // This cell is outside the selection, so the right click selects it alone, as a left click
    // would.
    Click(CellCentre(m, other, outside), kv::win::Button::Right);
    const std::string item = ItemText(SSelItem{m, other, outside});
    EXPECT_EQ(Selection(), "1 " + item + " | " + item);
}

TEST_F(ViewInput, CursorFollowsWhatLiesUnderThePointer)
{
    Shown();
    const int m = MasterId(0);
    const int row = Rows(m)[1];
    const std::vector<int> cells = Cells(m, row);
    RECT first{}, line{};
    ASSERT_TRUE(view->Model().GetCellRect(m, row, cells[0], &first));
    ASSERT_TRUE(view->Model().GetLineRect(m, row, &line));
    // One height serves all three points, so they differ only in x: left of the row, on the cell's
    // right edge and in the cell's middle.
    const int y = (first.top + first.bottom) / 2;
    struct Case {
        const char* name;
        POINT at;
        int kind;
        HCURSOR cursor;
    } cases[] = {
        {"left margin", {line.left - 10, y}, TH_LEFT_MARGIN,
         LoadCursorW(Library().instance, MAKEINTRESOURCEW(208))},
        {"column border", {first.right, y}, TH_COLUMN_BORDER, LoadCursorW(nullptr, IDC_SIZEWE)},
        {"a cell", {(first.left + first.right) / 2, y}, TH_CELL, LoadCursorW(nullptr, IDC_ARROW)},
    };
    // A resource that failed to load would give a null handle, and the comparison below would then
    // be made against nothing.
    ASSERT_NE(cases[0].cursor, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        STableHit hit;
        // The same point goes to the model unshifted and to Screen as a client point, which agrees
        // only while the view is not scrolled. Checking the kind first tells a point that missed
        // its zone from a wrong cursor.
        view->Model().HitTest(c.at.x, c.at.y, &hit);
        ASSERT_EQ(hit.kind, c.kind);
        const POINT p = Screen(c.at.x, c.at.y);
        kv::win::MouseMove(p.x, p.y);
        kv::win::PumpMessages();
        EXPECT_EQ(GetCursor(), c.cursor);
    }
}

// The cell of a row whose rectangle reaches lowest (or highest).
int EdgeCell(CTableFormViewObject* view, int m, int row, bool lowest)
{
    int best = -1, edge = 0;
    if (const model::CLineView* line = view->Model().FindLineViewByIDs(m, row))
        for (const auto& cell : line->cellViews) {
            RECT r{};
            view->Model().GetCellRect(m, row, cell.GetViewCellID(), &r);
            // Negating the top makes the highest cell a maximum too: tops of 20 and 45 give -20
            // and -45, and -20 wins. The test for -1 lets the first cell in even when its value is
            // below the starting 0. On a tie the earlier cell stays, and an unknown row gives -1.
            const int at = lowest ? r.bottom : -r.top;
            if (best == -1 || at > edge)
                best = cell.GetViewCellID(), edge = at;
        }
    return best;
}

TEST_F(ViewInput, ShiftArrowsGrowALineSelectionWithinItsMaster)
{
    Shown();
    const int m = MasterId(0);
    const std::vector<int> rows = Rows(m);
    ASSERT_GE(rows.size(), 4u);
    // Starting one row above the last leaves exactly one row to grow into before the master ends.
    const int last = rows.back(), before = rows[rows.size() - 2];
    const int cell = Cells(m, before)[0];
    const std::string current = ItemText(SSelItem{m, before, cell});
    Click(CellCentre(m, before, cell));

    // The first press only turns the selected cell into its line; the second adds the next row.
    // The current cell stays the clicked one all along, as the unchanged text before the bar
    // shows.
    Press(VK_DOWN, VK_SHIFT);
    EXPECT_EQ(Selection(), "3 " + current + " | " + ItemText(SSelItem{m, before, -1}));
    Press(VK_DOWN, VK_SHIFT);
    const std::string two = "4 " + current + " | " + ItemText(SSelItem{m, before, -1}) + " " +
                            ItemText(SSelItem{m, last, -1});
    EXPECT_EQ(Selection(), two);
    Press(VK_DOWN, VK_SHIFT);
    EXPECT_EQ(Selection(), two) << "nothing below the master's last line";
    // Without Shift the lines fold back to the current cell, and this press does not move down.
    Press(VK_DOWN);
    EXPECT_EQ(Selection(), "1 " + current + " | " + current);
}

TEST_F(ViewInput, ArrowsCrossMastersAndStopAtTheTop)
{
    Shown();
    const int m0 = MasterId(0), m1 = MasterId(1);
    const int last = Rows(m0).back();
    // Cells of one row can end at different heights. Starting from the lowest one makes sure that
    // Down leaves the row instead of reaching another cell in it.
    Click(CellCentre(m0, last, EdgeCell(view.Get(), m0, last, true)));
    Press(VK_DOWN);
    const SSelItem now = view->Source().Selection().Current();
    EXPECT_EQ(now.master, m1);
    // The first visible row of the next master is where Down arrives, so its header is not
    // skipped.
    EXPECT_EQ(now.line, Rows(m1).front());

    const int top = Rows(m0).front();
    Click(CellCentre(m0, top, EdgeCell(view.Get(), m0, top, false)));
    const std::string before = Selection();
    Press(VK_UP);
    EXPECT_EQ(Selection(), before);
}

TEST_F(ViewInput, CtrlEndScrollsDownAndSelectsTheClosingRow)
{
    // The low window leaves content below its edge, so that there is something to scroll.
    Shown(700, 150);
    const int m1 = MasterId(1);
    const int closing = Rows(m1).back();
    const int cell = view->Model().FirstCellOfLine(m1, closing);
    Click(CellCentre(MasterId(0), Rows(MasterId(0))[1], Cells(MasterId(0), Rows(MasterId(0))[1])[0]));
    Press(VK_END, VK_CONTROL);
    const std::string item = ItemText(SSelItem{m1, closing, cell});
    EXPECT_EQ(Selection(), "1 " + item + " | " + item);
    // The offset is the content height less the client height, but not below 0: content of 400 in
    // a client area of 130 gives 270. The next check rules out a match of 0 with 0, which would
    // show no scrolling.
    EXPECT_EQ(view->ScrollOffset().y, std::max<long>(view->Model().GetContentSize().cy - view->ClientArea().bottom, 0));
    EXPECT_GT(view->ScrollOffset().y, 0);

    Press(VK_HOME, VK_CONTROL);
    EXPECT_EQ(view->ScrollOffset().y, 0);
}

TEST_F(ViewInput, DeleteAsksTheCommandFirst)
{
    Shown();
    const int m = MasterId(0);
    const int row = Rows(m)[1];
    Click(CellCentre(m, row, Cells(m, row)[0]));
    Press(VK_DELETE);
    // The recorder answers the update call with false, so no "Execute" entry follows it.
    EXPECT_EQ(view->calls, std::vector<std::string>{"Update EditDeleteCommand"});
}

TEST_F(ViewInput, AlignmentCommandsReachTheView)
{
    Shown();
    for (int command : {kAlignLeftCommand, kAlignCentreCommand, kAlignRightCommand})
        SendMessageW(view->Window(), WM_COMMAND, WPARAM(command), 0);
    // The alignment values follow the order of the commands sent: left 0, centre 1, right 2.
    EXPECT_EQ(view->calls, (std::vector<std::string>{"SetAlignment 0", "SetAlignment 1", "SetAlignment 2"}));
}

// Whether the kind matches the item list, as the selection's table gives it.
bool KindMatchesItems(const CTableSelection& s)
{
    const auto& items = s.Items();
    // This holds for an empty list as well, so the cases below check the item count along with it.
    auto all = [&](SelItemSort sort) {
        for (const SSelItem& i : items)
            if (SortOf(i) != sort)
                return false;
        return true;
    };
    // No selection and everything selected are not empty lists; each holds one marker item. Only a
    // single cell has to equal the current item, because a line selection may keep its current
    // cell, as the Shift+arrow test shows.
    switch (s.Kind()) {
    case SK_NONE: return items.size() == 1 && items[0] == kNoSelItem;
    case SK_CELL: return items.size() == 1 && items[0] == s.Current() && all(SelItemSort::Cell);
    case SK_CELLS: return items.size() >= 2 && all(SelItemSort::Cell);
    case SK_LINE: return items.size() == 1 && all(SelItemSort::Line);
    case SK_LINES: return items.size() >= 2 && all(SelItemSort::Line);
    case SK_MASTER: return items.size() == 1 && all(SelItemSort::Master);
    case SK_MASTERS: return items.size() >= 2 && all(SelItemSort::Master);
    case SK_ALL: return items.size() == 1 && items[0] == kAllSelItem;
    default: return false;
    }
}

TEST_F(ViewInput, RandomInputKeepsTheSelectionWhole)
{
    Shown(500, 260);
    // A fixed seed lets a failing step number be reached again by running the same program.
    unsigned seed = 20261214;
    auto next = [&seed](unsigned n) {
        // Unsigned arithmetic wraps without harm here. The result comes from the upper bits, since
        // the low bits of such a generator repeat after short cycles; n must not be 0.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    const UINT keys[] = {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_HOME, VK_END, VK_F2, VK_DELETE, VK_RETURN};
    // The two zeros make half of the key presses, on average, go without a modifier.
    const UINT modifiers[] = {0, 0, VK_SHIFT, VK_CONTROL};
    for (int step = 0; step < 300; ++step) {
        // The points run from -10 to 509 across and from -10 to 269 down, so with a window of 500
        // x 260 some fall just outside it.
        const POINT at = Screen(int(next(520)) - 10, int(next(280)) - 10);
        switch (next(6)) {
        case 0: kv::win::Click(at.x, at.y); break;
        case 1: kv::win::Click(at.x, at.y, kv::win::Button::Right); break;
        case 2: kv::win::MouseMove(at.x, at.y); break;
        // Half of these steps let the full hover delay pass, so an insert bar may come up and be
        // under a later click.
        case 3: kv::win::AdvanceClock(next(2) ? kHoverDelay : 100); break;
        case 4: {
            const UINT modifier = modifiers[next(4)];
            if (modifier)
                kv::win::KeyDown(modifier);
            kv::win::PressKey(keys[next(9)]);
            if (modifier)
                kv::win::KeyUp(modifier);
            break;
        }
        default:
            kv::win::KeyDown(VK_CONTROL);
            kv::win::Click(at.x, at.y);
            kv::win::KeyUp(VK_CONTROL);
            break;
        }
        kv::win::PumpMessages();
        // Checked after each step once the messages are handled, so the number in the output names
        // the step that first broke the rule.
        ASSERT_TRUE(KindMatchesItems(view->Source().Selection())) << "step " << step << ": " << Selection();
    }
}

// ---- the context menu ----------------------------------------------------------------

class CRecordingMenu : public kv::ComImpl<CRecordingMenu, IGUIContextMenu> {
public:
    HRESULT CreateWnd(HWND) noexcept override { return E_NOTIMPL; }
    HRESULT ShowWnd(int) noexcept override { return E_NOTIMPL; }
    HRESULT MoveWnd(RECT) noexcept override { return E_NOTIMPL; }
    HRESULT GetWndHandle(HWND*) noexcept override { return E_NOTIMPL; }
    HRESULT GetWndPos(RECT*) noexcept override { return E_NOTIMPL; }
    HRESULT SetID(int) noexcept override { return E_NOTIMPL; }
    HRESULT SetCommand(IUnknown*) noexcept override { return E_NOTIMPL; }
    HRESULT AddElement(IUnknown*) noexcept override { return E_NOTIMPL; }
    HRESULT LoadParameters(IXmlNodeElement*) noexcept override { return E_NOTIMPL; }
    HRESULT CalcSize(int, SIZE*) noexcept override { return E_NOTIMPL; }
    HRESULT UpdateElement() noexcept override { return E_NOTIMPL; }
    HRESULT IsEnabled() noexcept override { return S_OK; }
    HRESULT Draw(HDC) noexcept override { return E_NOTIMPL; }
    HRESULT SetLayoutMode(int) noexcept override { return E_NOTIMPL; }
    HRESULT ProcessMessage(const MSG*) noexcept override { return E_NOTIMPL; }
    HRESULT TrackPopup(HWND owner, int x, int y) noexcept override
    {
        // Records the request and returns at once; no menu loop runs that would hold up the
        // SendMessage in the test.
        shown.push_back({owner, POINT{x, y}});
        return S_OK;
    }
    HRESULT GetItemCount(int* count) noexcept override
    {
        *count = 0;
        return S_OK;
    }
    struct Shown {
        HWND owner;
        POINT at;
    };
    std::vector<Shown> shown;

protected:
    ~CRecordingMenu() override = default;
};

// The host's site with a GUI object of the test's choosing.
class CMenuSite : public kv::ComImpl<CMenuSite, IViewWindowSite> {
public:
    explicit CMenuSite(IViewWindowSite* host, IUnknown* menu) noexcept : m_host(host), m_menu(menu) {}
    HRESULT GetMainWindow(HWND* w) noexcept override { return m_host->GetMainWindow(w); }
    HRESULT GetMainWindowObject(IMainWindow** w) noexcept override { return m_host->GetMainWindowObject(w); }
    HRESULT GetDocument(IUnknown** d) noexcept override { return m_host->GetDocument(d); }
    HRESULT GetGUIObjectByName(BSTR name, IUnknown** object) noexcept override
    {
        // Noted before the object is looked for, so failed requests are listed too. A null name is
        // recorded as an empty string, because a string cannot be built from a null pointer.
        asked.push_back(kv::ToUtf8(name ? std::u16string(name) : std::u16string()));
        *object = nullptr;
        if (!m_menu)
            return E_INVALIDARG;
        *object = m_menu.Get();
        // The caller receives a reference of its own to release, while m_menu keeps the one it
        // has.
        m_menu->AddRef();
        return S_OK;
    }
    HRESULT GetHost(IFormViewsHolder** h) noexcept override { return m_host->GetHost(h); }
    std::vector<std::string> asked;

protected:
    ~CMenuSite() override = default;

private:
    kv::ComPtr<IViewWindowSite> m_host;
    kv::ComPtr<IUnknown> m_menu;
};

TEST_F(ViewInput, ContextMenuComesFromTheSiteAtTheRightPoint)
{
    Shown();
    kv::ComPtr<CRecordingMenu> menu;
    ASSERT_EQ(kv::CreateObject(&menu), S_OK);
    kv::ComPtr<CMenuSite> menuSite;
    ASSERT_EQ(kv::CreateObject(&menuSite, site.Get(), static_cast<IGUIContextMenu*>(menu.Get())), S_OK);
    view->SetSite(menuSite.Get());

    // Both halves 0xFFFF stand for the point -1, -1, which Windows sends when the menu is called
    // from the keyboard. The view then opens it at its client origin, while the second message
    // carries a screen point that is used as it is.
    SendMessageW(view->Window(), WM_CONTEXTMENU, WPARAM(view->Window()), MAKELPARAM(0xFFFF, 0xFFFF));
    SendMessageW(view->Window(), WM_CONTEXTMENU, WPARAM(view->Window()), MAKELPARAM(120, 90));
    ASSERT_EQ(menu->shown.size(), 2u);
    const POINT origin = Screen(0, 0);
    EXPECT_EQ(menu->shown[0].owner, view->Window());
    EXPECT_EQ(menu->shown[0].at.x, origin.x);
    EXPECT_EQ(menu->shown[0].at.y, origin.y);
    EXPECT_EQ(menu->shown[1].at.x, 120);
    EXPECT_EQ(menu->shown[1].at.y, 90);
    EXPECT_EQ(menuSite->asked, (std::vector<std::string>{"ContextMenu.1", "ContextMenu.1"}));

    // No such object, and an object that is no context menu: no menu.
    kv::ComPtr<CMenuSite> empty, wrong;
    ASSERT_EQ(kv::CreateObject(&empty, site.Get(), nullptr), S_OK);
    ASSERT_EQ(kv::CreateObject(&wrong, site.Get(), static_cast<IViewWindowSite*>(site.Get())), S_OK);
    for (CMenuSite* s : {empty.Get(), wrong.Get()}) {
        view->SetSite(s);
        EXPECT_EQ(SendMessageW(view->Window(), WM_CONTEXTMENU, 0, MAKELPARAM(0xFFFF, 0xFFFF)), 0);
    }
    // The count still stands at the two menus from before, so neither site led to another.
    EXPECT_EQ(menu->shown.size(), 2u);
    // Gives the view the host's site again before the local sites of this test go out of scope.
    view->SetSite(site.Get());
}

// ---- the zoom box ----------------------------------------------------------------------

class ZoomBox {
public:
    // The zoom travels in the item's data and not in its text: each box reads "zoom", while 150 or
    // 200 is a percentage and -1 asks for the width to be fitted.
    ZoomBox(HWND parent, LRESULT data)
    {
        box = CreateWindowExW(0, WC_COMBOBOXW, u"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 80, 200, parent,
                              reinterpret_cast<HMENU>(INT_PTR(kZoomBoxId)), nullptr, nullptr);
        const LRESULT at = SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"zoom"));
        SendMessageW(box, CB_SETITEMDATA, WPARAM(at), data);
        SendMessageW(box, CB_SETCURSEL, WPARAM(at), 0);
    }
    ~ZoomBox()
    {
        // A test may have destroyed the box already, as the zoom test does with its second one.
        if (IsWindow(box))
            DestroyWindow(box);
    }
    void Send(HWND view) const
    {
        // Has the form of a control's notification, with the ID in the low word, the code in the
        // high word and the box's handle in lParam. It goes straight to the view, although the box
        // is a child of another window.
        SendMessageW(view, WM_COMMAND, MAKEWPARAM(kZoomBoxId, kZoomBoxNotification), reinterpret_cast<LPARAM>(box));
    }
    HWND box = nullptr;
};

TEST_F(ViewInput, ZoomBoxSetsTheZoomAndLaysOutAgain)
{
    Shown();
    const SIZE before = view->Model().GetContentSize();
    // Cleared so that the flag found set below must come from the zoom.
    view->Model().SetModified(false);
    // Moves the focus off the view, so that finding it there afterwards shows that the view took
    // it back.
    SetFocus(main);
    ZoomBox box(main, 150);
    box.Send(view->Window());
    EXPECT_EQ(view->Model().GetZoom(), 150);
    EXPECT_TRUE(view->Model().IsModified());
    EXPECT_EQ(GetFocus(), view->Window());
    const SIZE after = view->Model().GetContentSize();
    // The height follows the zoom only roughly: a height of 400 should become 600, and 560 to 640
    // is accepted.
    EXPECT_NEAR(double(after.cy), before.cy * 1.5, before.cy * 0.1);

    // Another notification of the box is not the view's.
    ZoomBox other(main, 200);
    SendMessageW(view->Window(), WM_COMMAND, MAKEWPARAM(kZoomBoxId, 1), reinterpret_cast<LPARAM>(other.box));
    EXPECT_EQ(view->Model().GetZoom(), 150);
    // A box already gone leaves the zoom.
    const HWND gone = other.box;
    DestroyWindow(gone);
    SendMessageW(view->Window(), WM_COMMAND, MAKEWPARAM(kZoomBoxId, kZoomBoxNotification),
                 reinterpret_cast<LPARAM>(gone));
    EXPECT_EQ(view->Model().GetZoom(), 150);
}

TEST_F(ViewInput, FittingTheWidthNeverGoesBelowAQuarterNorDividesByNothing)
{
    Shown(60, 300);
    ZoomBox fit(main, -1);
    fit.Send(view->Window());
    // Fitting into a window only 60 pixels wide ends at the lower limit of 25 percent.
    EXPECT_EQ(view->Model().GetZoom(), 25);

    // A stored state without a width or margins leaves nothing to fit.
    view->Model().SetZoom(80);
    view->Model().SetFitToPaper(false);
    view->Model().SetLineWidth(0);
    view->Model().SetMargins(RECT{0, 0, 0, 0});
    fit.Send(view->Window());
    // The 80 set just before differs from that limit, so it shows that the zoom was left alone and
    // not merely raised to the minimum.
    EXPECT_EQ(view->Model().GetZoom(), 80);
}

}  // namespace
}  // namespace tavrin::view::test
