// Blits with raster operations, pattern fills, DIB sections and DIB pixels.
// Image targets (memory bitmaps, window pictures) get exact ternary raster
// operations on their pixels; vector targets (PDF pages, metafiles) get the
// source painted, which is what printing needs.
#include "gdi_impl.h"
#include "bitmap_impl.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace kvg;

namespace {

// COLORREF keeps red in the low byte while the surface pixels keep it at bits 16 to 23, so red and
// blue change places: 0x0000FF becomes 0xFF0000.
uint32_t Rgb(COLORREF c) { return (uint32_t)((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c)); }

// Combines pattern, source and destination pixels bit by bit. The switch is a short cut for the
// common codes, and other codes go through the truth table below; both ways leave the top byte
// zero.
uint32_t Rop3(DWORD rop, uint32_t p, uint32_t s, uint32_t d)
{
    switch (rop) {
    case SRCCOPY: return s;
    case SRCAND: return s & d;
    case SRCPAINT: return s | d;
    case SRCINVERT: return s ^ d;
    case PATCOPY: return p;
    case PATINVERT: return p ^ d;
    case DSTINVERT: return ~d & 0xFFFFFF;
    case BLACKNESS: return 0;
    case WHITENESS: return 0xFFFFFF;
    case NOTSRCCOPY: return ~s & 0xFFFFFF;
    case MERGECOPY: return p & s;
    }
    // Bits 16 to 23 of the code are a truth table indexed by pattern*4 + source*2 + destination.
    unsigned code = (rop >> 16) & 0xFF;
    uint32_t r = 0;
    // Each set table bit adds the pixel bits that match its combination of p, s and d. For code
    // 0xFB only bit 2 is clear, so a result bit is 0 just where the source is 1 and both pattern
    // and destination are 0, which is p | ~s | d.
    for (unsigned i = 0; i < 8; ++i)
        if (code & (1u << i))
            r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    return r & 0xFFFFFF;
}

// Compares the table entries for source 1 with those for source 0; if they agree, the source
// cannot matter. SRCCOPY (0xCC) gives a difference, PATCOPY (0xF0) gives none.
bool UsesSource(DWORD rop) { return (((rop >> 2) ^ rop) & 0x330000) != 0; }
// The same test for the pattern, whose two halves of the table lie four bits apart: 0xF0 differs,
// 0xCC does not.
bool UsesPattern(DWORD rop) { return (((rop >> 4) ^ rop) & 0x0F0000) != 0; }

// The brush as a tile of pixels, aligned to the brush origin.
struct Tile {
    std::vector<uint32_t> px;
    int w = 1, h = 1;
    uint32_t At(int x, int y) const
    {
        // The remainder of a negative number is negative in C++, so w is added and the remainder
        // taken again. With w = 8, x = -3 gives 5, and the tile repeats evenly to the left of the
        // brush origin.
        int tx = ((x % w) + w) % w, ty = ((y % h) + h) % h;
        return px[(size_t)ty * w + tx];
    }
};

// Reduces the current brush to pixels that Blit can read through Tile::At. A missing or null brush
// becomes one zero pixel and a solid one a single colour; the others are painted once into a small
// surface and copied out.
Tile PatternTile(HDC dc)
{
    Tile t;
    Brush* b = dc->s.brush;
    if (!b || b->style == BS_NULL) {
        t.px = {0};
        return t;
    }
    if (b->style == BS_SOLID) {
        // A brush marked dcBrush has no fixed colour of its own here; it follows the colour now
        // set in the DC.
        COLORREF c = b->dcBrush ? dc->s.dcBrush : b->color;
        t.px = {Rgb(dc->monoTarget ? MonoOf(c) : c)};
        return t;
    }
    cairo_surface_t* s = NewSurface(8, 8);
    if (b->style == BS_PATTERN) {
        cairo_surface_destroy(s);
        // A pattern brush needs a tile of its bitmap's size, or the repeat would be cut at 8
        // pixels. The other styles keep the 8 by 8 surface.
        s = NewSurface(cairo_image_surface_get_width(b->pattern), cairo_image_surface_get_height(b->pattern));
    }
    cairo_t* cr = cairo_create(s);
    // SetBrushSource works on the DC, so the tile's context stands in for the DC's own while the
    // source is set. The swap back below must happen before cr is destroyed, or the DC would be
    // left with a dead context.
    std::swap(cr, dc->cr);
    int mode = dc->s.bkMode;
    // The tile has to hold a definite colour in every pixel, so the brush is set up in opaque mode
    // whatever the DC's mode is.
    dc->s.bkMode = OPAQUE;
    POINT org = dc->s.brushOrg;
    // The tile is built with a zero origin because Blit subtracts the brush origin when it calls
    // At; leaving it in place would shift the pattern twice.
    dc->s.brushOrg = POINT{0, 0};
    SetBrushSource(dc, b);
    dc->s.brushOrg = org;
    dc->s.bkMode = mode;
    std::swap(cr, dc->cr);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    t.w = cairo_image_surface_get_width(s);
    t.h = cairo_image_surface_get_height(s);
    t.px.resize((size_t)t.w * t.h);
    // Rows are copied one at a time, since cairo may pad a row beyond w * 4 bytes while px is
    // packed.
    for (int y = 0; y < t.h; ++y)
        std::memcpy(&t.px[(size_t)y * t.w], cairo_image_surface_get_data(s) + (size_t)y * cairo_image_surface_get_stride(s),
                    (size_t)t.w * 4);
    cairo_surface_destroy(s);
    return t;
}

// The source rectangle, scaled to the destination size and turned into the
// destination's colours (monochrome <-> colour through text/background colours).
cairo_surface_t* SourcePixels(HDC dst, HDC src, RECT sr, int w, int h, int stretchMode)
{
    cairo_surface_t* s = NewSurface(w, h);
    cairo_t* cr = cairo_create(s);
    // Black is the base for whatever the fill below leaves uncovered, for instance when the source
    // rectangle is empty.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    // An empty source side counts as 1 so that the division stays valid. A source 10 wide drawn
    // into 20 gives kx = 2.
    double kx = (double)w / std::max<LONG>(1, sr.right - sr.left), ky = (double)h / std::max<LONG>(1, sr.bottom - sr.top);
    cairo_scale(cr, kx, ky);
    // Moves the source rectangle's corner to 0,0. The source DC's origin is added because sr is in
    // device coordinates, while the target surface counts from its own corner.
    cairo_set_source_surface(cr, src->target, -(sr.left + src->origin.x), -(sr.top + src->origin.y));
    cairo_pattern_set_filter(cairo_get_source(cr), stretchMode == HALFTONE ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_rectangle(cr, 0, 0, sr.right - sr.left, sr.bottom - sr.top);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    // Colours are translated only when exactly one side is monochrome; two monochrome or two
    // colour DCs copy pixels unchanged.
    bool fromMono = src->monoTarget && !dst->monoTarget, toMono = dst->monoTarget && !src->monoTarget;
    if (fromMono || toMono) {
        uint32_t fg = Rgb(dst->s.text), bg = Rgb(dst->s.bk), key = Rgb(src->s.bk);
        unsigned char* data = cairo_image_surface_get_data(s);
        int stride = cairo_image_surface_get_stride(s);
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(data + (size_t)y * stride);
            for (int x = 0; x < w; ++x) {
                uint32_t v = row[x] & 0xFFFFFF;
                // Going to colour, black source pixels take the destination's text colour and
                // others its background colour. Going to monochrome, pixels equal to the source's
                // background colour become white and the rest black.
                row[x] = fromMono ? (v ? bg : fg) : (v == key ? 0xFFFFFF : 0);
            }
        }
        cairo_surface_mark_dirty(s);
    }
    return s;
}

// The one path behind the blit calls below. dr and sr are device rectangles; src may be null when
// the operation needs no source. A non-null transparent names the colour to leave out, compared
// after scaling and colour translation.
BOOL Blit(HDC dst, RECT dr, HDC src, RECT sr, DWORD rop, const COLORREF* transparent)
{
    if (!IsLiveDc(dst))
        return FALSE;
    bool needSrc = UsesSource(rop) || transparent;
    // Source pixels are read directly from memory, so the source has to be an image surface.
    if (needSrc && (!IsLiveDc(src) || !src->target || cairo_surface_get_type(src->target) != CAIRO_SURFACE_TYPE_IMAGE))
        return FALSE;
    // A program may have written straight into the DIB section's bytes, so they are brought into
    // the surface before it is read.
    if (needSrc && src->s.bitmap)
        src->s.bitmap->SyncFromDib();
    int w = dr.right - dr.left, h = dr.bottom - dr.top;
    // An empty destination, or a DC with nothing to draw on, counts as success with nothing done.
    if (w <= 0 || h <= 0 || !Ready(dst))
        return TRUE;
    cairo_surface_t* s = needSrc ? SourcePixels(dst, src, sr, w, h, dst->s.stretchMode) : nullptr;
    uint32_t key = transparent ? Rgb(*transparent) : 0;
    if (IsImageTarget(dst)) {
        const bool pattern = UsesPattern(rop);
        // The one-pixel tile only fills the variable when the operation ignores the pattern; At is
        // then not called.
        Tile pat = pattern ? PatternTile(dst) : Tile{{0}, 1, 1};
        // A plain copy (the off-screen pictures of the views) takes the
        // source's rows as they are.
        const bool copy = rop == SRCCOPY && !transparent && s;
        // The region is destroyed further down, so it belongs to this call. Cutting it to the
        // destination area also keeps y - dr.top and x - dr.left inside the w by h source surface.
        cairo_region_t* clip = EffectiveClip(dst);
        cairo_rectangle_int_t area{dr.left, dr.top, w, h};
        cairo_region_intersect_rectangle(clip, &area);
        // Cairo has to finish pending drawing before the pixels are touched directly, and be told
        // of the change afterwards with mark_dirty.
        cairo_surface_flush(dst->target);
        unsigned char* data = cairo_image_surface_get_data(dst->target);
        int stride = cairo_image_surface_get_stride(dst->target);
        int tw = cairo_image_surface_get_width(dst->target), th = cairo_image_surface_get_height(dst->target);
        const unsigned char* sdata = s ? cairo_image_surface_get_data(s) : nullptr;
        int sstride = s ? cairo_image_surface_get_stride(s) : 0;
        for (int i = 0; i < cairo_region_num_rectangles(clip); ++i) {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(clip, i, &r);
            for (int y = r.y; y < r.y + r.height; ++y) {
                // The clip is in device coordinates; adding the origin gives the surface row. Rows
                // outside the surface are skipped, as the clip alone does not promise to stay
                // within it.
                int ty = y + dst->origin.y;
                if (ty < 0 || ty >= th)
                    continue;
                auto* row = reinterpret_cast<uint32_t*>(data + (size_t)ty * stride);
                const uint32_t* srow = sdata ? reinterpret_cast<const uint32_t*>(sdata + (size_t)(y - dr.top) * sstride) : nullptr;
                if (copy) {
                    // The bounds test of the slower loop, done once per row: x + origin.x stays
                    // within 0 and tw. With an origin of -5 the row starts at x = 5 at the
                    // earliest.
                    const int x0 = std::max(r.x, -dst->origin.x), x1 = std::min(r.x + r.width, tw - dst->origin.x);
                    for (int x = x0; x < x1; ++x)
                        row[x + dst->origin.x] = srow[x - dr.left] & 0xFFFFFF;
                    continue;
                }
                for (int x = r.x; x < r.x + r.width; ++x) {
                    int tx = x + dst->origin.x;
                    if (tx < 0 || tx >= tw)
                        continue;
                    uint32_t sv = srow ? srow[x - dr.left] & 0xFFFFFF : 0;
                    // Pixels of the transparent colour leave the destination as it was, before any
                    // raster operation.
                    if (transparent && sv == key)
                        continue;
                    uint32_t pv = pattern ? pat.At(x - dst->s.brushOrg.x, y - dst->s.brushOrg.y) : 0;
                    row[tx] = Rop3(rop, pv, sv, row[tx] & 0xFFFFFF);
                }
            }
        }
        cairo_region_destroy(clip);
        cairo_surface_mark_dirty(dst->target);
    } else {
        cairo_t* cr = dst->cr;
        // With a source present the raster operation is not consulted: the scaled pixels are
        // painted over what is there.
        if (s) {
            cairo_surface_t* paint = s;
            if (transparent) {
                // Vector targets take the transparent colour as alpha.
                paint = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
                cairo_surface_flush(paint);
                for (int y = 0; y < h; ++y) {
                    auto* in = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + (size_t)y * cairo_image_surface_get_stride(s));
                    auto* out = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(paint) + (size_t)y * cairo_image_surface_get_stride(paint));
                    for (int x = 0; x < w; ++x)
                        out[x] = (in[x] & 0xFFFFFF) == key ? 0 : (0xFF000000u | in[x]);
                }
                cairo_surface_mark_dirty(paint);
            }
            cairo_set_source_surface(cr, paint, dr.left, dr.top);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
            cairo_rectangle(cr, dr.left, dr.top, w, h);
            cairo_fill(cr);
            // Only the temporary alpha copy is released here; s itself is released at the end for
            // both kinds of target.
            if (paint != s)
                cairo_surface_destroy(paint);
        } else if (rop == BLACKNESS || rop == WHITENESS) {
            FillDevRectColor(dst, dr.left, dr.top, dr.right, dr.bottom, rop == BLACKNESS ? 0 : 0xFFFFFF);
        } else if (rop == DSTINVERT || rop == PATINVERT) {
            // Difference with white gives 255 - d, the inverted colour. For a pattern channel of 0
            // or 255 the difference equals the exclusive or: 255 - d is 255 ^ d, and 0 leaves d.
            cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
            if (rop == DSTINVERT)
                cairo_set_source_rgb(cr, 1, 1, 1);
            else
                SetBrushSource(dst, dst->s.brush);
            cairo_rectangle(cr, dr.left, dr.top, w, h);
            cairo_fill(cr);
        } else {
            // Other operations without a source come out as a plain fill with the brush.
            FillDevRect(dst, dr.left, dr.top, dr.right, dr.bottom, dst->s.brush);
        }
    }
    if (s)
        cairo_surface_destroy(s);
    return TRUE;
}

RECT DevArea(HDC dc, int x, int y, int w, int h) { return DevRect(dc, RECT{x, y, x + w, y + h}); }

}  // namespace

namespace kvg {

// Bytes per DIB row, rounded up to a multiple of 4. Ten pixels at 24 bits need 30 bytes and take
// 32; ten at 1 bit need 2 and take 4.
static int DibStride(int width, int bpp) { return ((width * bpp + 31) / 32) * 4; }

// Copies the bytes a program sees through a DIB section into the surface that drawing uses. It
// must run before the surface is read, as Blit, GetDIBits and SurfaceOf do. Bitmaps without DIB
// bytes are left alone.
void Bitmap::SyncFromDib()
{
    if (dib.empty())
        return;
    bool topDown = dibHeader.biHeight < 0;
    int bpp = dibHeader.biBitCount, stride = DibStride(width, bpp);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    int sstride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        // A positive height means the bottom row comes first, so for a height of 4, surface row 0
        // is read from DIB row 3.
        const unsigned char* in = dib.data() + (size_t)(topDown ? y : height - 1 - y) * stride;
        auto* out = reinterpret_cast<uint32_t*>(data + (size_t)y * sstride);
        for (int x = 0; x < width; ++x) {
            // DIB bytes run blue, green, red, which gives 0xRRGGBB; a fourth byte is dropped. At 1
            // bit the leftmost pixel is the highest bit, so x = 10 is mask 0x20 of byte 1, and a
            // set bit is white.
            if (bpp == 32)
                out[x] = in[x * 4] | (in[x * 4 + 1] << 8) | (in[x * 4 + 2] << 16);
            else if (bpp == 24)
                out[x] = in[x * 3] | (in[x * 3 + 1] << 8) | (in[x * 3 + 2] << 16);
            else
                out[x] = (in[x / 8] & (0x80 >> (x % 8))) ? 0xFFFFFF : 0;
        }
    }
    cairo_surface_mark_dirty(surface);
}

// The way back: surface pixels go into the DIB bytes with the same row order and layout as
// SyncFromDib. The vector is written in place, so the pointer given out by CreateDIBSection stays
// good.
void Bitmap::SyncToDib()
{
    if (dib.empty())
        return;
    bool topDown = dibHeader.biHeight < 0;
    int bpp = dibHeader.biBitCount, stride = DibStride(width, bpp);
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int sstride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        unsigned char* out = dib.data() + (size_t)(topDown ? y : height - 1 - y) * stride;
        auto* in = reinterpret_cast<const uint32_t*>(data + (size_t)y * sstride);
        for (int x = 0; x < width; ++x) {
            uint32_t v = in[x];
            if (bpp == 32) {
                out[x * 4] = v & 0xFF;
                out[x * 4 + 1] = (v >> 8) & 0xFF;
                out[x * 4 + 2] = (v >> 16) & 0xFF;
                out[x * 4 + 3] = 0;
            } else if (bpp == 24) {
                out[x * 3] = v & 0xFF;
                out[x * 3 + 1] = (v >> 8) & 0xFF;
                out[x * 3 + 2] = (v >> 16) & 0xFF;
            } else if (v & 0xFFFFFF) {
                // Eight pixels share a byte, so only this pixel's bit is set or cleared. Whatever
                // is not black becomes a set bit.
                out[x / 8] |= (unsigned char)(0x80 >> (x % 8));
            } else {
                out[x / 8] &= (unsigned char)~(0x80 >> (x % 8));
            }
        }
    }
}

}  // namespace kvg

extern "C" {

BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int xSrc, int ySrc, DWORD rop) noexcept
{
    if (!IsLiveDc(dst))
        return FALSE;
    try {
        RECT sr{};
        // Operations without a source may come with a null source DC; the rectangle then stays
        // empty and Blit decides whether that is acceptable.
        if (IsLiveDc(src)) {
            // The source extent follows the destination's logical size in the source's mapping.
            sr = DevArea(src, xSrc, ySrc, w, h);
        }
        return Blit(dst, DevArea(dst, x, y, w, h), src, sr, rop, nullptr);
    } catch (...) {
        return FALSE;
    }
}

BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int xSrc, int ySrc, int wSrc, int hSrc, DWORD rop) noexcept
{
    if (!IsLiveDc(dst))
        return FALSE;
    try {
        // Source and destination extents are converted separately, each in its own DC's mapping;
        // SourcePixels works out the scale from the two results.
        RECT sr = IsLiveDc(src) ? DevArea(src, xSrc, ySrc, wSrc, hSrc) : RECT{};
        return Blit(dst, DevArea(dst, x, y, w, h), src, sr, rop, nullptr);
    } catch (...) {
        return FALSE;
    }
}

BOOL TransparentBlt(HDC dst, int x, int y, int w, int h, HDC src, int xSrc, int ySrc, int wSrc, int hSrc,
                    UINT transparent) noexcept
{
    if (!IsLiveDc(dst) || !IsLiveDc(src) || w <= 0 || h <= 0 || wSrc <= 0 || hSrc <= 0)
        return FALSE;
    try {
        // The top byte is cleared so that the key is a plain colour. SRCCOPY makes Blit copy every
        // pixel that differs from it.
        COLORREF key = transparent & 0xFFFFFF;
        return Blit(dst, DevArea(dst, x, y, w, h), src, DevArea(src, xSrc, ySrc, wSrc, hSrc), SRCCOPY, &key);
    } catch (...) {
        return FALSE;
    }
}

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) noexcept
{
    // There is no source DC to read, so operations that depend on one are refused: SRCCOPY fails
    // here, PATCOPY passes.
    if (!IsLiveDc(hdc) || UsesSource(rop))
        return FALSE;
    try {
        return Blit(hdc, DevArea(hdc, x, y, w, h), nullptr, RECT{}, rop, nullptr);
    } catch (...) {
        return FALSE;
    }
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* bmi, UINT usage, void** bits, HANDLE section, DWORD) noexcept
{
    // Cleared first, so that a failure of any kind leaves the caller with null rather than an old
    // pointer.
    if (bits)
        *bits = nullptr;
    if (!bmi || section || usage != DIB_RGB_COLORS)
        return nullptr;
    const BITMAPINFOHEADER& h = bmi->bmiHeader;
    int bpp = h.biBitCount;
    // INT32_MIN is refused because its absolute value does not fit an int.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || (bpp != 1 && bpp != 24 && bpp != 32) ||
        (h.biCompression != BI_RGB && !(bpp == 32 && h.biCompression == BI_BITFIELDS)) || h.biWidth <= 0 ||
        h.biHeight == 0 || h.biHeight == INT32_MIN)
        return nullptr;
    try {
        int height = std::abs(h.biHeight);
        // The drawing surface is 1 or 32 bits deep; a 24-bit section keeps its own depth only in
        // dibHeader, which the Sync methods go by.
        Bitmap* b = NewBitmap(h.biWidth, height, bpp == 1 ? 1 : 32);
        if (!b)
            return nullptr;
        // The height keeps its sign here, since that is what records the row order.
        b->dibHeader = h;
        b->dibHeader.biSize = sizeof(BITMAPINFOHEADER);
        b->dibHeader.biSizeImage = (DWORD)(DibStride(h.biWidth, bpp) * height);
        b->dib.assign(b->dibHeader.biSizeImage, 0);
        // The caller writes through this pointer while the bitmap lives, so dib must not be
        // resized after this. The memory belongs to the bitmap and goes with it.
        if (bits)
            *bits = b->dib.data();
        return b;
    } catch (...) {
        return nullptr;
    }
}

HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* bmi,
                       UINT usage) noexcept
{
    if (!header)
        return nullptr;
    // Without initial pixels only the size in the header counts, and the result is a bitmap
    // compatible with the DC. With them, size and format come from bmi instead.
    if (!(init & 4 /*CBM_INIT*/) || !bits || !bmi)
        return CreateCompatibleBitmap(hdc, header->biWidth, std::abs(header->biHeight));
    if (usage != DIB_RGB_COLORS)
        return nullptr;
    try {
        return DecodeDibUnchecked(bmi, bits);
    } catch (...) {
        return nullptr;
    }
}

int GetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, BITMAPINFO* bmi, UINT usage) noexcept
{
    Bitmap* b = AsBitmap(bitmap);
    if (!b || !bmi || usage != DIB_RGB_COLORS)
        return 0;
    BITMAPINFOHEADER& h = bmi->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER))
        return 0;
    // A call without a buffer is a question: the header is filled in with the size and format, and
    // no pixels are copied.
    if (!bits) {
        h.biWidth = b->width;
        h.biHeight = b->height;
        h.biPlanes = 1;
        h.biBitCount = b->bpp == 1 ? 1 : 32;
        h.biCompression = BI_RGB;
        h.biSizeImage = (DWORD)(DibStride(b->width, h.biBitCount) * b->height);
        return b->height;
    }
    int bpp = h.biBitCount;
    if ((bpp != 24 && bpp != 32) || h.biCompression != BI_RGB || h.biWidth != b->width)
        return 0;
    b->SyncFromDib();
    bool topDown = h.biHeight < 0;
    int stride = DibStride(b->width, bpp);
    // The range is cut at the bitmap's height, so a start at or past the end copies nothing and
    // returns 0.
    UINT last = std::min<UINT>((UINT)b->height, start + lines);
    cairo_surface_flush(b->surface);
    const unsigned char* data = cairo_image_surface_get_data(b->surface);
    int sstride = cairo_image_surface_get_stride(b->surface);
    UINT done = 0;
    for (UINT line = start; line < last; ++line, ++done) {
        // Line numbers count from the bottom for bottom-up DIBs.
        int y = topDown ? (int)line : b->height - 1 - (int)line;
        auto* in = reinterpret_cast<const uint32_t*>(data + (size_t)y * sstride);
        // Output rows are packed from the start of the buffer whatever the first line is. For a
        // height of 10 and a start of 2, bottom-up, surface row 7 goes to output row 0.
        unsigned char* out = static_cast<unsigned char*>(bits) + (size_t)done * stride;
        for (int x = 0; x < b->width; ++x) {
            out[x * (bpp / 8)] = in[x] & 0xFF;
            out[x * (bpp / 8) + 1] = (in[x] >> 8) & 0xFF;
            out[x * (bpp / 8) + 2] = (in[x] >> 16) & 0xFF;
            if (bpp == 32)
                out[x * 4 + 3] = 0;
        }
    }
    return (int)done;
}

// Decodes the DIB into a temporary bitmap, selects it into a memory DC and leaves scaling,
// clipping and raster operation to StretchBlt.
int StretchDIBits(HDC hdc, int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc, int hSrc,
                  const void* bits, const BITMAPINFO* bmi, UINT usage, DWORD rop) noexcept
{
    if (!IsLiveDc(hdc) || !bits || !bmi || usage != DIB_RGB_COLORS)
        return 0;
    try {
        Bitmap* b = DecodeDibUnchecked(bmi, bits);
        if (!b)
            return 0;
        HDC mem = CreateCompatibleDC(hdc);
        HGDIOBJ old = SelectObject(mem, b);
        // Source y counts from the bottom of a bottom-up DIB.
        int h = b->height;
        // The surface counts from the top, so a bottom-up offset is turned over: with h = 100,
        // ySrc = 10 and hSrc = 20, the copy starts at row 70.
        int sy = bmi->bmiHeader.biHeight > 0 ? h - ySrc - hSrc : ySrc;
        StretchBlt(hdc, xDest, yDest, wDest, hDest, mem, xSrc, sy, wSrc, hSrc, rop);
        // The bitmap has to leave the DC before it is deleted, and the DC gets back the object it
        // started with.
        SelectObject(mem, old);
        DeleteDC(mem);
        DeleteObject(b);
        return hSrc;
    } catch (...) {
        return 0;
    }
}

}  // extern "C"
