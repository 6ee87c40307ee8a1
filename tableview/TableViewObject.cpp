// The table view object: its own slots of the form view contract, its
// settings, its window and the window's messages.
#include "TableViewObject.h"

#include "Tavrin.h"
#include "common/Guarded.h"
#include "kit/ViewUtilities.h"

#include <kvgdi/wingdi.h>
#include <kvwin/commctrl.h>

#include <algorithm>

namespace tavrin {

namespace {

// The view's built-in GUI profile: resource "XMLDATA" 245 of this library.
constexpr int kProfileResource = 245;

}  // namespace

// ---- the window ---------------------------------------------------------------

CTableViewWindow::~CTableViewWindow()
{
    // Windows destroys a child window together with its parent, so the handle is checked before it
    // is used.
    if (m_hWnd && IsWindow(m_hWnd))
        DestroyWindow(m_hWnd);
}

bool CTableViewWindow::ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                            LRESULT& result) noexcept
{
    // The view sees each message first. Only what it leaves unhandled reaches the scrolling code,
    // so a message the view claims never scrolls by itself.
    if (m_view.OnWindowMessage(hWnd, msg, wParam, lParam, result))
        return true;
    return ProcessScrollMessage(hWnd, msg, wParam, lParam, result);
}

void CTableViewWindow::OnFinalMessage(HWND) noexcept { m_view.OnWindowGone(); }

// ---- lifetime -----------------------------------------------------------------

HRESULT CTableFormViewObject::FinalConstruct() noexcept
{
    Base::FinalConstruct();
    // The selection reports its changes to this object through OnSelChange. FinalRelease takes the
    // site away again.
    m_source.Selection().SetSite(static_cast<ITblSelSite*>(this));
    // Without the host's print engine the view still shows its table; the
    // layout then takes the engine's first page (see GetLayoutWidth).
    kv::ComPtr<IPrintEngine> engine;
    // A failure is left out of the result on purpose of the fallback above: construction succeeds
    // either way, and users of the engine must test PrintEngine() for null.
    if (SUCCEEDED(CoCreateInstance(CLSID_PrintEngine, nullptr, CLSCTX_ALL, IPrintEngine::iid, engine.PutVoid())))
        m_source.SetPrintEngine(engine.Get());
    return S_OK;
}

void CTableFormViewObject::FinalRelease() noexcept
{
    // The selection is cut off first, so that nothing done during the teardown calls back into
    // OnSelChange. The window goes next, while the object can still answer its messages.
    m_source.Selection().SetSite(nullptr);
    Base::FinalRelease();
    if (m_window.m_hWnd && IsWindow(m_window.m_hWnd))
        DestroyWindow(m_window.m_hWnd);
    // CreateWnd gave the engine this object as its site. The site is cleared before the pointer is
    // dropped, because the engine may live on if others hold it.
    if (IPrintEngine* engine = m_source.PrintEngine())
        engine->SetSite(nullptr);
    m_source.SetPrintEngine(nullptr);
}

CTableFormViewObject::~CTableFormViewObject() = default;

std::span<const kv::DispMember> CTableFormViewObject::DispTable()
{
    // Static, so the returned span stays valid after the call and is shared by all views.
    static const kv::DispMember kMembers[] = {
        kv::DispGet<CTableFormViewObject, &CTableFormViewObject::get_hWnd>(1, u"hWnd"),
    };
    return kMembers;
}

// ---- the contract's slots -------------------------------------------------------

HRESULT CTableFormViewObject::CreateWnd(HWND parent) noexcept
{
    // One window at a time: a second call fails while the first window exists.
    if (m_window.m_hWnd)
        return E_FAIL;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // Without CS_DBLCLKS the window would get no double-click messages.
    wc.style = CS_DBLCLKS;
    wc.hInstance = Library().instance;
    // Windows expects a system colour used as a class brush to be given as its index plus one.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    // With no class cursor Windows does not set a pointer shape itself when the mouse moves over
    // the window.
    wc.hCursor = nullptr;
    wc.lpszClassName = kTableViewClassName;
    // The window starts with an empty rectangle and without WS_VISIBLE, so it has to be sized and
    // shown after this call.
    HWND window = m_window.Create(wc, parent, RECT{0, 0, 0, 0}, nullptr,
                                  WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    if (!window)
        return E_FAIL;
    m_hWnd = window;
    // Starting values only; UpdateExtents replaces the sizes and steps with ones taken from the
    // content and the client area.
    m_window.SetScrollLine(1, 1);
    m_window.SetScrollPage(1, 1);
    m_window.SetScrollSize(1, 1, false);
    m_window.SetScrollOffset(0, 0, false);
    if (IPrintEngine* engine = m_source.PrintEngine()) {
        engine->Init(0);
        engine->SetSite(static_cast<IPrintSupportSite*>(this));
    }
    return S_OK;
}

HRESULT CTableFormViewObject::GetViewTypeName(BSTR* name) noexcept
{
    if (!name)
        return E_POINTER;
    *name = SysAllocString(u"Table View");
    // The string passes to the caller, who frees it with SysFreeString.
    return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT CTableFormViewObject::UpdateContent() noexcept
{
    // Every row is laid out below: the rows the refresh makes need no
    // record of their own.
    SPendingChanges made;
    // The order matters: the refresh brings the rows up to date, their contents are rebuilt from
    // them, the layout measures those contents, and UpdateExtents reads the size the layout
    // produced.
    m_source.RefreshModel(RF_ALL, &made);
    m_source.RebuildLineContents();
    Model().LayoutAllLines(true);
    UpdateExtents();
    return S_OK;
}

HRESULT CTableFormViewObject::SetReadOnly(LONG readOnly) noexcept
{
    // The flag is what DeleteMaster, CreateLine, InsertLine, DeleteLine and ChangeLineLevel test
    // before they touch the data.
    Model().SetReadOnly(readOnly != 0);
    return S_OK;
}

// Stores the IDs, looks up the form view type, takes its name and GUI profile, and finally builds
// the content. An unknown type ends with E_INVALIDARG before anything is built, but the two IDs
// are already stored by then.
HRESULT CTableFormViewObject::Init(GUID viewTypeManagerID, GUID formViewTypeID) noexcept
{
    m_plan.viewTypeManagerID = viewTypeManagerID;
    m_formViewTypeID = formViewTypeID;
    kv::ComPtr<ITableFormViewTypeManager> types = m_source.TableTypeManager();
    if (!types)
        return E_INVALIDARG;
    kv::ComPtr<IFormTblViewTypeInfo> formType;
    if (FAILED(types->GetFormViewTypeInfo(formViewTypeID, &formType)) || !formType)
        return E_INVALIDARG;
    // The string copies can throw while this method is noexcept, so they run inside Guarded.
    KV_TRY(common::Guarded([&] {
        kv::Bstr name;
        formType->GetTypeName(&name);
        m_typeName = name.Str();
        m_title = kv::Bstr(m_typeName);
        kv::ComPtr<IFormViewGuiProfileTypeInfo> profile;
        if (SUCCEEDED(formType->GetGuiProfileTypeInfo(&profile)) && profile) {
            int location = 0;
            profile->GetLocation(&location);
            // Location 0 means the profile built into this library, and 2 a text supplied by the
            // type itself. Any other value leaves m_profile as it was.
            if (location == 0) {
                // Cleared first, so that a missing or unreadable resource leaves an empty profile
                // and not the previous one.
                m_profile.clear();
                HINSTANCE module = Library().instance;
                HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(kProfileResource), u"XMLDATA");
                // Declared outside the if so that it outlives the copy of the text into m_profile.
                kit::TextKeepList keep;
                if (const char16_t* text = resource ? kit::LoadTextResource(resource, module, keep) : nullptr)
                    m_profile = text;
            } else if (location == 2) {
                kv::Bstr text;
                profile->GetGuiProfile(&text);
                m_profile = text.Str();
            }
        }
        return S_OK;
    }, E_OUTOFMEMORY));
    return UpdateContent();
}

HRESULT CTableFormViewObject::OnEvents(IChangeContext* events) noexcept
{
    // Changes requested by methods such as InsertLine or DeleteMaster come back here, and this is
    // where the model catches up with the form.
    m_source.OnChangeBatch(events);
    return S_OK;
}

// ---- _ITableFormView, ITableFormView, ITblSelSite -------------------------------

HRESULT CTableFormViewObject::get_hWnd(LONG* window) noexcept
{
    // The result is 0 while there is no window. Window handles fit in 32 bits, also in a 64-bit
    // process, so the LONG loses nothing.
    if (!window)
        return E_POINTER;
    *window = HandleToLong(m_window.m_hWnd);
    return S_OK;
}

HRESULT CTableFormViewObject::SetMargins(int left, int top, int right, int bottom) noexcept
{
    Model().SetMargins(RECT{left, top, right, bottom});
    UpdateExtents();
    return S_OK;
}

HRESULT CTableFormViewObject::SetFitToPaper(int fit) noexcept
{
    Model().SetFitToPaper(fit != 0);
    // The line width never stays below 1000 after this call, whether fitting is switched on or
    // off. A width of 600 becomes 1000; 1500 stays.
    if (Model().GetLineWidth() < 1000)
        Model().SetLineWidth(1000);
    UpdateExtents();
    Model().SetModified(true);
    return S_OK;
}

// Brings the width to hundredths of a millimetre, the unit of MM_HIMETRIC. While the table is
// fitted to the paper a width of its own has no effect, and S_FALSE reports that nothing changed.
HRESULT CTableFormViewObject::SetLineWidth(int width, int mapMode) noexcept
{
    if (Model().GetFitToPaper())
        return S_FALSE;
    switch (mapMode) {
    case 1: {
        HDC screen = GetDC(nullptr);
        // The screen DC is borrowed only for the conversion from pixels; its old mapping mode is
        // put back before it is released.
        int mode = SetMapMode(screen, MM_HIMETRIC);
        POINT p{width, 0};
        DPtoLP(screen, &p, 1);
        SetMapMode(screen, mode);
        ReleaseDC(nullptr, screen);
        Model().SetLineWidth(p.x);
        break;
    }
    case 2:
        // Tenths of a millimetre become hundredths: 2100 is stored as 21000.
        Model().SetLineWidth(width * 10);
        break;
    case 3:
        Model().SetLineWidth(width);
        break;
    default:
        break;
    }
    UpdateExtents();
    Model().SetModified(true);
    return S_OK;
}

// Redraws the part of the table that the IDs name: -2 three times is the whole client area, line
// and cell -1 a master, cell -1 alone a line, otherwise one cell. IDs without a rectangle redraw
// nothing.
HRESULT CTableFormViewObject::OnSelChange(int master, int line, int cell, BOOL ensureVisible,
                                          BOOL moveEditor) noexcept
{
    if (moveEditor && ensureVisible)
        ScrollCellIntoView(cell, line, master);
    else if (moveEditor && IsEditing())
        EndEdit(SSelItem{master, line, cell});
    HWND window = m_window.m_hWnd;
    if (!window)
        return S_OK;
    // Read after the possible scroll above, since the area must be placed by the offset now in
    // force.
    const POINT offset = ScrollOffset();
    RECT area{};
    bool found = false;
    if (master == -2 && line == -2 && cell == -2) {
        GetClientRect(window, &area);
        // The client area is moved into content coordinates like the other rectangles, so the
        // shift back below serves every case.
        OffsetRect(&area, offset.x, offset.y);
        found = true;
    } else if (line == -1 && cell == -1) {
        found = Model().GetMasterRect(master, &area);
    } else if (cell == -1) {
        found = Model().GetLineRect(master, line, &area);
    } else if (master != -2 && master != -1 && line != -1) {
        found = Model().GetCellRect(master, line, cell, &area);
    }
    if (!found)
        return S_OK;
    // InvalidateRect leaves out the right and bottom edges, so one more pixel is added to cover
    // the line drawn there.
    area.right += 1;
    area.bottom += 1;
    OffsetRect(&area, -offset.x, -offset.y);
    InvalidateRect(window, &area, FALSE);
    return S_OK;
}

// ---- screen -----------------------------------------------------------------------

namespace {

// Scroll steps of one direction: a tenth of the client for a line and the
// client for a page, neither beyond the content.
int LineStep(int client, int content) noexcept
{
    // A client of 5 with a content of 2000 gives 20. From 10 upwards the client decides: 500 with
    // a content of 300 gives 50. The result is at least 1, so a step always moves.
    if (client < 10)
        return std::max(content / 100, 1);
    return std::max(std::min(client / 10, content), 1);
}

int PageStep(int client, int content) noexcept
{
    if (client <= 0)
        return std::max(content / 10, 1);
    return std::max(std::min(client, content), 1);
}

}  // namespace

// Must run after each change of the layout or its size. Without a window it does nothing.
void CTableFormViewObject::UpdateExtents() noexcept
{
    if (!m_window.m_hWnd)
        return;
    // The offset is taken before the new size is set and put back last, so the user keeps the
    // place in the table.
    const POINT before = m_window.ScrollOffset();
    const SIZE content = Model().GetContentSize();
    m_window.SetScrollSize(content.cx, content.cy, false);
    // Read after the scroll size is set, so the steps follow the client area as it is then.
    const SIZE client = m_window.ClientSize();
    m_window.SetScrollLine(LineStep(client.cx, content.cx), LineStep(client.cy, content.cy));
    m_window.SetScrollPage(PageStep(client.cx, content.cx), PageStep(client.cy, content.cy));
    m_window.SetScrollOffset(before.x, before.y, true);
    InvalidateRect(m_window.m_hWnd, nullptr, TRUE);
}

void CTableFormViewObject::ScrollCellIntoView(int viewCellId, int lineViewId, int masterViewId) noexcept
{
    RECT cell{};
    if (!m_window.m_hWnd || !Model().GetCellRect(masterViewId, lineViewId, viewCellId, &cell))
        return;
    const POINT offset = m_window.ScrollOffset();
    // The visible part is shifted into content coordinates, where the cell's rectangle is too.
    RECT shown = ClientArea();
    OffsetRect(&shown, offset.x, offset.y);
    // One direction: the new offset that brings [low, high) into [from, to).
    auto place = [](int position, int low, int high, int from, int to) {
        // A cell larger than the window cannot fit, so its near edge is brought to the window's
        // edge. Otherwise the shortest move is made: with offset 100 and 100 to 300 shown, a cell
        // from 290 to 340 gives 141, and one from 50 to 90 gives 50.
        if (high - low > to - from) {
            if (!(low >= from && high <= to))
                return position + low - from;
            return position;
        }
        if (low < from)
            return position + low - from;
        if (high > to)
            return position + high - to + 1;
        return position;
    };
    const int x = place(offset.x, cell.left, cell.right, shown.left, shown.right);
    const int y = place(offset.y, cell.top, cell.bottom, shown.top, shown.bottom);
    if (x != offset.x || y != offset.y)
        m_window.SetScrollOffset(x, y, true);
}

RECT CTableFormViewObject::ClientArea() const noexcept
{
    RECT client{};
    if (m_window.m_hWnd)
        GetClientRect(m_window.m_hWnd, &client);
    return client;
}

void CTableFormViewObject::InvalidateWindowRect(const RECT* rect, bool erase) noexcept
{
    if (m_window.m_hWnd)
        InvalidateRect(m_window.m_hWnd, rect, erase ? TRUE : FALSE);
}

bool CTableFormViewObject::OnWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                           LRESULT& result) noexcept
{
    switch (msg) {
    case WM_DESTROY:
    // Claimed without further action, so neither the input code nor the scrolling code sees it.
    case WM_LBUTTONUP:
        result = 0;
        return true;
    case WM_PAINT:
        OnPaint(hWnd);
        result = 0;
        return true;
    case WM_ERASEBKGND:
        OnEraseBackground(reinterpret_cast<HDC>(wParam));
        // A non-zero result tells Windows that the erasing is done. Only the surroundings of the
        // table were erased; its own area is filled by DrawTable in OnPaint.
        result = 1;
        return true;
    default:
        return OnInputMessage(hWnd, msg, wParam, lParam, result);
    }
}

void CTableFormViewObject::OnPaint(HWND hWnd) noexcept
{
    RECT update{};
    if (!GetUpdateRect(hWnd, &update, FALSE) || IsRectEmpty(&update))
        return;
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(hWnd, &ps);
    if (dc) {
        SetViewportOrgEx(dc, 0, 0, nullptr);
        RECT clip = ps.rcPaint;
        const paint::SScreenPlace place = ScreenPlace();
        m_painter.DrawTable(&clip, dc, &place);
    }
    // Has to follow each BeginPaint, also when no DC was returned.
    EndPaint(hWnd, &ps);
}

void CTableFormViewObject::OnEraseBackground(HDC dc) noexcept { m_painter.EraseOutsideTable(dc, ScreenPlace()); }

// The area is in content coordinates and is moved by the scroll offset: a top of 500 at offset 400
// is redrawn at 100. A null area redraws the whole window and erases it, which a single area does
// not need.
void CTableFormViewObject::ContentChanged(const RECT* area) noexcept
{
    if (!area) {
        InvalidateWindowRect(nullptr, true);
        return;
    }
    const POINT offset = ScrollOffset();
    RECT shown = *area;
    OffsetRect(&shown, -offset.x, -offset.y);
    InvalidateWindowRect(&shown, false);
}

}  // namespace tavrin
