// Image lists keep each picture as a surface with alpha: masked pixels are
// transparent, so drawing works the same on bitmaps, windows and PDF pages.
#include "gdi_impl.h"

#include <kvgdi/imagelist.h>

#include <cmath>
#include <unordered_set>
#include <utility>

// Cuts bitmaps into equally sized pictures and draws them on device contexts. Lists() holds the
// address of each existing list, and the calls that take a list look it up there through Live()
// first, so an unknown or destroyed handle is refused without being read. Both Add calls go
// through AddTiles, which turns the mask or key colour into alpha, after which the source bitmaps
// are no longer needed. The list owns the resulting surfaces until ImageList_Remove or
// ImageList_Destroy releases them.
struct KvImageList {
    int cx = 0, cy = 0;
    // ILC_MASK is the flag consulted here: without it masks and key colours are ignored and
    // pictures are opaque.
    UINT flags = 0;
    // CLR_NONE means no background: clear pixels let the target show through.
    COLORREF bk = CLR_NONE;
    std::vector<cairo_surface_t*> images;  // ARGB32
};

using namespace kvg;

namespace {

std::unordered_set<const void*>& Lists()
{
    // The set is never freed, so it still exists for calls made while static objects are being
    // destroyed.
    static auto* s = new std::unordered_set<const void*>();
    return *s;
}

KvImageList* Live(HIMAGELIST l) { return l && Lists().count(l) ? l : nullptr; }

// Appends the tiles from left to right and returns the index of the first, or -1 if not even one
// fits. With cx 16, an image 50 pixels wide gives 3 tiles and its last 2 columns are dropped, as
// are rows below cy.
int AddTiles(KvImageList* l, Bitmap* image, Bitmap* mask, const COLORREF* key)
{
    // A DIB section's caller may have written to its own pixels, so they are brought into the
    // surface before it is read.
    image->SyncFromDib();
    int n = image->width / l->cx;
    if (n <= 0 || image->height < l->cy)
        return -1;
    int first = (int)l->images.size();
    cairo_surface_flush(image->surface);
    if (mask)
        cairo_surface_flush(mask->surface);
    // A COLORREF has red in the low byte, cairo's pixels have it in bits 16 to 23: red 0x0000FF
    // becomes 0xFF0000.
    uint32_t keyRgb = key ? (GetRValue(*key) << 16) | (GetGValue(*key) << 8) | GetBValue(*key) : 0;
    for (int i = 0; i < n; ++i) {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, l->cx, l->cy);
        cairo_surface_flush(s);
        for (int y = 0; y < l->cy; ++y) {
            auto* in = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(image->surface) +
                                                         y * cairo_image_surface_get_stride(image->surface));
            // Rows below a shorter mask, and columns to the right of a narrower one, count as
            // opaque.
            const uint32_t* m = mask && y < mask->height
                                    ? reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(mask->surface) +
                                                                        y * cairo_image_surface_get_stride(mask->surface))
                                    : nullptr;
            auto* out = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
            for (int x = 0; x < l->cx; ++x) {
                int sx = i * l->cx + x;
                // The top byte of an RGB24 pixel is undefined, so it is cut off before comparing
                // with the key.
                uint32_t v = in[sx] & 0xFFFFFF;
                // Mask bitmaps mark transparent pixels white.
                bool clear = (l->flags & ILC_MASK) &&
                             ((m && sx < mask->width && (m[sx] & 0xFFFFFF)) || (key && v == keyRgb));
                // ARGB32 is premultiplied. Alpha is either 0 or 255 here, so colours need no
                // scaling, but a clear pixel must be zero in all its channels.
                out[x] = clear ? 0 : 0xFF000000u | v;
            }
        }
        // Cairo has to be told about pixels written behind its back.
        cairo_surface_mark_dirty(s);
        l->images.push_back(s);
    }
    return first;
}

}  // namespace

extern "C" {

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int) noexcept
{
    if (cx <= 0 || cy <= 0)
        return nullptr;
    try {
        auto* l = new KvImageList();
        l->cx = cx;
        l->cy = cy;
        l->flags = flags;
        Lists().insert(l);
        return l;
    } catch (...) {
        return nullptr;
    }
}

BOOL ImageList_Destroy(HIMAGELIST list) noexcept
{
    KvImageList* l = Live(list);
    if (!l)
        return FALSE;
    for (auto* s : l->images)
        cairo_surface_destroy(s);
    Lists().erase(l);
    delete l;
    return TRUE;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) noexcept
{
    KvImageList* l = Live(list);
    Bitmap* b = AsBitmap(image);
    if (!l || !b)
        return -1;
    try {
        // AsBitmap gives null for a missing or invalid mask, and the pictures are then added
        // opaque.
        return AddTiles(l, b, AsBitmap(mask), nullptr);
    } catch (...) {
        return -1;
    }
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask) noexcept
{
    KvImageList* l = Live(list);
    Bitmap* b = AsBitmap(image);
    if (!l || !b)
        return -1;
    try {
        COLORREF key = mask & 0xFFFFFF;
        return AddTiles(l, b, nullptr, &key);
    } catch (...) {
        return -1;
    }
}

BOOL ImageList_Remove(HIMAGELIST list, int index) noexcept
{
    KvImageList* l = Live(list);
    // Index -1 is valid and empties the list. Removing one picture moves the later ones down by
    // one index.
    if (!l || index < -1 || index >= (int)l->images.size())
        return FALSE;
    if (index == -1) {
        for (auto* s : l->images)
            cairo_surface_destroy(s);
        l->images.clear();
    } else {
        cairo_surface_destroy(l->images[(size_t)index]);
        l->images.erase(l->images.begin() + index);
    }
    return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST list) noexcept
{
    KvImageList* l = Live(list);
    return l ? (int)l->images.size() : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) noexcept
{
    KvImageList* l = Live(list);
    if (!l || !cx || !cy)
        return FALSE;
    *cx = l->cx;
    *cy = l->cy;
    return TRUE;
}

COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF color) noexcept
{
    KvImageList* l = Live(list);
    return l ? std::exchange(l->bk, color) : CLR_NONE;
}

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC hdc, int x, int y, UINT style) noexcept
{
    KvImageList* l = Live(list);
    if (!l || !IsLiveDc(hdc) || index < 0 || index >= (int)l->images.size())
        return FALSE;
    // Having nothing to draw on, as with a printer DC outside a page, counts as success.
    if (!Ready(hdc))
        return TRUE;
    // Only the position is mapped; the picture keeps its size in device pixels whatever the DC's
    // scale. Whole coordinates keep its pixels aligned with the device's.
    double dx = std::round(DevX(hdc, x)), dy = std::round(DevY(hdc, y));
    cairo_t* cr = hdc->cr;
    bool masked = (l->flags & ILC_MASK) && !(style & ILD_IMAGE);
    if (style & ILD_MASK) {
        // The mask itself: black where the picture is, white where it is clear.
        FillDevRectColor(hdc, dx, dy, dx + l->cx, dy + l->cy, 0xFFFFFF);
        // Black is painted through the picture's alpha, so opaque pixels turn black and clear ones
        // stay white.
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_mask_surface(cr, l->images[(size_t)index], dx, dy);
        return TRUE;
    }
    // An unmasked draw always fills the cell first, in black if no background colour is set, so
    // clear pixels never show the target.
    if (!masked || (l->bk != CLR_NONE && !(style & ILD_TRANSPARENT)))
        FillDevRectColor(hdc, dx, dy, dx + l->cx, dy + l->cy, l->bk == CLR_NONE ? 0 : l->bk);
    cairo_set_source_surface(cr, l->images[(size_t)index], dx, dy);
    // The filter belongs to the source pattern, so it must be set after the source and again for
    // each draw.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr, dx, dy, l->cx, l->cy);
    cairo_fill(cr);
    return TRUE;
}

}  // extern "C"
