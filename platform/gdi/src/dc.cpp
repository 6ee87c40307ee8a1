// Device contexts: creation, attributes, SaveDC/RestoreDC, mapping modes,
// regions and clipping, and the colour, pen and brush set-up that every
// drawing call shares.
#include "gdi_impl.h"

#include <kvcom/text.h>

#include <algorithm>
#include <utility>
#include <vector>
#include <cmath>

namespace kvg {

// Backs a GDI-style C interface with cairo: each device context pairs a block of drawing state
// with a cairo surface and a context that is created on demand. Setters change plain state, and
// colours, pens and brushes reach cairo at the next drawing call. Drawing starts with Ready, which
// builds the cairo context and reapplies transform and clip when clipDirty is set; ApplyPen and
// SetBrushSource rely on that having happened. Logical coordinates go through the window and
// viewport mapping to device units, the units in which clips are stored. Regions are registered
// handles around cairo regions, and the clip functions copy them instead of sharing them.
HDC NewDc(DcKind kind)
{
    auto* dc = new KvDeviceContext();
    dc->kind = kind;
    dc->s.pen = StockPen(BLACK_PEN);
    dc->s.brush = StockBrush(WHITE_BRUSH);
    dc->s.font = StockFont(SYSTEM_FONT);
    RegisterDc(dc);
    return dc;
}

// Releases the clip a state owns and clears the pointer. FreeDc runs it on the live state and on
// the saved ones, each of which holds a separate clip copy.
static void FreeState(DcState& s)
{
    if (s.clip)
        cairo_region_destroy(s.clip);
    s.clip = nullptr;
}

// The handle leaves the registry before anything is released. The selected bitmap gives back its
// selection count and is synced while the DC still holds its surface.
void FreeDc(HDC dc)
{
    UnregisterDc(dc);
    if (dc->s.bitmap) {
        --dc->s.bitmap->selected;
        dc->s.bitmap->SyncToDib();
    }
    FreeState(dc->s);
    for (auto& s : dc->saved)
        FreeState(s);
    if (dc->cr)
        cairo_destroy(dc->cr);
    if (dc->sysClip)
        cairo_region_destroy(dc->sysClip);
    if (dc->target)
        cairo_surface_destroy(dc->target);
    delete dc;
}

// Points the DC at another surface and holds a reference of its own, so the caller keeps the one
// it passed in. A null target leaves the DC unable to draw, as Ready then returns false.
void SetTarget(HDC dc, cairo_surface_t* target)
{
    // The cairo context is bound to the old surface, so it cannot be kept. Ready creates a new one
    // at the next drawing call.
    if (dc->cr)
        cairo_destroy(dc->cr);
    dc->cr = nullptr;
    // The new surface is referenced before the old one is released. In the other order, setting
    // the same surface again could drop its last reference and leave a dangling pointer.
    if (target)
        cairo_surface_reference(target);
    if (dc->target)
        cairo_surface_destroy(dc->target);
    dc->target = target;
    dc->clipDirty = true;
}

// Needed after a change to origin, unit, bounds or sysClip, since Ready reads these only while the
// flag is set.
void MarkClipDirty(HDC dc) { dc->clipDirty = true; }

// Computes the area that can be drawn on: sysClip if there is one, else the bounds, narrowed by
// the application's clip. The result is a new region that the caller must destroy.
cairo_region_t* EffectiveClip(HDC dc)
{
    cairo_region_t* r;
    if (dc->sysClip) {
        r = cairo_region_copy(dc->sysClip);
    } else {
        cairo_rectangle_int_t b{dc->bounds.left, dc->bounds.top, dc->bounds.right - dc->bounds.left,
                                dc->bounds.bottom - dc->bounds.top};
        r = cairo_region_create_rectangle(&b);
    }
    if (dc->s.clip)
        cairo_region_intersect(r, dc->s.clip);
    return r;
}

// Prepares the cairo context for one drawing operation and returns false if there is no surface.
// Transform and clip are rebuilt when marked dirty, while path and operator are reset on each
// call.
bool Ready(HDC dc)
{
    if (!dc->target)
        return false;
    if (!dc->cr) {
        // A fresh context has neither transform nor clip, so the rebuild below is forced.
        dc->cr = cairo_create(dc->target);
        dc->clipDirty = true;
    }
    if (dc->clipDirty) {
        cairo_t* cr = dc->cr;
        // A cairo clip can only shrink, so the old one must be reset before a wider one can take
        // effect.
        cairo_reset_clip(cr);
        cairo_identity_matrix(cr);
        // Scaling comes before the translation, so origin counts in unscaled device units. With
        // unit 2 and origin.x 10, device x 5 lands at (5 + 10) * 2 = 30 on the surface.
        cairo_scale(cr, dc->unit, dc->unit);
        cairo_translate(cr, dc->origin.x, dc->origin.y);
        cairo_region_t* clip = EffectiveClip(dc);
        int n = cairo_region_num_rectangles(clip);
        cairo_new_path(cr);
        for (int i = 0; i < n; ++i) {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(clip, i, &r);
            cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        }
        // With nothing visible, a rectangle of zero area becomes the clip and all drawing is
        // suppressed.
        if (n == 0)
            cairo_rectangle(cr, 0, 0, 0, 0);
        cairo_clip(cr);
        cairo_region_destroy(clip);
        dc->clipDirty = false;
    }
    // Removes leftovers of the previous operation. Without the operator reset, a DIFFERENCE set by
    // ApplyPen or InvertDevRegion would carry over into the next fill.
    cairo_new_path(dc->cr);
    cairo_set_operator(dc->cr, CAIRO_OPERATOR_OVER);
    return true;
}

// Tells whether pixels may be accessed directly in memory: it takes an image surface and a unit of
// 1, so that one device unit is one pixel.
bool IsImageTarget(HDC dc)
{
    return dc->target && cairo_surface_get_type(dc->target) == CAIRO_SURFACE_TYPE_IMAGE && dc->unit == 1;
}

// Mapping --------------------------------------------------------------------
double ScaleX(HDC dc) { return (double)dc->s.vExt.cx / dc->s.wExt.cx; }
// The cast avoids integer division. The window extent must not be zero, which SetExtent ensures by
// refusing zeros.
double ScaleY(HDC dc) { return (double)dc->s.vExt.cy / dc->s.wExt.cy; }
// Shifts by the window origin, scales, then adds the viewport origin. With wOrg.x 10, a scale of 2
// and vOrg.x 5, logical 30 gives (30 - 10) * 2 + 5 = 45. The result is unrounded, and LogX undoes
// the steps in reverse order.
double DevX(HDC dc, double x) { return (x - dc->s.wOrg.x) * ScaleX(dc) + dc->s.vOrg.x; }
double DevY(HDC dc, double y) { return (y - dc->s.wOrg.y) * ScaleY(dc) + dc->s.vOrg.y; }
double LogX(HDC dc, double x) { return (x - dc->s.vOrg.x) / ScaleX(dc) + dc->s.wOrg.x; }
double LogY(HDC dc, double y) { return (y - dc->s.vOrg.y) / ScaleY(dc) + dc->s.wOrg.y; }

// Maps a logical rectangle to whole device units and puts its edges in order. With the y axis up
// at 96 dpi in MM_LOMETRIC, top 254 and bottom 0 map to -96 and 0, so top stays above bottom. A
// mirrored x axis is handled the same way.
RECT DevRect(HDC dc, const RECT& r)
{
    LONG l = std::lround(DevX(dc, r.left)), rr = std::lround(DevX(dc, r.right));
    LONG t = std::lround(DevY(dc, r.top)), b = std::lround(DevY(dc, r.bottom));
    return RECT{std::min(l, rr), std::min(t, b), std::max(l, rr), std::max(t, b)};
}

// Colours, pens and brushes ------------------------------------------------------
COLORREF MonoOf(COLORREF c)
{
    // Weighted brightness from 0 to 255, split at the middle. Pure red gives 7650 / 100 = 76 and
    // turns black, pure green gives 15045 / 100 = 150 and turns white.
    int lum = (GetRValue(c) * 30 + GetGValue(c) * 59 + GetBValue(c) * 11) / 100;
    return lum >= 128 ? 0xFFFFFF : 0;
}

// Sets a solid source, reduced to black or white first when the target is monochrome. It takes cr
// as given, so Ready must have run before.
void SetColor(HDC dc, cairo_t* cr, COLORREF c)
{
    if (dc->monoTarget)
        c = MonoOf(c);
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// A null pen counts as invisible, like one with style PS_NULL.
bool PenVisible(Pen* p) { return p && (p->style & PS_STYLE_MASK) != PS_NULL; }

// Pen width in device units, at least 1. Widths of 0 and 1 stay one unit wide at any mapping,
// while wider pens follow the horizontal scale: width 3 at scale 0.5 gives 1.5, rounded to 2.
double PenWidthDev(HDC dc, Pen* p)
{
    if (!p || p->width <= 1)
        return 1;
    return std::max(1.0, std::round(p->width * std::fabs(ScaleX(dc))));
}

// Loads colour, raster operation, width, caps, joins and dashes into the context. The pen must not
// be null and Ready must have succeeded. Since Ready resets the operator, this has to come after
// it for each drawing operation.
void ApplyPen(HDC dc, Pen* p)
{
    cairo_t* cr = dc->cr;
    COLORREF c = p->dcPen ? dc->s.dcPen : p->color;
    // Black, white and inverted-pen modes merely replace the colour. The XOR-like modes use
    // cairo's DIFFERENCE operator, which takes |source - destination| per channel; R2_NOT does so
    // with white, which inverts what is there. Modes without a case draw as a plain copy of the
    // pen.
    switch (dc->s.rop2) {
    case R2_BLACK: c = 0; break;
    case R2_WHITE: c = 0xFFFFFF; break;
    case R2_NOTCOPYPEN: c = ~c & 0xFFFFFF; break;
    case R2_NOT: c = 0xFFFFFF; [[fallthrough]];
    case R2_XORPEN:
    case R2_NOTXORPEN: cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE); break;
    default: break;
    }
    SetColor(dc, cr, c);
    double w = PenWidthDev(dc, p);
    cairo_set_line_width(cr, w);
    // Caps and joins apply to wide pens. Round is the fallback for both, while a line one unit
    // wide gets butt caps so that it does not extend past its end points.
    if (w > 1) {
        UINT cap = p->style & PS_ENDCAP_MASK, join = p->style & PS_JOIN_MASK;
        cairo_set_line_cap(cr, cap == PS_ENDCAP_FLAT     ? CAIRO_LINE_CAP_BUTT
                               : cap == PS_ENDCAP_SQUARE ? CAIRO_LINE_CAP_SQUARE
                                                         : CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, join == PS_JOIN_MITER   ? CAIRO_LINE_JOIN_MITER
                                : join == PS_JOIN_BEVEL ? CAIRO_LINE_JOIN_BEVEL
                                                        : CAIRO_LINE_JOIN_ROUND);
    } else {
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    }
    static const double dash[] = {18, 6}, dot[] = {3, 3}, dashDot[] = {9, 6, 3, 6},
                        dashDotDot[] = {9, 3, 3, 3, 3, 3};
    // Dash lengths grow with the pen: PS_DASH at width 3 becomes 54 on and 18 off.
    double k = w > 1 ? w : 1;
    auto set = [&](const double* d, int n) {
        double v[6];
        for (int i = 0; i < n; ++i)
            v[i] = d[i] * k;
        cairo_set_dash(cr, v, n, 0);
    };
    // Dashes persist in the cairo context, so the solid case must clear them explicitly. Style 7
    // takes the pen's own lengths unscaled and falls through to a solid line when it has none.
    switch (p->style & PS_STYLE_MASK) {
    case PS_DASH: set(dash, 2); break;
    case PS_DOT: set(dot, 2); break;
    case PS_DASHDOT: set(dashDot, 4); break;
    case PS_DASHDOTDOT: set(dashDotDot, 6); break;
    case 7:
        if (!p->dashes.empty()) {
            cairo_set_dash(cr, p->dashes.data(), (int)p->dashes.size(), 0);
            break;
        }
        [[fallthrough]];
    default: cairo_set_dash(cr, nullptr, 0, 0);
    }
}

// Draws one 8 x 8 tile of the hatch, which SetBrushSource repeats. b->hatch indexes the table
// directly, so it must lie between 0 and 5. The caller owns the returned surface.
static cairo_surface_t* HatchSurface(HDC dc, Brush* b)
{
    static const unsigned char bits[6][8] = {
        {0, 0, 0, 0xFF, 0, 0, 0, 0},                        // HS_HORIZONTAL
        {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08},   // HS_VERTICAL
        {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},   // HS_FDIAGONAL
        {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},   // HS_BDIAGONAL
        {0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08, 0x08},   // HS_CROSS
        {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81}};  // HS_DIAGCROSS
    bool opaque = dc->s.bkMode == OPAQUE;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    cairo_surface_flush(s);
    auto* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    COLORREF fg = dc->monoTarget ? MonoOf(b->color) : b->color;
    COLORREF bg = dc->monoTarget ? MonoOf(dc->s.bk) : dc->s.bk;
    auto argb = [](COLORREF c) { return 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); };
    for (int y = 0; y < 8; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < 8; ++x) {
            // The highest bit is the leftmost pixel. For HS_FDIAGONAL, row 0 holds 0x80 and sets x
            // = 0, row 1 holds 0x40 and sets x = 1, so the line runs down to the right.
            bool on = bits[b->hatch][y] & (0x80 >> x);
            // Gaps take the background colour in OPAQUE mode. Otherwise the pixel is 0, fully
            // transparent, and the surface below shows through.
            row[x] = on ? argb(fg) : opaque ? argb(bg) : 0;
        }
    }
    // Tells cairo that the pixels were written behind its back, so that it does not use stale
    // cached content.
    cairo_surface_mark_dirty(s);
    return s;
}

// Colours a monochrome pattern at the time of use: black pixels take the DC's text colour, all
// others its background colour. The tile is built anew for each use because both colours can
// change between calls. The caller owns the result.
static cairo_surface_t* MonoPattern(HDC dc, Brush* b)
{
    int w = cairo_image_surface_get_width(b->pattern), h = cairo_image_surface_get_height(b->pattern);
    cairo_surface_t* s = NewSurface(w, h);
    cairo_surface_flush(b->pattern);
    cairo_surface_flush(s);
    COLORREF fg = dc->s.text, bg = dc->s.bk;
    auto rgb = [](COLORREF c) { return (uint32_t)((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c)); };
    for (int y = 0; y < h; ++y) {
        auto* src = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(b->pattern) +
                                                y * cairo_image_surface_get_stride(b->pattern));
        auto* dst = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
        // The top byte is masked off, so it has no part in deciding whether a pixel is black.
        for (int x = 0; x < w; ++x)
            dst[x] = (src[x] & 0xFFFFFF) ? rgb(bg) : rgb(fg);
    }
    cairo_surface_mark_dirty(s);
    return s;
}

// Makes the brush the current cairo source. False means there is nothing to paint, either because
// the brush is null or because its style is BS_NULL, and callers then skip the fill.
bool SetBrushSource(HDC dc, Brush* b)
{
    if (!b || b->style == BS_NULL)
        return false;
    cairo_t* cr = dc->cr;
    if (b->style == BS_SOLID) {
        SetColor(dc, cr, b->dcBrush ? dc->s.dcBrush : b->color);
        return true;
    }
    // Each branch yields a surface reference owned here; the extra reference on a colour pattern
    // lets the single destroy below suit all three.
    cairo_surface_t* s = b->style == BS_HATCHED ? HatchSurface(dc, b)
                         : b->monoPattern        ? MonoPattern(dc, b)
                                                 : cairo_surface_reference(b->pattern);
    cairo_pattern_t* p = cairo_pattern_create_for_surface(s);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
    cairo_matrix_t m;
    // A pattern matrix maps from user space to the pattern, hence the negated origin. With
    // brushOrg.x 3, device x 3 reads tile column 0. Tiles are thus anchored to the brush origin
    // and not to the shape, so neighbouring fills join without a seam.
    cairo_matrix_init_translate(&m, -dc->s.brushOrg.x, -dc->s.brushOrg.y);
    cairo_pattern_set_matrix(p, &m);
    cairo_set_source(cr, p);
    // The context holds the pattern and the pattern holds the surface, so both local references
    // can go.
    cairo_pattern_destroy(p);
    cairo_surface_destroy(s);
    return true;
}

// Fills a rectangle in device units, with right and bottom exclusive. Empty or reversed rectangles
// draw nothing. Ready must stand before SetBrushSource in the condition, because the latter uses
// the context that Ready creates.
void FillDevRect(HDC dc, double l, double t, double r, double b, Brush* brush)
{
    if (r <= l || b <= t || !Ready(dc) || !SetBrushSource(dc, brush))
        return;
    cairo_rectangle(dc->cr, l, t, r - l, b - t);
    cairo_fill(dc->cr);
}

// Same as FillDevRect, but with a plain colour and no brush object.
void FillDevRectColor(HDC dc, double l, double t, double r, double b, COLORREF c)
{
    if (r <= l || b <= t || !Ready(dc))
        return;
    SetColor(dc, dc->cr, c);
    cairo_rectangle(dc->cr, l, t, r - l, b - t);
    cairo_fill(dc->cr);
}

// Inverts the part of a device region that lies inside the effective clip. Image surfaces are
// changed in memory, others through cairo.
void InvertDevRegion(HDC dc, cairo_region_t* rgn)
{
    if (!Ready(dc))
        return;
    // The clip is a private copy, so intersecting it leaves the caller's region as it was. The
    // direct pixel path bypasses cairo's clipping and depends on this intersection.
    cairo_region_t* clip = EffectiveClip(dc);
    cairo_region_intersect(clip, rgn);
    if (IsImageTarget(dc)) {
        // Drawing that cairo still has pending must reach memory before the pixels are read.
        cairo_surface_flush(dc->target);
        unsigned char* data = cairo_image_surface_get_data(dc->target);
        int stride = cairo_image_surface_get_stride(dc->target);
        int tw = cairo_image_surface_get_width(dc->target), th = cairo_image_surface_get_height(dc->target);
        for (int i = 0; i < cairo_region_num_rectangles(clip); ++i) {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(clip, i, &r);
            // Without cairo's transform the origin has to be added by hand, and the range is cut
            // to the surface to keep the writes inside its buffer.
            int x0 = std::max(0, r.x + dc->origin.x), x1 = std::min(tw, r.x + r.width + dc->origin.x);
            int y0 = std::max(0, r.y + dc->origin.y), y1 = std::min(th, r.y + r.height + dc->origin.y);
            for (int y = y0; y < y1; ++y) {
                auto* row = reinterpret_cast<uint32_t*>(data + (size_t)y * stride);
                // Flips the three colour channels and keeps the top byte: 0xFF123456 becomes
                // 0xFFEDCBA9.
                for (int x = x0; x < x1; ++x)
                    row[x] ^= 0xFFFFFF;
            }
        }
        cairo_surface_mark_dirty(dc->target);
    } else {
        // With a white source, DIFFERENCE gives 1 - destination in each channel, which is the same
        // inversion.
        cairo_set_operator(dc->cr, CAIRO_OPERATOR_DIFFERENCE);
        cairo_set_source_rgb(dc->cr, 1, 1, 1);
        for (int i = 0; i < cairo_region_num_rectangles(clip); ++i) {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(clip, i, &r);
            cairo_rectangle(dc->cr, r.x, r.y, r.width, r.height);
        }
        cairo_fill(dc->cr);
    }
    cairo_region_destroy(clip);
}

}  // namespace kvg

using namespace kvg;

namespace {

// Classifies by the number of rectangles: none is empty, one is simple, more are complex.
int Complexity(cairo_region_t* r)
{
    int n = cairo_region_num_rectangles(r);
    return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Judges the effective clip, not the stored one, so a clip lying wholly outside the bounds reports
// NULLREGION.
int ClipComplexity(HDC dc)
{
    cairo_region_t* r = EffectiveClip(dc);
    int c = Complexity(r);
    cairo_region_destroy(r);
    return c;
}

// Takes ownership of r, so callers pass a region they no longer need, never one that a handle
// still owns. Null removes the application's clip.
void SetClip(HDC dc, cairo_region_t* r)
{
    if (dc->s.clip)
        cairo_region_destroy(dc->s.clip);
    dc->s.clip = r;
    dc->clipDirty = true;
}

// The clip region to narrow: the current one, or the whole device area.
cairo_region_t* ClipOrBounds(HDC dc)
{
    // Returns a copy in both cases, which the caller changes and then hands to SetClip. sysClip is
    // left out here, as EffectiveClip applies it separately and it should not become part of the
    // application's clip.
    if (dc->s.clip)
        return cairo_region_copy(dc->s.clip);
    cairo_rectangle_int_t b{dc->bounds.left, dc->bounds.top, dc->bounds.right - dc->bounds.left,
                            dc->bounds.bottom - dc->bounds.top};
    return cairo_region_create_rectangle(&b);
}

// Turns edges into position and size. Reversed edges give size 0, an empty rectangle, so callers
// that accept swapped corners must sort them first.
cairo_rectangle_int_t ToCairo(const RECT& r)
{
    return cairo_rectangle_int_t{r.left, r.top, std::max(0, (int)(r.right - r.left)), std::max(0, (int)(r.bottom - r.top))};
}

// Sets both extents for the modes with a fixed scale. In MM_TWIPS at 96 dpi the window extent is
// 1440 and the viewport extent 96, so 15 logical units make one dot. Other modes leave the extents
// alone.
void SetFixedExtents(HDC dc, int mode)
{
    DcState& s = dc->s;
    int per = 0;
    switch (mode) {
    case MM_LOMETRIC: per = 254; break;
    case MM_HIMETRIC: per = 2540; break;
    case MM_LOENGLISH: per = 100; break;
    case MM_HIENGLISH: per = 1000; break;
    case MM_TWIPS: per = 1440; break;
    }
    if (mode == MM_TEXT) {
        s.wExt = SIZE{1, 1};
        s.vExt = SIZE{1, 1};
    } else if (per) {
        // Logical units per inch against device dots per inch, y axis up.
        s.wExt = SIZE{per, per};
        s.vExt = SIZE{dc->dpiX, -dc->dpiY};
    }
}

// Makes both axes scale equally in MM_ISOTROPIC by shrinking the viewport extent of the larger
// scale. With window 100 x 100 and viewport 200 x 50 the scales are 2 and 0.5, so the viewport
// becomes 50 x 50. The signs, and with them the axis directions, are kept.
void FixIsotropic(HDC dc)
{
    DcState& s = dc->s;
    if (s.mapMode != MM_ISOTROPIC)
        return;
    double sx = std::fabs((double)s.vExt.cx / s.wExt.cx), sy = std::fabs((double)s.vExt.cy / s.wExt.cy);
    if (sx < sy)
        s.vExt.cy = (LONG)std::lround(std::fabs((double)s.wExt.cy) * sx) * (s.vExt.cy < 0 ? -1 : 1);
    else if (sy < sx)
        s.vExt.cx = (LONG)std::lround(std::fabs((double)s.wExt.cx) * sy) * (s.vExt.cx < 0 ? -1 : 1);
}

// Combines the clip region (the whole surface when there is none) with a
// rectangle in logical units by a region operation; the new clip's complexity.
int CombineClipRect(HDC hdc, RECT rect,
                    cairo_status_t (*combine)(cairo_region_t*, const cairo_rectangle_int_t*))
{
    if (!IsLiveDc(hdc))
        return ERROR;
    // The rectangle is mapped to device units now, so later mapping changes do not move the clip.
    cairo_rectangle_int_t c = ToCairo(DevRect(hdc, rect));
    cairo_region_t* r = ClipOrBounds(hdc);
    combine(r, &c);
    SetClip(hdc, r);
    return ClipComplexity(hdc);
}

// Sets an extent of a live DC's mapping (the former one in `old`); the fixed
// modes keep theirs, and a zero extent is refused.
BOOL SetExtent(HDC hdc, SIZE DcState::*extent, int x, int y, LPSIZE old)
{
    if (!IsLiveDc(hdc))
        return FALSE;
    // The former extent is reported even when the call then leaves it unchanged, in a fixed mode
    // or for a zero extent.
    if (old)
        *old = hdc->s.*extent;
    if (hdc->s.mapMode < MM_ISOTROPIC)
        return TRUE;
    if (x == 0 || y == 0)
        return FALSE;
    hdc->s.*extent = SIZE{x, y};
    // This can overwrite the viewport extent, so the order of calls matters in MM_ISOTROPIC: set
    // the window extent first, then the viewport, or the viewport starts from an already shrunken
    // value.
    FixIsotropic(hdc);
    return TRUE;
}

// Sets an origin of a live DC (its mapping's or its brushes'), the former one in `old`.
BOOL SetOrigin(HDC hdc, POINT DcState::*origin, int x, int y, LPPOINT old)
{
    if (!IsLiveDc(hdc))
        return FALSE;
    if (old)
        *old = hdc->s.*origin;
    // The clip need not be marked dirty: it is stored in device units, and Ready uses neither the
    // mapping nor the brush origin.
    hdc->s.*origin = POINT{x, y};
    return TRUE;
}

// An origin or extent of a live DC's mapping.
template <class T>
BOOL ReadMapping(HDC hdc, T DcState::*field, T* out)
{
    if (!IsLiveDc(hdc) || !out)
        return FALSE;
    *out = hdc->s.*field;
    return TRUE;
}

}  // namespace

extern "C" {

// Takes just the resolution from hdc; drawing attributes start from the defaults of a new DC. A
// handle that is not live still yields a DC. Exceptions are caught because they must not cross
// this noexcept C interface.
HDC CreateCompatibleDC(HDC hdc) noexcept
{
    try {
        HDC dc = NewDc(DcKind::Memory);
        if (IsLiveDc(hdc)) {
            dc->dpiX = hdc->dpiX;
            dc->dpiY = hdc->dpiY;
        }
        SelectObject(dc, StockBitmap());
        return dc;
    } catch (...) {
        return nullptr;
    }
}

BOOL DeleteDC(HDC hdc) noexcept
{
    if (!IsLiveDc(hdc))
        return FALSE;
    // An open print document is ended while the DC still exists, as EndDoc works on it.
    if (hdc->kind == DcKind::Printer && hdc->inDoc)
        EndDoc(hdc);
    FreeDc(hdc);
    return TRUE;
}

// Pushes a copy of the state and returns its level, counted from 1; 0 means failure.
int SaveDC(HDC hdc) noexcept
{
    if (!IsLiveDc(hdc))
        return 0;
    try {
        DcState copy = hdc->s;
        // The plain struct copy shares the clip pointer. Without a region of its own, the saved
        // state would be left dangling once SetClip destroys the live one.
        if (copy.clip)
            copy.clip = cairo_region_copy(copy.clip);
        // The saved state counts as a further selection of the bitmap, which RestoreDC takes back
        // or passes on.
        if (copy.bitmap)
            ++copy.bitmap->selected;
        hdc->saved.push_back(copy);
        return (int)hdc->saved.size();
    } catch (...) {
        return 0;
    }
}

// Returns to a saved level and discards it together with all levels above it. After three saves,
// RestoreDC(1) drops levels 3 and 2, restores level 1 and leaves the stack empty.
BOOL RestoreDC(HDC hdc, int savedDC) noexcept
{
    if (!IsLiveDc(hdc))
        return FALSE;
    int n = (int)hdc->saved.size();
    // Negative values count back from the newest: with three levels, -1 gives 3 + 1 - 1 = 3 and -3
    // gives 1. Zero is refused by the range check.
    int level = savedDC < 0 ? n + 1 + savedDC : savedDC;
    if (level < 1 || level > n)
        return FALSE;
    while ((int)hdc->saved.size() > level) {
        DcState& s = hdc->saved.back();
        if (s.bitmap)
            --s.bitmap->selected;
        if (s.clip)
            cairo_region_destroy(s.clip);
        hdc->saved.pop_back();
    }
    // Clip and bitmap count move from the saved entry to the live state, so neither is copied,
    // released or counted again here. Only what the live state held before is given up.
    DcState s = hdc->saved.back();
    hdc->saved.pop_back();
    Bitmap* oldBitmap = hdc->s.bitmap;
    if (hdc->s.clip)
        cairo_region_destroy(hdc->s.clip);
    if (oldBitmap)
        --oldBitmap->selected;
    hdc->s = s;
    // Bounds, monoTarget and surface belong to the DC and not to the saved state, so they are
    // derived again when the bitmap changes.
    if (s.bitmap && s.bitmap != oldBitmap) {
        hdc->bounds = RECT{0, 0, s.bitmap->width, s.bitmap->height};
        hdc->monoTarget = s.bitmap->bpp == 1;
        SetTarget(hdc, s.bitmap->surface);
    }
    hdc->clipDirty = true;
    return TRUE;
}

int GetDeviceCaps(HDC hdc, int index) noexcept
{
    if (!IsLiveDc(hdc))
        return 0;
    bool printer = hdc->kind == DcKind::Printer;
    // Paper size is converted at 2540 units per inch: 21000 at 600 dpi gives 4961 dots. DCs other
    // than printers report a fixed 1024 x 768.
    int w = printer ? MulDiv(hdc->paperW, hdc->dpiX, 2540) : 1024;
    int h = printer ? MulDiv(hdc->paperH, hdc->dpiY, 2540) : 768;
    switch (index) {
    case DRIVERVERSION: return 0x4000;
    case TECHNOLOGY: return printer ? DT_RASPRINTER : hdc->kind == DcKind::Metafile ? DT_METAFILE : DT_RASDISPLAY;
    // Dots back to millimetres at 25.4 per inch, both factors scaled by ten to stay in integers:
    // 1024 dots at 96 dpi give 260096 / 960, rounded to 271.
    case HORZSIZE: return MulDiv(w, 254, hdc->dpiX * 10);
    case VERTSIZE: return MulDiv(h, 254, hdc->dpiY * 10);
    case HORZRES: return w;
    case VERTRES: return h;
    case BITSPIXEL: return hdc->monoTarget ? 1 : 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case RASTERCAPS: return RC_BITBLT | RC_STRETCHBLT | RC_DI_BITMAP;
    case LOGPIXELSX: return hdc->dpiX;
    case LOGPIXELSY: return hdc->dpiY;
    case PHYSICALWIDTH: return printer ? w : 0;
    case PHYSICALHEIGHT: return printer ? h : 0;
    case PHYSICALOFFSETX:
    case PHYSICALOFFSETY: return 0;
    }
    return 0;
}

// Returns the former colour. Masking to 24 bits keeps stored colours distinct from CLR_INVALID, so
// a caller can tell failure from a real colour; the other colour setters do the same.
COLORREF SetTextColor(HDC hdc, COLORREF color) noexcept
{
    if (!IsLiveDc(hdc))
        return CLR_INVALID;
    return std::exchange(hdc->s.text, color & 0xFFFFFF);
}
COLORREF GetTextColor(HDC hdc) noexcept { return IsLiveDc(hdc) ? hdc->s.text : CLR_INVALID; }
COLORREF SetBkColor(HDC hdc, COLORREF color) noexcept
{
    if (!IsLiveDc(hdc))
        return CLR_INVALID;
    return std::exchange(hdc->s.bk, color & 0xFFFFFF);
}
COLORREF GetBkColor(HDC hdc) noexcept { return IsLiveDc(hdc) ? hdc->s.bk : CLR_INVALID; }
// Zero is neither of the two valid modes, so it can signal failure. An unknown mode leaves the
// current one in place.
int SetBkMode(HDC hdc, int mode) noexcept
{
    if (!IsLiveDc(hdc) || (mode != TRANSPARENT && mode != OPAQUE))
        return 0;
    return std::exchange(hdc->s.bkMode, mode);
}
int GetBkMode(HDC hdc) noexcept { return IsLiveDc(hdc) ? hdc->s.bkMode : 0; }
UINT SetTextAlign(HDC hdc, UINT align) noexcept
{
    if (!IsLiveDc(hdc))
        return 0xFFFFFFFF;  // GDI_ERROR
    return std::exchange(hdc->s.align, align);
}
UINT GetTextAlign(HDC hdc) noexcept { return IsLiveDc(hdc) ? hdc->s.align : 0xFFFFFFFF; }
int SetROP2(HDC hdc, int mode) noexcept
{
    if (!IsLiveDc(hdc) || mode < R2_BLACK || mode > R2_WHITE)
        return 0;
    return std::exchange(hdc->s.rop2, mode);
}
int GetROP2(HDC hdc) noexcept { return IsLiveDc(hdc) ? hdc->s.rop2 : 0; }
int SetStretchBltMode(HDC hdc, int mode) noexcept
{
    if (!IsLiveDc(hdc) || mode < BLACKONWHITE || mode > HALFTONE)
        return 0;
    return std::exchange(hdc->s.stretchMode, mode);
}
int SetPolyFillMode(HDC hdc, int mode) noexcept
{
    if (!IsLiveDc(hdc) || (mode != ALTERNATE && mode != WINDING))
        return 0;
    return std::exchange(hdc->s.fillMode, mode);
}
int SetArcDirection(HDC hdc, int dir) noexcept
{
    if (!IsLiveDc(hdc) || (dir != AD_CLOCKWISE && dir != AD_COUNTERCLOCKWISE))
        return 0;
    return std::exchange(hdc->s.arcDir, dir);
}
// The origin is in device units and is not mapped: SetBrushSource applies it directly to the
// pattern.
BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT old) noexcept
{
    return SetOrigin(hdc, &DcState::brushOrg, x, y, old);
}
COLORREF SetDCBrushColor(HDC hdc, COLORREF color) noexcept
{
    return IsLiveDc(hdc) ? std::exchange(hdc->s.dcBrush, color & 0xFFFFFF) : CLR_INVALID;
}
COLORREF SetDCPenColor(HDC hdc, COLORREF color) noexcept
{
    return IsLiveDc(hdc) ? std::exchange(hdc->s.dcPen, color & 0xFFFFFF) : CLR_INVALID;
}
// Zero and small negative spacings are valid values, so failure is reported as the lowest int.
int SetTextCharacterExtra(HDC hdc, int extra) noexcept
{
    return IsLiveDc(hdc) ? std::exchange(hdc->s.charExtra, extra) : 0x80000000;
}

// Mapping modes ------------------------------------------------------------------
int SetMapMode(HDC hdc, int mode) noexcept
{
    if (!IsLiveDc(hdc) || mode < MM_TEXT || mode > MM_ANISOTROPIC)
        return 0;
    int old = hdc->s.mapMode;
    hdc->s.mapMode = mode;
    if (mode <= MM_TWIPS)
        SetFixedExtents(hdc, mode);
    FixIsotropic(hdc);
    return old;
}
int GetMapMode(HDC hdc) noexcept { return IsLiveDc(hdc) ? hdc->s.mapMode : 0; }

BOOL SetWindowExtEx(HDC hdc, int x, int y, LPSIZE old) noexcept
{
    return SetExtent(hdc, &DcState::wExt, x, y, old);
}

BOOL SetViewportExtEx(HDC hdc, int x, int y, LPSIZE old) noexcept
{
    return SetExtent(hdc, &DcState::vExt, x, y, old);
}

BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old) noexcept
{
    return SetOrigin(hdc, &DcState::wOrg, x, y, old);
}

BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old) noexcept
{
    return SetOrigin(hdc, &DcState::vOrg, x, y, old);
}

BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, LPPOINT old) noexcept
{
    // The check must come before the origin is read through hdc; the call below checks again, but
    // too late for that.
    if (!IsLiveDc(hdc))
        return FALSE;
    return SetWindowOrgEx(hdc, hdc->s.wOrg.x + dx, hdc->s.wOrg.y + dy, old);
}

BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT old) noexcept
{
    if (!IsLiveDc(hdc))
        return FALSE;
    return SetViewportOrgEx(hdc, hdc->s.vOrg.x + dx, hdc->s.vOrg.y + dy, old);
}

BOOL GetWindowExtEx(HDC hdc, LPSIZE out) noexcept { return ReadMapping(hdc, &DcState::wExt, out); }
BOOL GetViewportExtEx(HDC hdc, LPSIZE out) noexcept { return ReadMapping(hdc, &DcState::vExt, out); }
BOOL GetWindowOrgEx(HDC hdc, LPPOINT out) noexcept { return ReadMapping(hdc, &DcState::wOrg, out); }
BOOL GetViewportOrgEx(HDC hdc, LPPOINT out) noexcept { return ReadMapping(hdc, &DcState::vOrg, out); }

// Converts the points in place, rounding halves away from zero. A count of zero or less succeeds
// without touching pts.
BOOL LPtoDP(HDC hdc, LPPOINT pts, int count) noexcept
{
    if (!IsLiveDc(hdc) || (!pts && count > 0))
        return FALSE;
    for (int i = 0; i < count; ++i)
        pts[i] = POINT{(LONG)std::lround(DevX(hdc, pts[i].x)), (LONG)std::lround(DevY(hdc, pts[i].y))};
    return TRUE;
}

// The inverse of LPtoDP, though rounding loses detail: in MM_TWIPS at 96 dpi, logical 7 becomes
// device 0 and comes back as 0.
BOOL DPtoLP(HDC hdc, LPPOINT pts, int count) noexcept
{
    if (!IsLiveDc(hdc) || (!pts && count > 0))
        return FALSE;
    for (int i = 0; i < count; ++i)
        pts[i] = POINT{(LONG)std::lround(LogX(hdc, pts[i].x)), (LONG)std::lround(LogY(hdc, pts[i].y))};
    return TRUE;
}

// Computes number * numerator / denominator through a 64-bit product, so the intermediate value
// cannot overflow. It returns -1 for a zero denominator or a result outside int, which a caller
// cannot tell from a true result of -1.
int MulDiv(int number, int numerator, int denominator) noexcept
{
    if (denominator == 0)
        return -1;
    long long p = (long long)number * numerator;
    // Rounds half away from zero, as Windows does.
    long long q = (std::llabs(p) + std::llabs((long long)denominator) / 2) / std::llabs((long long)denominator);
    if ((p < 0) != (denominator < 0))
        q = -q;
    if (q > INT32_MAX || q < INT32_MIN)
        return -1;
    return (int)q;
}

// Regions ---------------------------------------------------------------------------
HRGN CreateRectRgn(int left, int top, int right, int bottom) noexcept
{
    try {
        auto* r = new Region();
        RECT rc{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
        cairo_rectangle_int_t c = ToCairo(rc);
        r->rgn = cairo_region_create_rectangle(&c);
        Register(r);
        return r;
    } catch (...) {
        return nullptr;
    }
}

HRGN CreateRectRgnIndirect(const RECT* rc) noexcept
{
    return rc ? CreateRectRgn(rc->left, rc->top, rc->right, rc->bottom) : nullptr;
}

// Converts a polygon to pixel spans, one row at a time. The outline is closed from the last point
// to the first. Fewer than three points give a valid empty region, while bad arguments give null.
HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode) noexcept
{
    if ((!points && count > 0) || count < 0 || (fillMode != ALTERNATE && fillMode != WINDING))
        return nullptr;
    try {
        auto* r = new Region();
        r->rgn = cairo_region_create();
        Register(r);
        if (count < 3)
            return r;
        long top = points[0].y, bottom = points[0].y;
        for (int i = 1; i < count; ++i) {
            top = std::min<long>(top, points[i].y);
            bottom = std::max<long>(bottom, points[i].y);
        }
        // Scan lines through the pixel centres: the crossings of the edges,
        // sorted, give the spans inside by the fill mode.
        std::vector<std::pair<double, int>> crossings;
        for (long y = top; y < bottom; ++y) {
            // Vertices are whole numbers, so a scan line at a half never passes through one, and
            // each edge that spans the row is counted once.
            const double cy = y + 0.5;
            crossings.clear();
            for (int i = 0; i < count; ++i) {
                const POINT a = points[i], b = points[(i + 1) % count];
                // A horizontal edge never crosses a scan line, and its height of 0 would be a zero
                // divisor below.
                if (a.y == b.y)
                    continue;
                const bool down = b.y > a.y;
                const double lo = down ? a.y : b.y, hi = down ? b.y : a.y;
                if (cy < lo || cy >= hi)
                    continue;
                // The crossing by linear interpolation. On the edge from (4,0) to (0,4), row 1 has
                // cy 1.5 and gives x = 4 + 1.5 * -4 / 4 = 2.5. The direction is stored with it for
                // the winding count.
                const double x = a.x + (cy - a.y) * double(b.x - a.x) / double(b.y - a.y);
                crossings.emplace_back(x, down ? 1 : -1);
            }
            std::sort(crossings.begin(), crossings.end());
            int winding = 0;
            for (size_t k = 0; k + 1 < crossings.size(); ++k) {
                // WINDING sums the edge directions and fills where the sum is not 0; ALTERNATE
                // counts crossings and fills after odd ones. An area enclosed twice in the same
                // direction is therefore filled by the first and left open by the second.
                winding += fillMode == WINDING ? crossings[k].second : 1;
                const bool inside = fillMode == WINDING ? winding != 0 : (winding % 2) != 0;
                if (!inside)
                    continue;
                // A pixel belongs to the span if its centre is at or right of the first crossing
                // and left of the second. Crossings 0 and 2.5 give x1 = 0 and x2 = 2, so pixels 0
                // and 1. Polygons sharing an edge thus neither overlap nor leave a gap.
                const int x1 = int(std::ceil(crossings[k].first - 0.5));
                const int x2 = int(std::ceil(crossings[k + 1].first - 0.5));
                if (x2 > x1) {
                    cairo_rectangle_int_t span{x1, int(y), x2 - x1, 1};
                    cairo_region_union_rectangle(r->rgn, &span);
                }
            }
        }
        return r;
    } catch (...) {
        return nullptr;
    }
}

// Replaces the contents behind an existing handle, which stays valid. Corners may come in any
// order.
BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom) noexcept
{
    Region* r = AsRegion(rgn);
    if (!r)
        return FALSE;
    cairo_region_destroy(r->rgn);
    cairo_rectangle_int_t c = ToCairo(RECT{std::min(left, right), std::min(top, bottom), std::max(left, right),
                                           std::max(top, bottom)});
    r->rgn = cairo_region_create_rectangle(&c);
    return TRUE;
}

// Combines a with b and stores the result in dst. RGN_COPY ignores b, which may then be null, and
// RGN_DIFF removes b from a.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) noexcept
{
    Region* d = AsRegion(dst);
    Region* ra = AsRegion(a);
    Region* rb = AsRegion(b);
    if (!d || !ra || (mode != RGN_COPY && !rb))
        return ERROR;
    // Working on a copy lets dst be the same handle as a or b, and leaves dst unchanged when the
    // mode is unknown.
    cairo_region_t* r = cairo_region_copy(ra->rgn);
    switch (mode) {
    case RGN_AND: cairo_region_intersect(r, rb->rgn); break;
    case RGN_OR: cairo_region_union(r, rb->rgn); break;
    case RGN_XOR: cairo_region_xor(r, rb->rgn); break;
    case RGN_DIFF: cairo_region_subtract(r, rb->rgn); break;
    case RGN_COPY: break;
    default: cairo_region_destroy(r); return ERROR;
    }
    cairo_region_destroy(d->rgn);
    d->rgn = r;
    return Complexity(r);
}

int OffsetRgn(HRGN rgn, int dx, int dy) noexcept
{
    Region* r = AsRegion(rgn);
    if (!r)
        return ERROR;
    cairo_region_translate(r->rgn, dx, dy);
    return Complexity(r->rgn);
}

int GetRgnBox(HRGN rgn, LPRECT rc) noexcept
{
    Region* r = AsRegion(rgn);
    if (!r || !rc)
        return ERROR;
    cairo_rectangle_int_t e;
    // The extents give position and size; adding them turns the result into exclusive right and
    // bottom edges. An empty region yields a box of zero size.
    cairo_region_get_extents(r->rgn, &e);
    *rc = RECT{e.x, e.y, e.x + e.width, e.y + e.height};
    return Complexity(r->rgn);
}

BOOL PtInRegion(HRGN rgn, int x, int y) noexcept
{
    Region* r = AsRegion(rgn);
    return r && cairo_region_contains_point(r->rgn, x, y);
}

BOOL EqualRgn(HRGN a, HRGN b) noexcept
{
    Region* ra = AsRegion(a);
    Region* rb = AsRegion(b);
    return ra && rb && cairo_region_equal(ra->rgn, rb->rgn);
}

int SelectClipRgn(HDC hdc, HRGN rgn) noexcept { return ExtSelectClipRgn(hdc, rgn, RGN_COPY); }

// Combines a region with the DC's clip. The region is taken in device units, without the mapping
// that CombineClipRect applies, and is copied, so the caller keeps its handle.
int ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode) noexcept
{
    if (!IsLiveDc(hdc))
        return ERROR;
    Region* r = AsRegion(rgn);
    if (!r) {
        // A null handle with RGN_COPY removes the clip. With another mode, or for a handle that is
        // not a region, the call fails and the clip stays.
        if (mode != RGN_COPY || rgn)
            return ERROR;
        SetClip(hdc, nullptr);
        return ClipComplexity(hdc);
    }
    cairo_region_t* c = mode == RGN_COPY ? cairo_region_copy(r->rgn) : ClipOrBounds(hdc);
    switch (mode) {
    case RGN_AND: cairo_region_intersect(c, r->rgn); break;
    case RGN_OR: cairo_region_union(c, r->rgn); break;
    case RGN_XOR: cairo_region_xor(c, r->rgn); break;
    case RGN_DIFF: cairo_region_subtract(c, r->rgn); break;
    case RGN_COPY: break;
    default: cairo_region_destroy(c); return ERROR;
    }
    SetClip(hdc, c);
    // The result describes the clip after bounds and sysClip are applied, so it may be simpler
    // than the region passed in.
    return ClipComplexity(hdc);
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) noexcept
{
    return CombineClipRect(hdc, RECT{left, top, right, bottom}, cairo_region_intersect_rectangle);
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) noexcept
{
    return CombineClipRect(hdc, RECT{left, top, right, bottom}, cairo_region_subtract_rectangle);
}

// Reports the bounding box of the effective clip in logical units. With the y axis up at scale -1,
// device rows 0 to 50 become top 0 and bottom -50.
int GetClipBox(HDC hdc, LPRECT rc) noexcept
{
    if (!IsLiveDc(hdc) || !rc)
        return ERROR;
    cairo_region_t* r = EffectiveClip(hdc);
    cairo_rectangle_int_t e;
    cairo_region_get_extents(r, &e);
    int c = Complexity(r);
    cairo_region_destroy(r);
    double l = LogX(hdc, e.x), rr = LogX(hdc, e.x + e.width);
    double t = LogY(hdc, e.y), b = LogY(hdc, e.y + e.height);
    // Logical coordinates keep the direction of the axes (y up: top > bottom).
    *rc = RECT{(LONG)std::lround(std::min(l, rr)), (LONG)std::lround(ScaleY(hdc) > 0 ? std::min(t, b) : std::max(t, b)),
               (LONG)std::lround(std::max(l, rr)), (LONG)std::lround(ScaleY(hdc) > 0 ? std::max(t, b) : std::min(t, b))};
    return c;
}

// Copies out the clip set by the application, without sysClip or bounds. It returns 1 if there is
// one, 0 if there is none, in which case rgn keeps its contents, and -1 on error.
int GetClipRgn(HDC hdc, HRGN rgn) noexcept
{
    Region* r = AsRegion(rgn);
    if (!IsLiveDc(hdc) || !r)
        return -1;
    if (!hdc->s.clip)
        return 0;
    cairo_region_destroy(r->rgn);
    r->rgn = cairo_region_copy(hdc->s.clip);
    return 1;
}

// Fills the region rectangle by rectangle in device units. Patterns continue across the pieces
// because they are anchored to the brush origin. TRUE means the handles were valid, even if a null
// brush painted nothing.
BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush) noexcept
{
    Region* r = AsRegion(rgn);
    Brush* b = AsBrush(brush);
    if (!IsLiveDc(hdc) || !r || !b)
        return FALSE;
    for (int i = 0; i < cairo_region_num_rectangles(r->rgn); ++i) {
        cairo_rectangle_int_t c;
        cairo_region_get_rectangle(r->rgn, i, &c);
        FillDevRect(hdc, c.x, c.y, c.x + c.width, c.y + c.height, b);
    }
    return TRUE;
}

// The live check comes first, so the selected brush is read only from a valid DC.
BOOL PaintRgn(HDC hdc, HRGN rgn) noexcept { return IsLiveDc(hdc) && FillRgn(hdc, rgn, hdc->s.brush); }

BOOL FrameRgn(HDC hdc, HRGN rgn, HBRUSH brush, int w, int h) noexcept
{
    Region* r = AsRegion(rgn);
    if (!IsLiveDc(hdc) || !r || w < 0 || h < 0)
        return FALSE;
    // The frame is what erosion by w x h takes off the region.
    cairo_region_t* inner = cairo_region_copy(r->rgn);
    // A point stays in inner only if the region also covers it after a shift by w or h in each of
    // the four directions. A square from 0 to 10 with w = h = 2 leaves 2 to 8, so the frame is 2
    // wide on each side. With both at 0, inner equals the region and the frame is empty.
    for (auto [dx, dy] : {std::pair{w, 0}, std::pair{-w, 0}, std::pair{0, h}, std::pair{0, -h}}) {
        cairo_region_t* s = cairo_region_copy(r->rgn);
        cairo_region_translate(s, dx, dy);
        cairo_region_intersect(inner, s);
        cairo_region_destroy(s);
    }
    // FillRgn takes a handle, so the frame becomes a registered region for the duration of the
    // call and is deleted right after it. The brush is checked there too.
    auto* frame = new Region();
    frame->rgn = cairo_region_copy(r->rgn);
    cairo_region_subtract(frame->rgn, inner);
    cairo_region_destroy(inner);
    Register(frame);
    BOOL ok = FillRgn(hdc, frame, brush);
    DeleteObject(frame);
    return ok;
}

// The region is in device units. As the clip limits the effect, a second call restores the pixels
// only if the clip is the same.
BOOL InvertRgn(HDC hdc, HRGN rgn) noexcept
{
    Region* r = AsRegion(rgn);
    if (!IsLiveDc(hdc) || !r)
        return FALSE;
    InvertDevRegion(hdc, r->rgn);
    return TRUE;
}

}  // extern "C"
