// The paint driver under the window layer: every top-level window has a
// picture (an image surface of its size) that its device contexts draw into;
// a child window's DC draws into its root's picture, moved to the child's
// place and clipped to it. Rendering a window paints it and its children
// (background, WM_ERASEBKGND, WM_PAINT) and writes the picture out.
#include "gdi_impl.h"
#include "text_impl.h"

#include <kvwin/paint.h>

#include <algorithm>
#include <map>

using namespace kvg;

namespace {

struct Picture {
    cairo_surface_t* surface = nullptr;
    int width = 0, height = 0;
};

std::map<HWND, Picture>& Pictures()
{
    static auto* m = new std::map<HWND, Picture>();
    return *m;
}

cairo_surface_t* PictureOf(HWND root, const RECT& wr)
{
    auto& all = Pictures();
    // Pictures of destroyed windows go when the next one is asked for. The
    // desktop is no window to IsWindow, yet its picture is the screen's and
    // stays, so what was drawn on a screen context is there to read back.
    const HWND desktop = GetDesktopWindow();
    for (auto it = all.begin(); it != all.end();) {
        if (it->first != desktop && !IsWindow(it->first)) {
            cairo_surface_destroy(it->second.surface);
            it = all.erase(it);
        } else {
            ++it;
        }
    }
    int w = std::max<LONG>(1, wr.right - wr.left), h = std::max<LONG>(1, wr.bottom - wr.top);
    Picture& p = all[root];
    if (!p.surface || p.width != w || p.height != h) {
        cairo_surface_t* s = NewSurface(w, h);
        FillSurface(s, GetSysColor(COLOR_WINDOW));
        if (p.surface) {
            cairo_t* cr = cairo_create(s);
            cairo_set_source_surface(cr, p.surface, 0, 0);
            cairo_paint(cr);
            cairo_destroy(cr);
            cairo_surface_destroy(p.surface);
        }
        p = Picture{s, w, h};
    }
    return p.surface;
}

HWND RootOf(HWND h)
{
    HWND root = GetAncestor(h, GA_ROOT);
    return root ? root : h;
}

// Window rectangle in screen coordinates, or the screen for the desktop.
RECT ScreenRect(HWND h)
{
    RECT r{0, 0, 0, 0};
    if (!GetWindowRect(h, &r) || IsRectEmpty(&r))
        r = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return r;
}

HDC Acquire(HWND h, const RECT* clip, BOOL client)
{
    try {
        HWND root = RootOf(h);
        RECT rootRect = ScreenRect(root);
        HDC dc = NewDc(DcKind::Window);
        dc->hwnd = h;
        SetTarget(dc, PictureOf(root, rootRect));
        RECT area;
        POINT at{0, 0};
        if (client) {
            GetClientRect(h, &area);
            ClientToScreen(h, &at);
        } else {
            RECT wr = ScreenRect(h);
            area = RECT{0, 0, wr.right - wr.left, wr.bottom - wr.top};
            at = POINT{wr.left, wr.top};
        }
        if (h == root && IsRectEmpty(&area))
            area = RECT{0, 0, rootRect.right - rootRect.left, rootRect.bottom - rootRect.top};
        dc->origin = POINT{at.x - rootRect.left, at.y - rootRect.top};
        if (clip) {
            RECT x;
            IntersectRect(&x, &area, clip);
            area = x;
        }
        dc->bounds = area;
        // A screen context draws over the windows (drag frames), as on Windows.
        if (h != GetDesktopWindow() && (GetWindowLongPtrW(h, GWL_STYLE) & WS_CLIPCHILDREN)) {
            cairo_rectangle_int_t a{area.left, area.top, area.right - area.left, area.bottom - area.top};
            dc->sysClip = cairo_region_create_rectangle(&a);
            for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
                if (!IsWindowVisible(c))
                    continue;
                RECT cr = ScreenRect(c);
                cairo_rectangle_int_t r{cr.left - at.x, cr.top - at.y, cr.right - cr.left, cr.bottom - cr.top};
                cairo_region_subtract_rectangle(dc->sysClip, &r);
            }
        }
        return dc;
    } catch (...) {
        return nullptr;
    }
}

void Release(HWND, HDC dc)
{
    if (IsLiveDc(dc))
        DeleteDC(dc);
}

SIZE TextExtent(HDC hdc, HFONT hFont, const char16_t* text, int length)
{
    try {
        Font* f = AsFont(hFont);
        HDC dc = IsLiveDc(hdc) ? hdc : nullptr;
        if (!f)
            f = dc ? CurrentFont(dc) : StockFont(DEFAULT_GUI_FONT);
        return MeasureLogical(dc, f, std::u16string_view(text ? text : u"", text ? (size_t)length : 0));
    } catch (...) {
        return SIZE{0, 0};
    }
}

void FillRectColour(HDC hdc, const RECT* rc, COLORREF colour)
{
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(hdc, rc, brush);
    DeleteObject(brush);
}

// Control texts are drawn in the default GUI font.
void DrawControlText(HDC hdc, const char16_t* text, int length, const RECT* rc, COLORREF colour)
{
    RECT r = *rc;
    HGDIOBJ oldFont = SelectObject(hdc, GetStockObject(DEFAULT_GUI_FONT));
    COLORREF oldColour = SetTextColor(hdc, colour);
    int oldMode = SetBkMode(hdc, TRANSPARENT);
    DrawTextW(hdc, text, length, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SetBkMode(hdc, oldMode);
    SetTextColor(hdc, oldColour);
    SelectObject(hdc, oldFont);
}

void FillBrush(HDC hdc, const RECT* rc, HBRUSH brush) { FillRect(hdc, rc, brush); }

COLORREF DeviceTextColour(HDC hdc) { return GetTextColor(hdc); }

const KvPaintDriver g_driver{Acquire,     Release,         TextExtent, KvLoadImageW, nullptr, FillRectColour,
                             DrawControlText, FillBrush, DeviceTextColour};

// The frame and caption of a window with a border, in the system colours.
void PaintNonClient(HWND h)
{
    LONG_PTR style = GetWindowLongPtrW(h, GWL_STYLE);
    if (!(style & (WS_BORDER | WS_THICKFRAME | WS_DLGFRAME)))
        return;
    HDC dc = GetWindowDC(h);
    if (!dc)
        return;
    RECT wr = ScreenRect(h), all{0, 0, wr.right - wr.left, wr.bottom - wr.top};
    POINT at{0, 0};
    ClientToScreen(h, &at);
    RECT client;
    GetClientRect(h, &client);
    OffsetRect(&client, at.x - wr.left, at.y - wr.top);
    ExcludeClipRect(dc, client.left, client.top, client.right, client.bottom);
    FillRect(dc, &all, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    FrameRect(dc, &all, reinterpret_cast<HBRUSH>(COLOR_WINDOWFRAME + 1));
    if ((style & WS_CAPTION) == WS_CAPTION && client.top > 2) {
        int border = std::max<LONG>(1, client.left);
        RECT cap{border, border, all.right - border, std::max<LONG>(border, client.top - 1)};
        FillRect(dc, &cap, reinterpret_cast<HBRUSH>(COLOR_ACTIVECAPTION + 1));
        int n = GetWindowTextLengthW(h);
        std::u16string title((size_t)n + 1, u'\0');
        GetWindowTextW(h, title.data(), n + 1);
        title.resize((size_t)n);
        LOGFONTW lf{};
        lf.lfHeight = -11;
        lf.lfWeight = FW_BOLD;
        std::char_traits<char16_t>::copy(lf.lfFaceName, u"Tahoma", 6);
        HFONT font = CreateFontIndirectW(&lf);
        HGDIOBJ old = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
        cap.left += 4;
        DrawTextW(dc, title.c_str(), n, &cap, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
        SelectObject(dc, old);
        DeleteObject(font);
    }
    ReleaseDC(h, dc);
}

void PaintTree(HWND h)
{
    if (!IsWindowVisible(h))
        return;
    PaintNonClient(h);
    if (Brush* b = AsBrush(reinterpret_cast<HGDIOBJ>(GetClassLongPtrW(h, GCLP_HBRBACKGROUND)))) {
        HDC dc = GetDC(h);
        RECT client;
        GetClientRect(h, &client);
        FillRect(dc, &client, b);
        ReleaseDC(h, dc);
    }
    RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_NOCHILDREN | RDW_UPDATENOW);
    if (!IsWindow(h))
        return;
    // Children from the bottom of the z-order up, so that the top one shows.
    std::vector<HWND> kids;
    for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        kids.push_back(c);
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        if (IsWindow(*it))
            PaintTree(*it);
}

cairo_surface_t* Render(HWND h)
{
    if (!IsWindow(h))
        return nullptr;
    KvGdiInstall();
    PaintTree(h);
    HWND root = RootOf(h);
    RECT rootRect = ScreenRect(root), wr = ScreenRect(h);
    cairo_surface_t* pic = PictureOf(root, rootRect);
    int w = std::max<LONG>(1, wr.right - wr.left), hh = std::max<LONG>(1, wr.bottom - wr.top);
    cairo_surface_t* out = NewSurface(w, hh);
    cairo_t* cr = cairo_create(out);
    cairo_set_source_surface(cr, pic, -(wr.left - rootRect.left), -(wr.top - rootRect.top));
    cairo_paint(cr);
    cairo_destroy(cr);
    return out;
}

}  // namespace

extern "C" {

void KvGdiInstall() noexcept { KvSetPaintDriver(&g_driver); }

BOOL KvRenderWindowToPng(HWND hWnd, const char* path) noexcept
{
    if (!path)
        return FALSE;
    try {
        cairo_surface_t* s = Render(hWnd);
        if (!s)
            return FALSE;
        bool ok = kvg::WritePngFile(s, path);
        cairo_surface_destroy(s);
        return ok;
    } catch (...) {
        return FALSE;
    }
}

HBITMAP KvRenderWindowToBitmap(HWND hWnd) noexcept
{
    try {
        cairo_surface_t* s = Render(hWnd);
        if (!s)
            return nullptr;
        Bitmap* b = NewBitmap(cairo_image_surface_get_width(s), cairo_image_surface_get_height(s), 32);
        if (b) {
            cairo_t* cr = cairo_create(b->surface);
            cairo_set_source_surface(cr, s, 0, 0);
            cairo_paint(cr);
            cairo_destroy(cr);
        }
        cairo_surface_destroy(s);
        return b;
    } catch (...) {
        return nullptr;
    }
}

}  // extern "C"
