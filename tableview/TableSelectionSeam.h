// The part of the view's selection that the commands, masters and lines,
// the clipboard and the properties read and change: its kind, its items and
// its current cell, by the view model's IDs.
#pragma once

#include <vector>

namespace tavrin {

enum SelectionKind : int {
    SK_NONE = 0,
    SK_CELL = 1,
    SK_CELLS = 2,
    SK_LINE = 3,
    SK_LINES = 4,
    SK_MASTER = 5,
    SK_MASTERS = 6,
    SK_ALL = 7,
};

// One selectable element: -1 a field not given; all three -2: everything.
struct SSelItem {
    int master = -1;
    int line = -1;
    int cell = -1;
};

// What the view's selection holds.
struct SCommandSelection {
    int kind = SK_NONE;
    SSelItem current;
    std::vector<SSelItem> items{SSelItem{}};
};

}  // namespace tavrin
