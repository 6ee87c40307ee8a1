// The paint driver under the window layer: every top-level window has a
// picture (an image surface of its size) that its device contexts draw into;
// a child window's DC draws into its root's picture, moved to the child's
// place and clipped to it. Rendering a window paints it and its children
// (background, WM_ERASEBKGND, WM_PAINT) and writes the picture out; a top-
// level window is written to PNG in strips of rows: while a strip is drawn
// its rows are the window's whole picture, so what a window draws costs the
// memory of one strip whatever the window's size.
#include "gdi_impl.h"
#include "png_rows.h"
#include "text_impl.h"

#include <kvgdi/imagelist.h>
#include <kvwin/paint.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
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

// The strip of a top-level window being written: its rows top..bottom (in
// the window) are drawn on `surface`, and nothing else of it is drawn.
struct Strip {
    HWND root = nullptr;
    int top = 0, bottom = 0;
    cairo_surface_t* surface = nullptr;
};
Strip g_strip;

// A strip holds about this many bytes of pixels, and at least 240 rows. Its
// rows are a multiple of 24, so that dotted and dashed lines drawn from a
// strip's top go on in the pattern they have from the window's top. A
// window of the usual sizes is one strip, painted once.
constexpr int kStripBytes = 8 << 20;
constexpr int kMinStripRows = 240;
constexpr int kPatternRows = 24;

int StripRows(int width)
{
    return std::max(kMinStripRows, kStripBytes / (4 * std::max(width, 1)) / kPatternRows * kPatternRows);
}

cairo_surface_t* PictureOf(HWND root, const RECT& wr)
{
    if (root == g_strip.root)
        return g_strip.surface;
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
        if (root == g_strip.root) {
            RECT rows{area.left, g_strip.top - dc->origin.y, area.right, g_strip.bottom - dc->origin.y}, x;
            IntersectRect(&x, &area, &rows);
            area = x;
            dc->origin.y -= g_strip.top;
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

// Part of a bitmap drawn at (x, y) with the pixels of colour `key` left
// out. A disabled picture keeps only its dark pixels, drawn flat and
// embossed: the highlight colour one pixel down and right, the shadow colour
// over it.
void DrawKeyed(HDC hdc, Bitmap* b, RECT part, int x, int y, COLORREF key, bool disabled)
{
    RECT whole{0, 0, b->width, b->height};
    if (!IntersectRect(&part, &part, &whole) || !Ready(hdc))
        return;
    b->SyncFromDib();
    cairo_surface_flush(b->surface);
    const int w = part.right - part.left, h = part.bottom - part.top;
    const uint32_t keyRgb = (GetRValue(key) << 16) | (GetGValue(key) << 8) | GetBValue(key);
    auto layer = [&](COLORREF flat, int dx, int dy) {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_surface_flush(s);
        const uint32_t flatRgb = (GetRValue(flat) << 16) | (GetGValue(flat) << 8) | GetBValue(flat);
        for (int row = 0; row < h; ++row) {
            auto* in = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(b->surface) +
                                                         (part.top + row) * cairo_image_surface_get_stride(b->surface));
            auto* out = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + row * cairo_image_surface_get_stride(s));
            for (int col = 0; col < w; ++col) {
                const uint32_t v = in[part.left + col] & 0xFFFFFF;
                const int light = int((v >> 16) & 0xFF) + int((v >> 8) & 0xFF) + int(v & 0xFF);
                if (v == keyRgb || (disabled && light >= 3 * 0xC0))
                    out[col] = 0;
                else
                    out[col] = 0xFF000000u | (disabled ? flatRgb : v);
            }
        }
        cairo_surface_mark_dirty(s);
        const double dx0 = std::round(DevX(hdc, x + dx)), dy0 = std::round(DevY(hdc, y + dy));
        cairo_set_source_surface(hdc->cr, s, dx0, dy0);
        cairo_pattern_set_filter(cairo_get_source(hdc->cr), CAIRO_FILTER_NEAREST);
        cairo_rectangle(hdc->cr, dx0, dy0, w, h);
        cairo_fill(hdc->cr);
        cairo_surface_destroy(s);
    };
    if (disabled) {
        layer(GetSysColor(COLOR_BTNHIGHLIGHT), 1, 1);
        layer(GetSysColor(COLOR_BTNSHADOW), 0, 0);
    } else {
        layer(0, 0, 0);
    }
}

void DrawIconBytes(HDC hdc, const void* bytes, DWORD size, const RECT* rc, BOOL disabled)
{
    if (!IsLiveDc(hdc) || !rc)
        return;
    HBITMAP picture = KvLoadBitmapFromMemory(bytes, size);
    Bitmap* b = AsBitmap(picture);
    if (!b)
        return;
    try {
        b->SyncFromDib();
        cairo_surface_flush(b->surface);
        const auto* first = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(b->surface));
        const COLORREF key = RGB((*first >> 16) & 0xFF, (*first >> 8) & 0xFF, *first & 0xFF);
        const int x = rc->left + (rc->right - rc->left - b->width) / 2;
        const int y = rc->top + (rc->bottom - rc->top - b->height) / 2;
        DrawKeyed(hdc, b, RECT{0, 0, b->width, b->height}, x, y, key, disabled != FALSE);
    } catch (...) {
    }
    DeleteObject(picture);
}

void DrawStripPicture(HDC hdc, HINSTANCE instance, UINT_PTR id, int index, int cx, int cy, int x, int y,
                      BOOL disabled)
{
    if (!IsLiveDc(hdc) || index < 0 || cx <= 0 || cy <= 0)
        return;
    // A resource is loaded for each drawing: tool bars are small, and a
    // bar keeps no drawing object that would outlive the drawing layer.
    HBITMAP loaded = instance ? KvLoadBitmapW(instance, MAKEINTRESOURCEW(id)) : nullptr;
    Bitmap* b = AsBitmap(instance ? loaded : reinterpret_cast<HBITMAP>(id));
    try {
        if (b)
            DrawKeyed(hdc, b, RECT{index * cx, 0, index * cx + cx, cy}, x, y, RGB(192, 192, 192), disabled != FALSE);
    } catch (...) {
    }
    if (loaded)
        DeleteObject(loaded);
}

void DrawListPicture(HDC hdc, HIMAGELIST list, int index, int x, int y)
{
    ImageList_Draw(list, index, hdc, x, y, ILD_TRANSPARENT);
}

const KvPaintDriver g_driver{Acquire,          Release,         TextExtent,      KvLoadImageW,
                             nullptr,          FillRectColour,  DrawControlText, FillBrush,
                             DeviceTextColour, DrawIconBytes,   DrawStripPicture, DrawListPicture};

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
    if (GetWindowLongPtrW(h, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL))
        SendMessageW(h, WM_NCPAINT, 1, 0);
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

cairo_status_t WriteToFile(void* file, const unsigned char* data, unsigned int length)
{
    return std::fwrite(data, 1, length, static_cast<std::FILE*>(file)) == length ? CAIRO_STATUS_SUCCESS
                                                                                : CAIRO_STATUS_WRITE_ERROR;
}

// Paints a top-level window strip by strip and hands each strip's rows to
// the encoder as soon as they are drawn. The window's own picture is left
// as it was.
bool RenderStripsToPng(HWND root, cairo_write_func_t write, void* closure)
{
    const RECT wr = ScreenRect(root);
    const int w = std::max<LONG>(1, wr.right - wr.left), h = std::max<LONG>(1, wr.bottom - wr.top);
    const int rows = StripRows(w);
    cairo_surface_t* surface = NewSurface(w, std::min(h, rows));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    PngRowWriter png(write, closure, w, h);
    bool ok = true;
    for (int top = 0; ok && top < h && IsWindow(root); top += rows) {
        const int bottom = std::min(h, top + rows);
        FillSurface(surface, GetSysColor(COLOR_WINDOW));
        g_strip = Strip{root, top, bottom, surface};
        try {
            PaintTree(root);
        } catch (...) {
            ok = false;
        }
        g_strip = Strip{};
        cairo_surface_flush(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = top; ok && y < bottom; ++y)
            ok = png.Row(reinterpret_cast<const uint32_t*>(data + size_t(y - top) * size_t(stride)));
    }
    cairo_surface_destroy(surface);
    return png.Finish() && ok;
}

}  // namespace

extern "C" {

void KvGdiInstall() noexcept { KvSetPaintDriver(&g_driver); }

BOOL KvRenderWindowToPng(HWND hWnd, const char* path) noexcept
{
    if (!path)
        return FALSE;
    try {
        if (IsWindow(hWnd) && RootOf(hWnd) == hWnd) {
            KvGdiInstall();
            std::FILE* file = std::fopen(path, "wb");
            if (!file)
                return FALSE;
            bool ok = RenderStripsToPng(hWnd, WriteToFile, file);
            ok = std::fclose(file) == 0 && ok;
            return ok;
        }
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
