/*
 * Computes menu texts, drop-down layout, keyboard selection and opening positions from plain
 * values, keeping no state between calls. Layout results are relative to the drop-down, while the
 * opening positions are in screen coordinates. A submenu's position joins the two by adding the
 * item's rectangle to that of its enclosing drop-down.
 */
#include "menus/MenuModel.h"

#include "idl/QMGUILibrary.h"

#include <kvcom/text.h>

#include <algorithm>

namespace dwnd {

namespace {

constexpr int kEntryLeft = 4;
constexpr int kTopMargin = 3;
constexpr int kBottomMargin = 4;
constexpr int kExtraWidth = 68;   // picture column and the gap before the accelerator text
constexpr int kRightInset = 64;
constexpr int kSubMenuOverlap = 3;

}  // namespace

std::u16string MenuTextOf(std::u16string_view value)
{
    std::u16string text(value);
    std::replace(text.begin(), text.end(), u'_', u'&');
    return text;
}

std::u16string WithoutMarks(std::u16string_view text)
{
    std::u16string shown;
    for (char16_t ch : text)
        if (ch != u'&')
            shown.push_back(ch);
    return shown;
}

char16_t MnemonicOf(std::u16string_view text)
{
    size_t mark = text.find(u'&');
    if (mark == std::u16string_view::npos || mark + 1 >= text.size())
        return 0;
    return kv::ToLower(text[mark + 1]);
}

DropDownGeometry LayOutDropDown(const std::vector<SIZE>& itemSizes)
{
    DropDownGeometry geometry;
    int y = kTopMargin;
    int widest = 0;
    for (const SIZE& size : itemSizes) {
        geometry.rects.push_back(RECT{kEntryLeft, y, 0, y + size.cy});
        y += size.cy;
        widest = std::max<int>(widest, size.cx);
    }
    // The right edge needs the widest entry, so it is filled in afterwards. Items of 50x20 and
    // 80x20 give rows 3 to 23 and 23 to 43, a right edge of 144 and a size of 148x47.
    for (RECT& rc : geometry.rects)
        rc.right = widest + kRightInset;
    geometry.size = SIZE{widest + kExtraWidth, y + kBottomMargin};
    return geometry;
}

int SelectMenuEntry(int index, bool down, const std::vector<bool>& selectable)
{
    int count = int(selectable.size());
    if (count == 0)
        return -1;
    // An index outside the list is clamped, not wrapped: with three entries, -1 starts at 0 and 3
    // starts at 2.
    int i = std::clamp(index, 0, count - 1);
    for (int tries = 0; tries < count; ++tries) {
        if (selectable[size_t(i)])
            return i;
        // Adding count before subtracting keeps the remainder from going negative: going up from 0
        // of 3 gives 2.
        i = down ? (i + 1) % count : (i + count - 1) % count;
    }
    return -1;
}

POINT TitleDropDownOrigin(const RECT& title, SIZE size, int dockSide, const RECT& workArea)
{
    LONG left = 0, top = 0;
    switch (dockSide) {
    case GDS_LEFT:
        left = title.right;
        top = title.top;
        if (left + size.cx > workArea.right)
            left = title.left - size.cx;
        if (top + size.cy > workArea.bottom)
            top = title.bottom - size.cy;
        break;
    case GDS_RIGHT:
        left = title.left - size.cx;
        top = title.top;
        if (left < workArea.left)
            left = title.right;
        if (top + size.cy > workArea.bottom)
            top = title.bottom - size.cy;
        break;
    default:
        left = title.left;
        top = title.bottom;
        // With a work area ending at 1920, a title from 1800 to 1860 and a width of 200, 2000 is
        // too far, so the right edges are aligned and left becomes 1660. The new position is not
        // tested again.
        if (left + size.cx > workArea.right)
            left = title.right - size.cx;
        if (top + size.cy > workArea.bottom)
            top = title.top - size.cy;
        break;
    }
    return POINT{left, top};
}

POINT SubMenuDropDownOrigin(const RECT& parent, const RECT& item, SIZE size, const RECT& workArea)
{
    LONG left = parent.right - kSubMenuOverlap;
    LONG top = parent.top + item.top;
    // The flip keeps the same overlap: for a parent from 500 to 700, a width of 200 and a work
    // area ending at 800, left goes from 697 to 303, so the submenu ends at 503.
    if (left + size.cx > workArea.right)
        left = parent.left + kSubMenuOverlap - size.cx;
    if (top + size.cy > workArea.bottom)
        top = parent.top + item.bottom - size.cy;
    return POINT{left, top};
}

}  // namespace dwnd
