// The route of a network diagram link without windows: four points between
// attachment points beside the begin and end boxes chosen by the link type,
// the arrow head's triangle at the last point, the hit test of a point
// against a stored route and the darker shade of a colour.
#pragma once

#include <kvcom/types.h>

#include <vector>

namespace nodrel {

// Link drawing: the arrow head's direction at the route's last point.
enum ArrowDirection : int { AD_RIGHT = 0, AD_DOWN = 1, AD_LEFT = 2, AD_UP = 3 };

// Appends the route of a link of `linkType` from box p to box s (which the
// caller emptied) and answers the arrow head's direction (0 right, 1 down,
// 2 left, 3 up); a type outside 0..3 leaves the route empty and answers 0.
int RouteLink(const RECT& p, const RECT& s, int linkType, double zx, std::vector<POINT>& route);
// The tip and the two base corners of an arrow head of length `length` and
// half width `halfWidth` pointing in `direction` at (x, y).
void ArrowTriangle(int x, int y, int direction, int length, int halfWidth, POINT out[3]) noexcept;
// True when (x, y) lies within 2 pixels of a segment of the route.
bool HitTestRoute(const std::vector<POINT>& route, int x, int y) noexcept;
// Each channel times two thirds.
unsigned long ShadeColor(unsigned long color) noexcept;

}  // namespace nodrel
