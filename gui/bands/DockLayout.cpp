/*
 * Keeps the rectangles of bands docked around a main window and works out where a dragged band may
 * land. The docked rectangles are the source of truth: RebuildStructure derives row keys, order
 * and flags from them, and BuildDropTargets derives the drop targets and the workspace. A drag
 * asks DockedFrame for a frame and hands it to Drop, or ends in Float; a splitter drag is
 * BeginSplit followed by MoveSplit. Whoever changes a docked rectangle or a side must rebuild both
 * before rows or targets are read again.
 */
#include "bands/DockLayout.h"

#include "idl/QMGUILibrary.h"

#include <algorithm>
#include <climits>

namespace dwnd {

namespace {

// A rectangle seen from its side: depth runs from the window edge inward,
// along runs with the row (top to bottom for columns, left to right for rows).
struct Span {
    int d0, d1, a0, a1;
};

bool Vertical(int side) { return side == GDS_LEFT || side == GDS_RIGHT; }

// Right and bottom are negated so that depth grows inward at all four sides, which lets the code
// below handle one case instead of four. A right column from x 760 to 800 becomes d0 = -800, d1 =
// -760, and FromSpan turns it back. Any side other than left, right and top is taken as bottom,
// floating too, so pass docked bands only.
Span ToSpan(const RECT& rc, int side)
{
    switch (side) {
    case GDS_LEFT: return {rc.left, rc.right, rc.top, rc.bottom};
    case GDS_RIGHT: return {-rc.right, -rc.left, rc.top, rc.bottom};
    case GDS_TOP: return {rc.top, rc.bottom, rc.left, rc.right};
    default: return {-rc.bottom, -rc.top, rc.left, rc.right};
    }
}

RECT FromSpan(const Span& s, int side)
{
    switch (side) {
    case GDS_LEFT: return {s.d0, s.a0, s.d1, s.a1};
    case GDS_RIGHT: return {-s.d1, s.a0, -s.d0, s.a1};
    case GDS_TOP: return {s.a0, s.d0, s.a1, s.d1};
    default: return {s.a0, -s.d1, s.a1, -s.d0};
    }
}

// Right and bottom edges are outside, so two rectangles that share an edge never both claim a
// point.
bool Inside(const RECT& rc, POINT pt) { return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom; }

}  // namespace

int CDockLayout::NaturalLength(size_t band, int side) const
{
    SIZE size = Natural(band, side);
    return Vertical(side) ? size.cy : size.cx;
}

int CDockLayout::NaturalThickness(size_t band, int side) const
{
    SIZE size = Natural(band, side);
    return Vertical(side) ? size.cx : size.cy;
}

// Compares each docked band with the others on its side. rowKey counts the bands that start at a
// lesser depth, so bands share a key exactly when their d0 is equal, and keys can have gaps: after
// a first row of two bands the next row has key 2, not 1. Floating bands keep the reset values.
void CDockLayout::RebuildStructure()
{
    for (int& head : heads)
        head = -1;
    for (size_t i = 0; i < bands.size(); ++i) {
        DockBand& b = bands[i];
        b.rowKey = b.position = 0;
        b.next = -1;
        b.firstInRow = b.lastInRow = true;
        if (b.side < GDS_LEFT || b.side > GDS_BOTTOM)
            continue;
        Span s = ToSpan(b.docked, b.side);
        Span best{INT_MAX, 0, INT_MAX, 0};
        for (size_t j = 0; j < bands.size(); ++j) {
            if (j == i || bands[j].side != b.side)
                continue;
            Span o = ToSpan(bands[j].docked, b.side);
            if (o.d0 < s.d0)
                ++b.rowKey;
            if (o.d0 == s.d0 && o.a0 < s.a0)
                ++b.position;
            // The flags ask for the same depth at both edges, while rowKey and position look at d0
            // alone. Bands of one row must therefore have equal thickness, which the methods that
            // insert and resize keep up.
            if (o.d0 == s.d0 && o.d1 == s.d1) {
                if (o.a0 < s.a0)
                    b.firstInRow = false;
                if (o.a0 > s.a0)
                    b.lastInRow = false;
            }
            // The following band in the side order: by depth, then along.
            bool after = o.d0 > s.d0 || (o.d0 == s.d0 && (o.a0 > s.a0 || (o.a0 == s.a0 && j > i)));
            bool nearer = o.d0 < best.d0 || (o.d0 == best.d0 && o.a0 < best.a0);
            if (after && nearer) {
                best = o;
                b.next = int(j);
            }
        }
        if (b.rowKey == 0 && b.position == 0 && heads[b.side - 1] < 0)
            heads[b.side - 1] = int(i);
    }
}

std::vector<size_t> CDockLayout::Row(int side, int rowKey) const
{
    std::vector<size_t> row;
    for (size_t i = 0; i < bands.size(); ++i)
        if (bands[i].side == side && bands[i].rowKey == rowKey)
            row.push_back(i);
    std::sort(row.begin(), row.end(),
              [&](size_t x, size_t y) { return ToSpan(bands[x].docked, side).a0 < ToSpan(bands[y].docked, side).a0; });
    return row;
}

// The map drops the gaps between row keys and orders the rows from the window edge inward, so an
// index into the result is a true row number. Needs the keys of a current RebuildStructure.
std::vector<std::vector<size_t>> CDockLayout::Rows(int side) const
{
    std::map<int, std::vector<size_t>> byKey;
    for (size_t i = 0; i < bands.size(); ++i)
        if (bands[i].side == side)
            byKey[bands[i].rowKey].push_back(i);
    std::vector<std::vector<size_t>> rows;
    for (auto& entry : byKey)
        rows.push_back(Row(side, entry.first));
    return rows;
}

bool CDockLayout::Alone(size_t band) const { return Row(bands[band].side, bands[band].rowKey).size() == 1; }

// The key of the innermost row, or -1 when the side has no bands.
int CDockLayout::MaxRowKey(int side) const
{
    int key = -1;
    for (auto& b : bands)
        if (b.side == side)
            key = std::max(key, b.rowKey);
    return key;
}

// Gives each docked band two targets: a strip of kDropStrip at its outer edge, which opens a new
// row there, and the rest of its rectangle, which joins its row. A -1 edge in the frame of a
// new-row target is a placeholder that DockedFrame replaces once the thickness of the dragged band
// is known; the frames of joining targets are not used.
void CDockLayout::BuildDropTargets()
{
    targets.clear();
    const RECT& area = dockingArea;
    // Columns stand between the top and bottom rows, so the strips for new columns reach only from
    // one limit to the other.
    int topLimit = area.top, bottomLimit = area.bottom;
    for (auto& b : bands) {
        if (b.side == GDS_TOP)
            topLimit = std::max(topLimit, int(b.docked.bottom));
        if (b.side == GDS_BOTTOM)
            bottomLimit = std::min(bottomLimit, int(b.docked.top));
    }
    const int s = kDropStrip;
    for (size_t i = 0; i < bands.size(); ++i) {
        const DockBand& b = bands[i];
        const RECT& r = b.docked;
        int index = int(i);
        switch (b.side) {
        case GDS_LEFT:
            targets.push_back({GDS_LEFT, index, {r.left, topLimit, r.left + s, bottomLimit}, {r.left, topLimit, -1, bottomLimit}, false});
            targets.push_back({GDS_LEFT, index, {r.left + s, r.top, r.right, r.bottom}, {0, -1, 0, 0}, true});
            break;
        case GDS_RIGHT:
            targets.push_back({GDS_RIGHT, index, {r.right - s, topLimit, r.right, bottomLimit}, {-1, topLimit, r.right, bottomLimit}, false});
            targets.push_back({GDS_RIGHT, index, {r.left, r.top, r.right - s, r.bottom}, {0, -1, 0, 0}, true});
            break;
        case GDS_TOP:
            targets.push_back({GDS_TOP, index, {r.left, r.top, r.right, r.top + s}, {area.left, r.top, area.right, -1}, false});
            targets.push_back({GDS_TOP, index, {r.left, r.top + s, r.right, r.bottom}, {-1, 0, 0, 0}, true});
            break;
        case GDS_BOTTOM:
            targets.push_back({GDS_BOTTOM, index, {r.left, r.bottom - s, r.right, r.bottom}, {area.left, -1, area.right, r.bottom}, false});
            targets.push_back({GDS_BOTTOM, index, {r.left, r.top, r.right, r.bottom - s}, {-1, 0, 0, 0}, true});
            break;
        default: break;
        }
    }
    // The workspace is what the docked bands leave of the docking area. Its four edge strips carry
    // band -1 and open a new innermost row.
    RECT w = area;
    for (auto& b : bands) {
        if (b.side == GDS_LEFT)
            w.left = std::max(w.left, b.docked.right);
        else if (b.side == GDS_RIGHT)
            w.right = std::min(w.right, b.docked.left);
        else if (b.side == GDS_TOP)
            w.top = std::max(w.top, b.docked.bottom);
        else if (b.side == GDS_BOTTOM)
            w.bottom = std::min(w.bottom, b.docked.top);
    }
    workspace = w;
    targets.push_back({GDS_LEFT, -1, {w.left, w.top, w.left + s, w.bottom}, {w.left, w.top, -1, w.bottom}, false});
    targets.push_back({GDS_RIGHT, -1, {w.right - s, w.top, w.right, w.bottom}, {-1, w.top, w.right, w.bottom}, false});
    targets.push_back({GDS_TOP, -1, {w.left, w.top, w.right, w.top + s}, {area.left, w.top, area.right, -1}, false});
    targets.push_back({GDS_BOTTOM, -1, {w.left, w.bottom - s, w.right, w.bottom}, {area.left, -1, area.right, w.bottom}, false});
}

// The first match wins, so the order of BuildDropTargets matters: bands come before the workspace
// strips, and in a workspace corner the left or right strip beats the top or bottom one.
int CDockLayout::TargetAt(POINT point) const noexcept
{
    for (size_t i = 0; i < targets.size(); ++i)
        if (Inside(targets[i].hit, point))
            return int(i);
    return -1;
}

// Fits the docked bands to a new area: lengths along a side are scaled, thicknesses stay. An empty
// old area is replaced by the new one, which makes the scale 1.
void CDockLayout::ChangeDockingArea(const RECT& area)
{
    RECT old = dockingArea;
    if (old.right <= old.left || old.bottom <= old.top)
        old = area;
    const int a = area.left, b = area.top, c = area.right, d = area.bottom;
    const int oldHeight = old.bottom - old.top, oldWidth = old.right - old.left;
    RebuildStructure();
    if (d - b != oldHeight)
        for (auto& band : bands)
            if (band.side == GDS_BOTTOM)
                OffsetRect(&band.docked, 0, d - old.bottom);
    // Read after the bottom rows have moved, because the columns laid out below must end at their
    // new place.
    int t = d, h = b;
    for (auto& band : bands) {
        if (band.side == GDS_BOTTOM)
            t = std::min(t, int(band.docked.top));
        if (band.side == GDS_TOP)
            h = std::max(h, int(band.docked.bottom));
    }
    // Scales each band of a row by newLength / oldLength, but not below its least length, and
    // gives the rest to the last one. Widths 300 and 500 in 800 become 150 and 250 in 400. With a
    // least length of 100 each and a new length of 240, the first would get 90, is raised to 100,
    // and the last takes 140. If even the least lengths do not fit, the row runs past its end.
    auto lay = [&](int side, int from, int to, int oldLength, int newLength) {
        for (auto& row : Rows(side)) {
            std::vector<int> least(row.size());
            int leastAfter = 0;
            for (size_t k = 0; k < row.size(); ++k) {
                // Every band but the last gives kBar of its length to the bar behind it, so its
                // least length includes that.
                least[k] = std::max(kMinLength, NaturalLength(row[k], side) + (k + 1 < row.size() ? kBar : 0));
                leastAfter += least[k];
            }
            int at = from;
            for (size_t k = 0; k < row.size(); ++k) {
                DockBand& band = bands[row[k]];
                Span s = ToSpan(band.docked, side);
                leastAfter -= least[k];
                int length = oldLength > 0 ? int((long long)(s.a1 - s.a0) * newLength / oldLength) : s.a1 - s.a0;
                // Room for the bands after it, as far as there is room at all.
                length = std::max(std::min(length, to - at - leastAfter), least[k]);
                s.a0 = at;
                s.a1 = k + 1 == row.size() ? std::max(to, at + least[k]) : at + length;
                at = s.a1;
                band.docked = FromSpan(s, side);
            }
        }
    };
    lay(GDS_LEFT, h, t, oldHeight, d - b);
    lay(GDS_RIGHT, h, t, oldHeight, d - b);
    lay(GDS_TOP, a, c, oldWidth, c - a);
    lay(GDS_BOTTOM, a, c, oldWidth, c - a);
    if (c - a != oldWidth)
        for (auto& band : bands)
            if (band.side == GDS_RIGHT)
                OffsetRect(&band.docked, c - old.right, 0);
    dockingArea = area;
    RebuildStructure();
    BuildDropTargets();
}

// Answers where the band would dock with the cursor at this point, and nothing when it should
// float. The returned target is an index into targets and holds only until the next
// BuildDropTargets.
std::optional<CDockLayout::Frame> CDockLayout::DockedFrame(size_t band, POINT cursor, bool control) const
{
    if (control || !Inside(dockingArea, cursor))
        return std::nullopt;
    int index = TargetAt(cursor);
    if (index < 0)
        return std::nullopt;
    const DropTarget& target = targets[size_t(index)];
    const DockBand& dragged = bands[band];
    // Over its own targets the band shows its present place; Drop then changes nothing.
    if (target.band == int(band))
        return Frame{WindowRect(band), index};
    if (!dragged.CanDock(target.side) || (dragged.single && target.intoRow))
        return std::nullopt;
    const int side = target.side;
    SIZE natural = Natural(band, side);
    Span ws = ToSpan(workspace, side);
    if (target.intoRow) {
        const DockBand& joined = bands[size_t(target.band)];
        if (joined.single || joined.resizeable != dragged.resizeable)
            return std::nullopt;
        Span js = ToSpan(joined.docked, side);
        int length = Vertical(side) ? natural.cy : natural.cx;
        int joinedLeast = NaturalLength(size_t(target.band), side) + kBar;
        // The joined band pays for the newcomer out of its own length. If it is 300 long and the
        // dragged one 100, then 200 less kBar must still hold its natural length plus kBar.
        if (js.a1 - js.a0 - (length + kBar) < joinedLeast)
            return std::nullopt;
        int thickness = Vertical(side) ? natural.cx : natural.cy;
        // A thicker newcomer thickens the whole row at the cost of the workspace: a row of 30 that
        // has to become 40 takes 10 from it, and more than kMinWorkspace must remain.
        if (thickness + kBar > js.d1 - js.d0 && (ws.d1 - ws.d0) - (thickness + kBar - (js.d1 - js.d0)) <= kMinWorkspace)
            return std::nullopt;
        Span area = ToSpan(dockingArea, side);
        int along = Vertical(side) ? cursor.y : cursor.x;
        // Centres the frame on the cursor and keeps it inside the docking area. With the area
        // starting at 0, a length of 200 and the cursor at 50, the start would be -50 and becomes
        // 0. A frame longer than the area starts at its beginning.
        int a0 = std::max(area.a0, std::min(along - length / 2, area.a1 - length));
        return Frame{FromSpan(Span{js.d0, js.d1, a0, a0 + length}, side), index};
    }
    // Refuses places on the same side that lie directly behind the band's own row: the strip of
    // the next row inward, and the workspace strip when the band is alone in the innermost row.
    // Row numbers are compared rather than keys, since keys may have gaps.
    if (dragged.side == side) {
        if (target.band >= 0) {
            auto rows = Rows(side);
            int own = -1, theirs = -1;
            for (size_t r = 0; r < rows.size(); ++r)
                for (size_t i : rows[r]) {
                    if (i == band)
                        own = int(r);
                    if (int(i) == target.band)
                        theirs = int(r);
                }
            if (theirs == own + 1)
                return std::nullopt;
        } else if (Alone(band) && dragged.rowKey == MaxRowKey(side)) {
            return std::nullopt;
        }
    }
    int thickness = (Vertical(side) ? natural.cx : natural.cy) + kBar;
    if ((ws.d1 - ws.d0) - thickness <= kMinWorkspace)
        return std::nullopt;
    // Fills in the placeholder edge from the natural size. The frame is the window without its
    // bar; InsertNewRow adds kBar.
    RECT rc = target.frame;
    switch (side) {
    case GDS_LEFT: rc.right = rc.left + natural.cx; break;
    case GDS_RIGHT: rc.left = rc.right - natural.cx; break;
    case GDS_TOP: rc.bottom = rc.top + natural.cy; break;
    default: rc.top = rc.bottom - natural.cy; break;
    }
    return Frame{rc, index};
}

// Docks the band at a frame from DockedFrame, with targets not rebuilt in between. A target index
// out of range, or one of the band's own targets, leaves everything as it was.
void CDockLayout::Drop(size_t band, const Frame& frame)
{
    if (frame.target < 0 || size_t(frame.target) >= targets.size())
        return;
    // A copy, because BuildDropTargets below clears the vector.
    DropTarget target = targets[size_t(frame.target)];
    if (target.band == int(band))
        return;
    RECT rc = frame.rect;
    // A docked band is taken out first, which can close its row and shift the others, so the old
    // frame no longer matches. Band indexes stay valid, and so the target can be found again by
    // band, side and kind.
    if (bands[band].side != GDS_FLOATING) {
        RemoveFromRow(band);
        RebuildStructure();
        BuildDropTargets();
        // The same target, where it is now that the band has gone.
        for (auto& t : targets)
            if (t.band == target.band && t.side == target.side && t.intoRow == target.intoRow) {
                Span now = ToSpan(t.intoRow ? bands[size_t(t.band)].docked : t.frame, t.side);
                Span was = ToSpan(rc, t.side);
                int length = was.a1 - was.a0;
                if (t.intoRow) {
                    was.d0 = now.d0;
                    was.d1 = now.d1;
                } else {
                    int thickness = was.d1 - was.d0;
                    // Only now.d0 is used for the depth, since the inner edge of a target frame is
                    // still the placeholder; the thickness comes from the frame that was shown.
                    was = Span{now.d0, now.d0 + thickness, now.a0, now.a1};
                    length = was.a1 - was.a0;
                }
                was.a1 = was.a0 + length;
                rc = FromSpan(was, t.side);
                target = t;
                break;
            }
    }
    if (target.intoRow)
        InsertIntoRow(band, target, rc);
    else
        InsertNewRow(band, target, rc);
    bands[band].preferredSide = target.side;
    FitColumnsToRows();
    BuildDropTargets();
}

// For a band that is already floating this only stores the new rectangle.
void CDockLayout::Float(size_t band, const RECT& rect)
{
    if (bands[band].side != GDS_FLOATING) {
        RemoveFromRow(band);
        FitColumnsToRows();
    }
    bands[band].side = GDS_FLOATING;
    bands[band].floating = rect;
    RebuildStructure();
    BuildDropTargets();
}

// Hands the space of the band to the rest of its side and marks it floating. It leaves rowKey and
// the flags outdated, so the caller has to run RebuildStructure or FitColumnsToRows next.
void CDockLayout::RemoveFromRow(size_t band)
{
    RebuildStructure();
    DockBand& removed = bands[band];
    const int side = removed.side;
    Span s = ToSpan(removed.docked, side);
    std::vector<size_t> row = Row(side, removed.rowKey);
    row.erase(std::remove(row.begin(), row.end(), band), row.end());
    removed.side = GDS_FLOATING;
    // The neighbour before the gap grows over it, or the one after it when the band was first.
    // From 0-100, 100-250 and 250-400, removing the middle band leaves 0-250 and 250-400.
    if (!row.empty()) {
        int before = -1, after = -1;
        for (size_t i : row) {
            Span o = ToSpan(bands[i].docked, side);
            if (o.a0 < s.a0)
                before = int(i);
            else if (after < 0)
                after = int(i);
        }
        int grower = before >= 0 ? before : after;
        Span g = ToSpan(bands[size_t(grower)].docked, side);
        if (before >= 0)
            g.a1 = std::max(g.a1, s.a1);
        else
            g.a0 = std::min(g.a0, s.a0);
        bands[size_t(grower)].docked = FromSpan(g, side);
        return;
    }
    // The row held only this band, so the rows further in move outward by its thickness.
    int thickness = s.d1 - s.d0;
    for (auto& b : bands) {
        if (b.side != side)
            continue;
        Span o = ToSpan(b.docked, side);
        if (o.d0 >= s.d1) {
            o.d0 -= thickness;
            o.d1 -= thickness;
            b.docked = FromSpan(o, side);
        }
    }
}

void CDockLayout::InsertNewRow(size_t band, const DropTarget& target, RECT frame)
{
    const int side = target.side;
    Span f = ToSpan(frame, side);
    f.d1 += kBar;
    int thickness = f.d1 - f.d0;
    // Rows at or beyond the new depth move inward, the target's own row included: a row at 0-30
    // goes to 40-70 when the new one is 40 thick with its bar. A workspace target has no row
    // further in, so nothing moves.
    if (target.band >= 0)
        for (size_t i = 0; i < bands.size(); ++i) {
            if (i == band || bands[i].side != side)
                continue;
            Span o = ToSpan(bands[i].docked, side);
            if (o.d0 >= f.d0) {
                o.d0 += thickness;
                o.d1 += thickness;
                bands[i].docked = FromSpan(o, side);
            }
        }
    bands[band].side = side;
    bands[band].docked = FromSpan(f, side);
}

void CDockLayout::InsertIntoRow(size_t band, const DropTarget& target, RECT frame)
{
    const int side = target.side;
    size_t joinedIndex = size_t(target.band);
    Span f = ToSpan(frame, side);
    Span j = ToSpan(bands[joinedIndex].docked, side);
    int length = f.a1 - f.a0 + kBar;
    Span placed{j.d0, j.d1, 0, 0};
    // The start of the frame decides the order. In a joined band from 0 to 400, a frame starting
    // at 100 goes before it (100 < 300) and one starting at 250 goes after it (250 > 150); a tie
    // goes after. The joined band loses the newcomer's length plus kBar.
    if (std::abs(f.a0 - j.a0) < std::abs(j.a1 - f.a1)) {
        placed.a0 = j.a0;
        placed.a1 = j.a0 + length;
        j.a0 = placed.a1;
    } else {
        placed.a1 = j.a1;
        placed.a0 = j.a1 - length;
        j.a1 = placed.a0;
    }
    bands[joinedIndex].docked = FromSpan(j, side);
    bands[band].side = side;
    bands[band].docked = FromSpan(placed, side);
    int need = NaturalThickness(band, side) + kBar;
    // A row that is too thin grows as a whole, so its bands keep equal depths, and the rows
    // further in move by the same amount. A row that is thick enough is not made thinner.
    int delta = need - (j.d1 - j.d0);
    if (delta <= 0)
        return;
    for (auto& b : bands) {
        if (b.side != side)
            continue;
        Span o = ToSpan(b.docked, side);
        if (o.d0 == j.d0 && o.d1 == j.d1) {
            o.d1 += delta;
        } else if (o.d0 >= j.d1) {
            o.d0 += delta;
            o.d1 += delta;
        }
        b.docked = FromSpan(o, side);
    }
}

// Stretches the outer ends of each column to the top and bottom rows, needed after a change to
// those rows or to a column's bands. Bands in the middle of a column stay put. The first rebuild
// supplies the flags read here, the second takes in the moved edges.
void CDockLayout::FitColumnsToRows()
{
    RebuildStructure();
    int topLimit = dockingArea.top, bottomLimit = dockingArea.bottom;
    for (auto& b : bands) {
        if (b.side == GDS_TOP)
            topLimit = std::max(topLimit, int(b.docked.bottom));
        if (b.side == GDS_BOTTOM)
            bottomLimit = std::min(bottomLimit, int(b.docked.top));
    }
    for (auto& b : bands) {
        if (!Vertical(b.side))
            continue;
        if (b.firstInRow)
            b.docked.top = topLimit;
        if (b.lastInRow)
            b.docked.bottom = bottomLimit;
    }
    RebuildStructure();
}

// docked includes the splitter bar. The last band of a row gives up kBar of thickness at the inner
// edge, the others kBar of length at their end.
RECT CDockLayout::WindowRect(size_t band) const noexcept
{
    const DockBand& b = bands[band];
    Span s = ToSpan(b.docked, b.side);
    if (b.lastInRow)
        s.d1 -= kBar;
    else
        s.a1 -= kBar;
    return FromSpan(s, b.side);
}

RECT CDockLayout::BarRect(size_t band) const noexcept
{
    const DockBand& b = bands[band];
    Span s = ToSpan(b.docked, b.side);
    if (!b.lastInRow)
        return FromSpan(Span{s.d0, s.d1, s.a1 - kBar, s.a1}, b.side);
    // The bar of the last band sets the thickness of the row, so it reaches back past the band's
    // own start.
    int from = s.a0;
    if (Vertical(b.side)) {
        for (auto& o : bands)
            if (o.side == b.side)
                from = std::min(from, int(o.docked.top));
    } else {
        from = dockingArea.left;
    }
    return FromSpan(Span{s.d1 - kBar, s.d1, from, s.a1}, b.side);
}

// The last band of a top row has a horizontal bar and the last of a left column a vertical one;
// for bands that are not last it is the other way round.
bool CDockLayout::BarIsHorizontal(size_t band) const noexcept
{
    const DockBand& b = bands[band];
    return b.lastInRow != Vertical(b.side);
}

// Starts a splitter drag. Kinds 0 and 2 change the thickness of a column or row, 1 and 3 move the
// border between two bands of one row. After a refusal m_split stays -1 and MoveSplit does
// nothing.
bool CDockLayout::BeginSplit(size_t band)
{
    m_split = -1;
    if (band >= bands.size() || bands[band].side == GDS_FLOATING)
        return false;
    RebuildStructure();
    const DockBand& b = bands[band];
    bool horizontal = BarIsHorizontal(band);
    if (b.lastInRow)
        m_splitKind = horizontal ? 2 : 0;
    else
        m_splitKind = horizontal ? 3 : 1;
    if ((m_splitKind == 1 || m_splitKind == 3) && Row(b.side, b.rowKey).size() < 2)
        return false;
    m_split = int(band);
    return true;
}

// Returns how far the bar really moved, with the sign of the request; 0 when there was no room or
// no drag was begun.
int CDockLayout::MoveSplit(int displacement)
{
    if (m_split < 0 || displacement == 0)
        return 0;
    const size_t band = size_t(m_split);
    const int side = bands[band].side;
    if (m_splitKind == 1 || m_splitKind == 3) {
        std::vector<size_t> row = Row(side, bands[band].rowKey);
        size_t k = size_t(std::find(row.begin(), row.end(), band) - row.begin());
        if (k + 1 >= row.size())
            return 0;
        auto least = [&](size_t at) {
            return NaturalLength(row[at], side) + (at + 1 < row.size() ? kBar : 0) + kMinMargin;
        };
        std::vector<Span> spans;
        for (size_t i : row)
            spans.push_back(ToSpan(bands[i].docked, side));
        int wanted = std::abs(displacement), given = 0;
        std::vector<int> gives(row.size(), 0);
        // The bands after the bar give way, nearest first, each down to its least length. For a
        // move of 50 where the next gives 30 and the one after it 20, the next one shifts its
        // start by 50 and its end by 20, and the last one only its start by 20. The end of the row
        // stays fixed.
        if (displacement > 0) {
            for (size_t at = k + 1; at < row.size() && given < wanted; ++at) {
                gives[at] = std::clamp(spans[at].a1 - spans[at].a0 - least(at), 0, wanted - given);
                given += gives[at];
            }
            int shift = given;
            spans[k].a1 += shift;
            for (size_t at = k + 1; at < row.size(); ++at) {
                spans[at].a0 += shift;
                shift -= gives[at];
                spans[at].a1 += shift;
            }
        } else {
            // The mirror case: the band at the bar and those before it give way, and the band
            // after the bar grows. The start of the row stays fixed.
            for (size_t at = k + 1; at-- > 0 && given < wanted;) {
                gives[at] = std::clamp(spans[at].a1 - spans[at].a0 - least(at), 0, wanted - given);
                given += gives[at];
            }
            int shift = given;
            spans[k + 1].a0 -= shift;
            for (size_t at = k + 1; at-- > 0;) {
                spans[at].a1 -= shift;
                shift -= gives[at];
                spans[at].a0 -= shift;
            }
        }
        for (size_t at = 0; at < row.size(); ++at)
            bands[row[at]].docked = FromSpan(spans[at], side);
        RebuildStructure();
        BuildDropTargets();
        return displacement > 0 ? given : -given;
    }
    // The thickness of rows: depth runs against the axis at right and bottom.
    const int sign = (side == GDS_RIGHT || side == GDS_BOTTOM) ? -1 : 1;
    // At the right side a move of -10 thickens the column, so depth is +10; the return value is
    // multiplied by sign again to give -10.
    const int depth = displacement * sign;
    auto rows = Rows(side);
    size_t r = 0;
    for (size_t i = 0; i < rows.size(); ++i)
        if (std::find(rows[i].begin(), rows[i].end(), band) != rows[i].end())
            r = i;
    auto shiftRow = [&](const std::vector<size_t>& row, int d0, int d1) {
        for (size_t i : row) {
            Span o = ToSpan(bands[i].docked, side);
            o.d0 += d0;
            o.d1 += d1;
            bands[i].docked = FromSpan(o, side);
        }
    };
    int placed = 0;
    // The row at the bar gives thickness first, then the rows outside it, each down to its
    // thickest natural size plus kSecondMargin. If they give 20 and 10 of a wanted 30, the first
    // moves its inner edge by 30 and its outer edge by 10, the second only its inner edge by 10.
    // Rows further in follow by the full 30.
    if (depth < 0) {
        int wanted = -depth;
        std::vector<int> gives(rows.size(), 0);
        for (size_t at = r + 1; at-- > 0 && placed < wanted;) {
            int least = 0;
            for (size_t i : rows[at])
                least = std::max(least, NaturalThickness(i, side) + kSecondMargin);
            Span o = ToSpan(bands[rows[at].front()].docked, side);
            gives[at] = std::clamp(o.d1 - o.d0 - least, 0, wanted - placed);
            placed += gives[at];
        }
        int shift = placed;
        for (size_t at = rows.size(); at-- > r + 1;)
            shiftRow(rows[at], -placed, -placed);
        for (size_t at = r + 1; at-- > 0;) {
            int d1 = -shift;
            shift -= gives[at];
            shiftRow(rows[at], -shift, d1);
        }
        placed = -placed;
    } else {
        Span ws = ToSpan(workspace, side);
        // Growth comes out of the workspace and leaves more than kMinWorkspace, the same limit as
        // in DockedFrame. The inner max keeps the clamp bounds in order when the workspace is
        // already smaller than that.
        placed = std::clamp(depth, 0, std::max(0, ws.d1 - ws.d0 - (kMinWorkspace + 1)));
        if (placed == 0)
            return 0;
        shiftRow(rows[r], 0, placed);
        for (size_t at = r + 1; at < rows.size(); ++at)
            shiftRow(rows[at], placed, placed);
    }
    if (placed == 0)
        return 0;
    // A changed top or bottom row moves the limits of the columns, so they are fitted before the
    // targets and the workspace are built from them.
    FitColumnsToRows();
    BuildDropTargets();
    return placed * sign;
}

}  // namespace dwnd
