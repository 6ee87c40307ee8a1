// Link routes of the network diagram.
#include "model/LinkRoute.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace nodrel {

namespace {

// The three attachment candidates beside one side of a box: the corner at
// the top edge's height, the middle one further out, the bottom corner.
void SideCandidates(const RECT& b, bool endSide, double zx, POINT out[3]) noexcept
{
    const int h = b.bottom - b.top;
    // Both distances scale with zx and lose their fraction: 1.5 gives 12 and 24 pixels.
    const int near8 = int(8 * zx), far16 = int(16 * zx);
    const int x8 = endSide ? b.right + near8 : b.left - near8;
    const int x16 = endSide ? b.right + far16 : b.left - far16;
    out[0] = POINT{x8, b.top};
    out[1] = POINT{x16, b.top + h / 2};
    out[2] = POINT{x8, b.bottom};
}

POINT Stub(POINT c, int index, bool endSide, int stub) noexcept
{
    // The corner stubs run up or down, away from the box's height, and the middle one runs
    // sideways away from the box.
    switch (index) {
    case 0:
        return POINT{c.x, c.y - stub};
    case 2:
        return POINT{c.x, c.y + stub};
    default:
        return POINT{endSide ? c.x + stub : c.x - stub, c.y};
    }
}

}  // namespace

int RouteLink(const RECT& p, const RECT& s, int linkType, double zx, std::vector<POINT>& route)
{
    if (linkType < 0 || linkType > 3)
        return 0;
    const int hP = p.bottom - p.top;
    // Both ends use the predecessor's height: a box 50 high gives a stub of 15.
    const int stub = int(0.3 * hP);
    const int x8 = int(8 * zx);
    // Boxes with equal tops are joined over their upper edges. With top 100 and height 50 the
    // level run is at 85, and the last leg goes down, hence 1.
    if (p.top == s.top && linkType == 0) {
        route.push_back(POINT{p.left - x8, p.top});
        route.push_back(POINT{p.left - x8, int(p.top - 0.3 * hP)});
        route.push_back(POINT{s.left - x8, int(p.top - 0.3 * hP)});
        route.push_back(POINT{s.left - x8, s.top});
        return 1;
    }
    // The mirrored case runs below the predecessor's bottom edge on the end sides, and its last
    // leg goes up, hence 3.
    if (p.top == s.top && linkType == 3) {
        route.push_back(POINT{p.right + x8, p.bottom});
        route.push_back(POINT{p.right + x8, int(p.bottom + 0.3 * hP)});
        route.push_back(POINT{s.right + x8, int(p.bottom + 0.3 * hP)});
        route.push_back(POINT{s.right + x8, s.bottom});
        return 3;
    }
    // Bit 1 of the type: the predecessor's end side; bit 0: the successor's.
    const bool fromEnd = (linkType & 2) != 0;
    // Type 2, for example, leaves at the predecessor's right side and arrives at the successor's
    // left side.
    const bool toEnd = (linkType & 1) != 0;
    POINT from[3], to[3];
    SideCandidates(p, fromEnd, zx, from);
    SideCandidates(s, toEnd, zx, to);
    int bestI = 0, bestK = 0;
    // A negative value means no pair has been measured. The strict comparison keeps the first of
    // equally short pairs, so upper candidates win ties.
    double best = -1;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) {
            const double dx = double(from[i].x) - to[k].x, dy = double(from[i].y) - to[k].y;
            const double d = std::sqrt(dx * dx + dy * dy);
            if (best < 0 || d < best) {
                best = d;
                bestI = i;
                bestK = k;
            }
        }
    route.push_back(from[bestI]);
    route.push_back(Stub(from[bestI], bestI, fromEnd, stub));
    route.push_back(Stub(to[bestK], bestK, toEnd, stub));
    route.push_back(to[bestK]);
    // The arrow follows the last leg, from the stub back to the attachment point: a top stub is
    // left downwards, a bottom one upwards, a middle one towards the box.
    switch (bestK) {
    case 0:
        return 1;
    case 2:
        return 3;
    default:
        return toEnd ? 2 : 0;
    }
}

void ArrowTriangle(int x, int y, int direction, int length, int halfWidth, POINT out[3]) noexcept
{
    out[0] = POINT{x, y};
    // The base lies behind the tip: direction 0 at (100, 50) with length 8 and half width 4 gives
    // (92, 46) and (92, 54).
    switch (direction) {
    case 0:
        out[1] = POINT{x - length, y - halfWidth};
        out[2] = POINT{x - length, y + halfWidth};
        break;
    case 1:
        out[1] = POINT{x - halfWidth, y - length};
        out[2] = POINT{x + halfWidth, y - length};
        break;
    case 2:
        out[1] = POINT{x + length, y - halfWidth};
        out[2] = POINT{x + length, y + halfWidth};
        break;
    default:
        out[1] = POINT{x - halfWidth, y + length};
        out[2] = POINT{x + halfWidth, y + length};
        break;
    }
}

bool HitTestRoute(const std::vector<POINT>& route, int x, int y) noexcept
{
    if (route.size() < 2)
        return false;
    const auto between = [](int v, int a, int b) { return v >= std::min(a, b) && v <= std::max(a, b); };
    for (size_t i = 0; i + 1 < route.size(); ++i) {
        const POINT a = route[i], b = route[i + 1];
        // Level and upright segments are handled first, since an upright one would divide by zero
        // in the slope below. A segment of no length ends up in this case too.
        if (a.y == b.y) {
            if (between(x, a.x, b.x) && std::abs(y - a.y) <= 2)
                return true;
        } else if (a.x == b.x) {
            if (between(y, a.y, b.y) && std::abs(x - a.x) <= 2)
                return true;
        } else if (between(x, a.x, b.x) && between(y, a.y, b.y)) {
            // The distance is measured along y and then along x, which helps on steep lines: from
            // (0, 0) to (10, 100) the point (5, 56) is 6 off in y but matches in x.
            const double k = double(a.y - b.y) / double(a.x - b.x);
            const double c = a.y - k * a.x;
            if (std::abs(int(k * x + c) - y) <= 2)
                return true;
            if (k != 0 && std::abs(int((y - c) / k) - x) <= 2)
                return true;
        }
    }
    return false;
}

unsigned long ShadeColor(unsigned long color) noexcept
{
    // Multiplying before dividing keeps precision: 200 becomes 133. No channel exceeds 170, so
    // none spills into its neighbour, and bits above the third byte are dropped.
    const unsigned long r = (color & 0xFF) * 2 / 3, g = ((color >> 8) & 0xFF) * 2 / 3,
                        b = ((color >> 16) & 0xFF) * 2 / 3;
    return r | (g << 8) | (b << 16);
}

}  // namespace nodrel
