// The plain core of a band: the candidate arrangements of its children in
// rows, the one nearest to a requested size, the sizes a band answers
// floating and docked, and the places of the children in one arrangement.
// Children are reached through a measuring function only.
#pragma once

#include <kvcom/types.h>

#include <functional>
#include <vector>

namespace dwnd {

// One candidate arrangement; width and height are client sizes without the
// gripper. rowEnds[r] is the index of the last child of row r.
struct BandLayout {
    int rows = 0;
    int width = 0;
    int height = 0;
    std::vector<int> rowEnds;
};

// Asks child index for its size in a layout mode (0 items, 5 row separator,
// 6 item separator), size holding the requested size; false when it refuses.
using BandMeasure = std::function<bool(int index, int mode, SIZE& size)>;

constexpr int kBandMargin = 2;
constexpr int kBandGripper = 9;

// The arrangements from one row to one item per row, without repeats of a width.
std::vector<BandLayout> BuildBandLayouts(const std::vector<bool>& separators, const BandMeasure& measure,
                                         int margin = kBandMargin);

// The index of the layout nearest to requested; the earlier one on a tie.
size_t NearestBandLayout(const std::vector<BandLayout>& layouts, SIZE requested);

// The band's answer to CalcSize: E_FAIL without layouts, E_INVALIDARG for a
// negative requested width. Mode 0 answers the nearest layout's client size
// plus frame; 1, 2 the narrowest layout; 3, 4 the one-row layout; a resizeable
// band stretches to the requested length. Other modes leave size unchanged.
HRESULT BandCalcSize(const std::vector<BandLayout>& layouts, int mode, bool resizeable, SIZE frame, SIZE& size);

// The layout used for a dock side: one row on top or bottom, the narrowest
// at the sides, current while floating.
size_t BandLayoutForSide(const std::vector<BandLayout>& layouts, int side, size_t current);

// One child's place in the band's client area and the mode it is laid out in.
struct BandPlacement {
    int index = 0;
    int mode = 0;  // 0 item, 5 row separator, 6 item separator
    RECT rect{};
};

std::vector<BandPlacement> PlaceBandChildren(const BandLayout& layout, const std::vector<bool>& separators,
                                             const BandMeasure& measure, int side, int margin = kBandMargin,
                                             int gripper = kBandGripper);

}  // namespace dwnd
