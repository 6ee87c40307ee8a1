// The plain core of the framework's menus: menu texts and their mnemonics,
// the layout of a drop-down, the keyboard's choice of an entry, and where a
// drop-down opens on the work area. No window or drawing calls.
#pragma once

#include <kvcom/types.h>

#include <functional>
#include <string>
#include <vector>

namespace dwnd {

// A "Name" value as a menu text: every "_" becomes the mnemonic mark "&".
std::u16string MenuTextOf(std::u16string_view value);
// The text as shown, without any "&".
std::u16string WithoutMarks(std::u16string_view text);
// The lower-cased character after the first "&", 0 when there is none or
// the "&" ends the text.
char16_t MnemonicOf(std::u16string_view text);

// Drop-down geometry: each entry from x = 4 to 4 short of the right edge,
// stacked from y = 3; the drop-down is widest + 68 by the sum of heights + 7.
struct DropDownGeometry {
    SIZE size{};
    std::vector<RECT> rects;
};
DropDownGeometry LayOutDropDown(const std::vector<SIZE>& itemSizes);

// The entry the keyboard selects from index going down or up, stepping past
// entries that cannot be selected; -1 after a full round without one.
int SelectMenuEntry(int index, bool down, const std::vector<bool>& selectable);

// Where a title's drop-down of size opens, for the title's screen rectangle,
// the band's dock side and the work area. Edges are tested strictly: a
// drop-down ending exactly on the work area's edge stays.
POINT TitleDropDownOrigin(const RECT& title, SIZE size, int dockSide, const RECT& workArea);
// Where a submenu's drop-down opens beside the enclosing drop-down (screen
// rectangle parent) for the submenu's rectangle item inside it.
POINT SubMenuDropDownOrigin(const RECT& parent, const RECT& item, SIZE size, const RECT& workArea);

}  // namespace dwnd
