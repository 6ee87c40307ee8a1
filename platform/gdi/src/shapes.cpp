// Lines and shapes with the selected pen and brush, pixels, and the
// user-interface helpers that fill, frame, invert and edge rectangles.
#include "gdi_impl.h"

#include <algorithm>
#include <cmath>

using namespace kvg;

namespace {

// A point in device units. Dev rounds it to whole pixels; it stays a double so that callers can
// add the half-pixel offset.
struct DevPt {
    double x, y;
};

DevPt Dev(HDC dc, int x, int y) { return DevPt{std::round(DevX(dc, x)), std::round(DevY(dc, y))}; }

// True for exactly odd whole widths such as 1 or 3; a width of 2.5 leaves 0.5 and is not odd.
bool Odd(double w) { return std::fmod(w, 2.0) == 1.0; }

// A one-pixel line covers the pixels from its start up to, not including,
// its end, as on Windows; wider pens are centred on the line.
void AddSegment(cairo_t* cr, DevPt a, DevPt b, double w)
{
    // Cairo centres a stroke on its path. A one-pixel line at y = 10 must run along 10.5 to fill
    // row 10 alone; at 10 it would be spread over rows 9 and 10.
    double off = Odd(w) ? 0.5 : 0;
    if (w <= 1 && a.y == b.y) {
        // A line drawn backwards is shifted by one pixel to keep its start and drop its end: from
        // x = 5 to 2 the path runs from 6 to 3 and covers pixels 5, 4 and 3. Forwards, from 2 to
        // 5, it covers 2, 3 and 4.
        double s = b.x >= a.x ? 0 : 1;
        cairo_move_to(cr, a.x + s, a.y + off);
        cairo_line_to(cr, b.x + s, b.y + off);
    } else if (w <= 1 && a.x == b.x) {
        double s = b.y >= a.y ? 0 : 1;
        cairo_move_to(cr, a.x + off, a.y + s);
        cairo_line_to(cr, b.x + off, b.y + s);
    } else {
        // Slanted lines and wide pens get no end correction, only the half pixel for odd widths.
        cairo_move_to(cr, a.x + off, a.y + off);
        cairo_line_to(cr, b.x + off, b.y + off);
    }
}

// False means there is nothing to stroke, which callers do not treat as an error. FillAndStroke
// passes prepare = false because its callers have run Ready before building the path.
bool StrokeReady(HDC dc, bool prepare = true)
{
    if (!PenVisible(dc->s.pen) || dc->s.rop2 == R2_NOP || (prepare && !Ready(dc)))
        return false;
    ApplyPen(dc, dc->s.pen);
    cairo_set_antialias(dc->cr, CAIRO_ANTIALIAS_DEFAULT);
    return true;
}

// Dashed pens show the background colour in their gaps when the mode is opaque.
void StrokeWithGaps(HDC dc)
{
    cairo_t* cr = dc->cr;
    UINT style = dc->s.pen->style & PS_STYLE_MASK;
    if (style >= PS_DASH && style <= PS_DASHDOTDOT && dc->s.bkMode == OPAQUE) {
        // cairo_stroke consumes the path, so a copy is kept for the second pass: first a solid
        // line in the background colour, then the dashes over it.
        cairo_path_t* path = cairo_copy_path(cr);
        cairo_pattern_t* src = cairo_get_source(cr);
        // SetColor below replaces the source, and cairo_get_source gives no ownership; without
        // this reference the pen's pattern could be freed before it is set again.
        cairo_pattern_reference(src);
        int n = cairo_get_dash_count(cr);
        std::vector<double> dashes((size_t)n);
        double offset = 0;
        cairo_get_dash(cr, dashes.data(), &offset);
        cairo_set_dash(cr, nullptr, 0, 0);
        SetColor(dc, cr, dc->s.bk);
        cairo_stroke(cr);
        cairo_append_path(cr, path);
        cairo_path_destroy(path);
        cairo_set_dash(cr, dashes.data(), n, offset);
        cairo_set_source(cr, src);
        cairo_pattern_destroy(src);
    }
    cairo_stroke(cr);
}

// Fills the current path with the brush (keeping it), then strokes it with the pen.
void FillAndStroke(HDC dc, bool fill)
{
    cairo_t* cr = dc->cr;
    // The fill mode matters only where the path crosses or nests within itself: even-odd leaves
    // holes that winding may fill.
    cairo_set_fill_rule(cr, dc->s.fillMode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    if (fill && SetBrushSource(dc, dc->s.brush))
        cairo_fill_preserve(cr);
    // ApplyPen runs here, after the fill, since the brush and the pen share the context's one
    // source.
    if (StrokeReady(dc, false))
        StrokeWithGaps(dc);
    // Without a visible pen nothing has consumed the path, and it would otherwise become part of
    // the next shape.
    cairo_new_path(cr);
}

struct Box {
    double l, t, r, b;
};

Box DevBox(HDC dc, int l, int t, int r, int b)
{
    RECT d = DevRect(dc, RECT{l, t, r, b});
    return Box{(double)d.left, (double)d.top, (double)d.right, (double)d.bottom};
}

// The outline sits inside the box, so that shapes keep to their bounds.
Box Inset(HDC dc, Box b)
{
    // Half the pen on each side: a box from 0 to 10 with a one-pixel pen becomes 0.5 to 9.5, and
    // its stroke covers 0 to 10 again. A box smaller than the pen comes out inverted, so ArcShape,
    // EllipsePath and Rectangle check for that.
    double w = PenVisible(dc->s.pen) ? PenWidthDev(dc, dc->s.pen) : 0;
    return Box{b.l + w / 2, b.t + w / 2, b.r - w / 2, b.b - w / 2};
}

void EllipsePath(cairo_t* cr, Box b)
{
    double cx = (b.l + b.r) / 2, cy = (b.t + b.b) / 2, rx = (b.r - b.l) / 2, ry = (b.b - b.t) / 2;
    // A scale of zero would put the cairo context into a lasting error state.
    if (rx <= 0 || ry <= 0)
        return;
    // A unit circle is stretched into the ellipse. The path keeps its device points after the
    // restore, so the pen is applied unstretched.
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_close_path(cr);
    cairo_restore(cr);
}

// Arc is an open curve and is only stroked. Pie closes through the centre and Chord straight from
// end to start; both are also filled.
enum class ArcKind { Arc, Pie, Chord };

// Draws the part of the ellipse between two rays from its centre. The points (xs, ys) and (xe, ye)
// give directions only and need not lie on the curve.
BOOL ArcShape(HDC dc, int l, int t, int r, int b, int xs, int ys, int xe, int ye, ArcKind kind)
{
    if (!IsLiveDc(dc))
        return FALSE;
    if (!Ready(dc))
        return TRUE;
    Box box = Inset(dc, DevBox(dc, l, t, r, b));
    double cx = (box.l + box.r) / 2, cy = (box.t + box.b) / 2, rx = (box.r - box.l) / 2, ry = (box.b - box.t) / 2;
    if (rx <= 0 || ry <= 0)
        return TRUE;
    DevPt s = Dev(dc, xs, ys), e = Dev(dc, xe, ye);
    // Dividing by the radii gives the angle on the unit circle that is drawn below. With rx = 20
    // and ry = 10, a point 20 right and 10 down of the centre gives 45 degrees; undivided it would
    // give about 27 and miss the ray.
    double a0 = std::atan2((s.y - cy) / ry, (s.x - cx) / rx);
    double a1 = std::atan2((e.y - cy) / ry, (e.x - cx) / rx);
    cairo_t* cr = dc->cr;
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    // Counter-clockwise as seen on the device, where y grows downwards.
    bool ccw = dc->s.arcDir == AD_COUNTERCLOCKWISE;
    // Equal angles mean the whole ellipse; cairo would draw an arc of no length. Other angles need
    // no ordering, as cairo adds or subtracts full turns itself.
    if (a0 == a1)
        a1 += ccw ? -2 * M_PI : 2 * M_PI;
    if (ccw)
        cairo_arc_negative(cr, 0, 0, 1, a0, a1);
    else
        cairo_arc(cr, 0, 0, 1, a0, a1);
    // The centre is (0, 0) only under the scaled matrix, so this must come before the restore.
    if (kind == ArcKind::Pie)
        cairo_line_to(cr, 0, 0);
    if (kind != ArcKind::Arc)
        cairo_close_path(cr);
    cairo_restore(cr);
    FillAndStroke(dc, kind != ArcKind::Arc);
    return TRUE;
}

void FillBox(HDC dc, int l, int t, int r, int b, COLORREF c) { FillDevRectColor(dc, l, t, r, b, c); }

}  // namespace

extern "C" {

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old) noexcept
{
    if (!IsLiveDc(hdc))
        return FALSE;
    if (old)
        *old = hdc->s.cur;
    // Kept in logical units and converted only when LineTo draws, so a mapping changed in between
    // applies to the start point too.
    hdc->s.cur = POINT{x, y};
    return TRUE;
}

BOOL GetCurrentPositionEx(HDC hdc, LPPOINT out) noexcept
{
    if (!IsLiveDc(hdc) || !out)
        return FALSE;
    *out = hdc->s.cur;
    return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) noexcept
{
    if (!IsLiveDc(hdc))
        return FALSE;
    POINT from = hdc->s.cur;
    // The position moves even when the pen is invisible or there is nothing to draw on.
    hdc->s.cur = POINT{x, y};
    if (StrokeReady(hdc)) {
        AddSegment(hdc->cr, Dev(hdc, from.x, from.y), Dev(hdc, x, y), PenWidthDev(hdc, hdc->s.pen));
        StrokeWithGaps(hdc);
    }
    return TRUE;
}

// Neither reads nor moves the current position, unlike PolylineTo.
BOOL Polyline(HDC hdc, const POINT* pts, int count) noexcept
{
    if (!IsLiveDc(hdc) || !pts || count < 2)
        return FALSE;
    if (!StrokeReady(hdc))
        return TRUE;
    double w = PenWidthDev(hdc, hdc->s.pen);
    // Thin lines go in as separate segments so that each follows the rule of leaving out its end;
    // the next segment covers that pixel as its start. Wide pens need one connected path, or the
    // corners would have no joins.
    if (w <= 1) {
        for (int i = 1; i < count; ++i)
            AddSegment(hdc->cr, Dev(hdc, pts[i - 1].x, pts[i - 1].y), Dev(hdc, pts[i].x, pts[i].y), w);
    } else {
        double off = Odd(w) ? 0.5 : 0;
        for (int i = 0; i < count; ++i) {
            DevPt p = Dev(hdc, pts[i].x, pts[i].y);
            (i ? cairo_line_to : cairo_move_to)(hdc->cr, p.x + off, p.y + off);
        }
    }
    StrokeWithGaps(hdc);
    return TRUE;
}

BOOL PolylineTo(HDC hdc, const POINT* pts, DWORD count) noexcept
{
    if (!IsLiveDc(hdc) || !pts)
        return FALSE;
    // Going through LineTo starts the line at the current position and leaves that at the last
    // point. A count of zero changes nothing and still succeeds.
    for (DWORD i = 0; i < count; ++i)
        LineTo(hdc, pts[i].x, pts[i].y);
    return TRUE;
}

BOOL PolyPolygon(HDC hdc, const POINT* pts, const INT* counts, int polygons) noexcept
{
    if (!IsLiveDc(hdc) || !pts || !counts || polygons <= 0)
        return FALSE;
    if (!Ready(hdc))
        return TRUE;
    // The half pixel serves the outline only; without a pen the fill keeps to whole pixel edges.
    double off = PenVisible(hdc->s.pen) && Odd(PenWidthDev(hdc, hdc->s.pen)) ? 0.5 : 0;
    const POINT* p = pts;
    for (int k = 0; k < polygons; ++k) {
        if (counts[k] < 2)
            return FALSE;
        for (int i = 0; i < counts[k]; ++i) {
            DevPt d = Dev(hdc, p[i].x, p[i].y);
            (i ? cairo_line_to : cairo_move_to)(hdc->cr, d.x + off, d.y + off);
        }
        cairo_close_path(hdc->cr);
        // The points of all polygons lie one after another: with counts 3 and 4 the second polygon
        // starts at pts[3].
        p += counts[k];
    }
    // The polygons are filled as one path, so that under the even-odd rule one lying inside
    // another cuts a hole. Filling them one by one would lose that.
    FillAndStroke(hdc, true);
    return TRUE;
}

// The address of the count parameter serves as an array of one count.
BOOL Polygon(HDC hdc, const POINT* pts, int count) noexcept { return PolyPolygon(hdc, pts, &count, 1); }

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) noexcept
{
    if (!IsLiveDc(hdc))
        return FALSE;
    if (!Ready(hdc))
        return TRUE;
    Box box = DevBox(hdc, left, top, right, bottom);
    if (!PenVisible(hdc->s.pen)) {
        // Without a pen the right and bottom edges are left out, as on Windows.
        FillDevRect(hdc, box.l, box.t, box.r - 1, box.b - 1, hdc->s.brush);
        return TRUE;
    }
    Box in = Inset(hdc, box);
    // Only a box smaller than the pen is skipped. One exactly as wide as the pen shrinks to a line
    // whose stroke still fills it.
    if (in.r < in.l || in.b < in.t)
        return TRUE;
    cairo_rectangle(hdc->cr, in.l, in.t, in.r - in.l, in.b - in.t);
    FillAndStroke(hdc, true);
    return TRUE;
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) noexcept
{
    if (!IsLiveDc(hdc))
        return FALSE;
    if (!Ready(hdc))
        return TRUE;
    Box b = Inset(hdc, DevBox(hdc, left, top, right, bottom));
    // width and height are the corner ellipse's full axes, hence the halves. The cap at half the
    // box keeps corners from overlapping: an axis of 40 in a box 30 wide gives a radius of 15, not
    // 20.
    double rx = std::min(std::fabs(width * ScaleX(hdc)) / 2, (b.r - b.l) / 2);
    double ry = std::min(std::fabs(height * ScaleY(hdc)) / 2, (b.b - b.t) / 2);
    cairo_t* cr = hdc->cr;
    if (rx <= 0 || ry <= 0) {
        cairo_rectangle(cr, b.l, b.t, b.r - b.l, b.b - b.t);
    } else {
        // A quarter turn from a0 on. cairo_arc first draws a line from the current point to the
        // start of its arc, so the four corners, taken clockwise from the top right, also produce
        // the straight sides.
        auto corner = [&](double cx, double cy, double a0) {
            cairo_save(cr);
            cairo_translate(cr, cx, cy);
            cairo_scale(cr, rx, ry);
            cairo_arc(cr, 0, 0, 1, a0, a0 + M_PI / 2);
            cairo_restore(cr);
        };
        cairo_new_sub_path(cr);
        corner(b.r - rx, b.t + ry, -M_PI / 2);
        corner(b.r - rx, b.b - ry, 0);
        corner(b.l + rx, b.b - ry, M_PI / 2);
        corner(b.l + rx, b.t + ry, M_PI);
        cairo_close_path(cr);
    }
    FillAndStroke(hdc, true);
    return TRUE;
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) noexcept
{
    if (!IsLiveDc(hdc))
        return FALSE;
    if (!Ready(hdc))
        return TRUE;
    EllipsePath(hdc->cr, Inset(hdc, DevBox(hdc, left, top, right, bottom)));
    FillAndStroke(hdc, true);
    return TRUE;
}

BOOL Arc(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) noexcept
{
    return ArcShape(hdc, l, t, r, b, xs, ys, xe, ye, ArcKind::Arc);
}
BOOL Pie(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) noexcept
{
    return ArcShape(hdc, l, t, r, b, xs, ys, xe, ye, ArcKind::Pie);
}
BOOL Chord(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) noexcept
{
    return ArcShape(hdc, l, t, r, b, xs, ys, xe, ye, ArcKind::Chord);
}

// Fills one device pixel whatever the mapping's scale. The returned colour is computed, not read
// back, so it is the same when clipping hides the pixel.
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) noexcept
{
    if (!IsLiveDc(hdc))
        return CLR_INVALID;
    DevPt p = Dev(hdc, x, y);
    FillDevRectColor(hdc, p.x, p.y, p.x + 1, p.y + 1, color);
    return hdc->monoTarget ? MonoOf(color) : color & 0xFFFFFF;
}

COLORREF GetPixel(HDC hdc, int x, int y) noexcept
{
    // Pixels can be read only from an image surface, so other targets answer CLR_INVALID.
    if (!IsLiveDc(hdc) || !IsImageTarget(hdc))
        return CLR_INVALID;
    DevPt p = Dev(hdc, x, y);
    int px = (int)p.x, py = (int)p.y;
    // The clip is tested before the origin is added: the region is in the DC's device coordinates,
    // while the surface is indexed from its own corner. The region belongs to this function and is
    // destroyed here.
    cairo_region_t* clip = EffectiveClip(hdc);
    bool inside = cairo_region_contains_point(clip, px, py);
    cairo_region_destroy(clip);
    px += hdc->origin.x;
    py += hdc->origin.y;
    if (!inside || px < 0 || py < 0 || px >= cairo_image_surface_get_width(hdc->target) ||
        py >= cairo_image_surface_get_height(hdc->target))
        return CLR_INVALID;
    // Brings pending drawing into the image memory before it is read directly.
    cairo_surface_flush(hdc->target);
    uint32_t v = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(hdc->target) +
                                                   (size_t)py * cairo_image_surface_get_stride(hdc->target))[px];
    // Cairo's word has red in the high byte and COLORREF in the low one: 0x00FF8000 becomes
    // 0x000080FF.
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

int FillRect(HDC hdc, const RECT* rc, HBRUSH brush) noexcept
{
    Brush* b = AsBrush(brush);
    if (!IsLiveDc(hdc) || !rc || !b)
        return 0;
    RECT d = DevRect(hdc, *rc);
    FillDevRect(hdc, d.left, d.top, d.right, d.bottom, b);
    return 1;
}

int FrameRect(HDC hdc, const RECT* rc, HBRUSH brush) noexcept
{
    Brush* b = AsBrush(brush);
    if (!IsLiveDc(hdc) || !rc || !b)
        return 0;
    RECT d = DevRect(hdc, *rc);
    if (d.right <= d.left || d.bottom <= d.top)
        return 1;
    // Four strips one device pixel thick at any scale. The side strips leave out the corners,
    // which the top and bottom strips fill.
    FillDevRect(hdc, d.left, d.top, d.right, d.top + 1, b);
    FillDevRect(hdc, d.left, d.bottom - 1, d.right, d.bottom, b);
    FillDevRect(hdc, d.left, d.top + 1, d.left + 1, d.bottom - 1, b);
    FillDevRect(hdc, d.right - 1, d.top + 1, d.right, d.bottom - 1, b);
    return 1;
}

BOOL InvertRect(HDC hdc, const RECT* rc) noexcept
{
    if (!IsLiveDc(hdc) || !rc)
        return FALSE;
    RECT d = DevRect(hdc, *rc);
    cairo_rectangle_int_t c{d.left, d.top, d.right - d.left, d.bottom - d.top};
    cairo_region_t* r = cairo_region_create_rectangle(&c);
    InvertDevRegion(hdc, r);
    cairo_region_destroy(r);
    return TRUE;
}

BOOL DrawFocusRect(HDC hdc, const RECT* rc) noexcept
{
    if (!IsLiveDc(hdc) || !rc)
        return FALSE;
    RECT d = DevRect(hdc, *rc);
    if (d.right <= d.left || d.bottom <= d.top)
        return TRUE;
    // Every other pixel of the border is inverted, so a second call erases it.
    cairo_region_t* dots = cairo_region_create();
    // The pattern depends on the device position, not on the rectangle's corner: (4, 6) is a dot
    // and (5, 6) is not. The same rectangle therefore gives the same dots each time, and the union
    // holds each pixel once.
    auto dot = [&](int x, int y) {
        if (((x + y) & 1) == 0) {
            cairo_rectangle_int_t c{x, y, 1, 1};
            cairo_region_union_rectangle(dots, &c);
        }
    };
    for (int x = d.left; x < d.right; ++x) {
        dot(x, d.top);
        if (d.bottom - 1 > d.top)
            dot(x, d.bottom - 1);
    }
    // The corner rows were done by the loop above, so the sides start one row in.
    for (int y = d.top + 1; y < d.bottom - 1; ++y) {
        dot(d.left, y);
        if (d.right - 1 > d.left)
            dot(d.right - 1, y);
    }
    InvertDevRegion(hdc, dots);
    cairo_region_destroy(dots);
    return TRUE;
}

BOOL DrawEdge(HDC hdc, LPRECT rc, UINT edge, UINT flags) noexcept
{
    if (!IsLiveDc(hdc) || !rc)
        return FALSE;
    RECT d = DevRect(hdc, *rc);
    auto sys = [](int i) { return GetSysColor(i) & 0xFFFFFF; };
    // One ring per border: colours of its top-left and bottom-right sides.
    auto side = [&](RECT r, COLORREF tl, COLORREF br) {
        // Bottom and right come last, so the shared top-right and bottom-left corner pixels take
        // the br colour when all sides are drawn.
        if (flags & BF_TOP)
            FillBox(hdc, r.left, r.top, r.right, r.top + 1, tl);
        if (flags & BF_LEFT)
            FillBox(hdc, r.left, r.top, r.left + 1, r.bottom, tl);
        if (flags & BF_BOTTOM)
            FillBox(hdc, r.left, r.bottom - 1, r.right, r.bottom, br);
        if (flags & BF_RIGHT)
            FillBox(hdc, r.right - 1, r.top, r.right, r.bottom, br);
    };
    RECT r = d;
    COLORREF light = sys(COLOR_3DLIGHT), hilite = sys(COLOR_BTNHIGHLIGHT), shadow = sys(COLOR_BTNSHADOW),
             dark = sys(COLOR_3DDKSHADOW);
    // With all four colours equal, raised and sunken edges look the same. BF_MONO wins if BF_FLAT
    // is set too.
    if (flags & BF_MONO) {
        light = hilite = shadow = dark = sys(COLOR_WINDOWFRAME);
    } else if (flags & BF_FLAT) {
        light = hilite = shadow = dark = sys(COLOR_BTNSHADOW);
    }
    UINT outer = edge & BDR_OUTER, inner = edge & BDR_INNER;
    if (outer) {
        if (outer & BDR_RAISEDOUTER)
            side(r, light, dark);
        else
            side(r, shadow, hilite);
    }
    // Steps in only on the sides that are drawn, so a side without a border keeps its place. With
    // all four sides and both rings, 0 to 20 becomes 1 to 19 and then 2 to 18.
    auto shrink = [&](RECT& x) {
        if (flags & BF_LEFT)
            ++x.left;
        if (flags & BF_TOP)
            ++x.top;
        if (flags & BF_RIGHT)
            --x.right;
        if (flags & BF_BOTTOM)
            --x.bottom;
    };
    if (outer)
        shrink(r);
    if (inner) {
        if (inner & BDR_RAISEDINNER)
            side(r, hilite, shadow);
        else
            side(r, dark, light);
        shrink(r);
    }
    // r is now what the borders left over, so the fill does not paint over them.
    if (flags & BF_MIDDLE)
        FillBox(hdc, r.left, r.top, r.right, r.bottom, sys(COLOR_BTNFACE));
    if (flags & BF_ADJUST) {
        // Back to logical units for the caller.
        POINT pts[2] = {{r.left, r.top}, {r.right, r.bottom}};
        // r is in device units, while the caller's rectangle was converted from logical ones by
        // DevRect.
        DPtoLP(hdc, pts, 2);
        *rc = RECT{pts[0].x, pts[0].y, pts[1].x, pts[1].y};
    }
    return TRUE;
}

}  // extern "C"
