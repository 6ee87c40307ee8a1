// The resources of the table view type designer: the dialogs of the type
// pages, the type selection dialogs and the colour dialog, the cell layout
// context menu, the pages' tool bar with its tips, the check images of the
// cell property list and the line view page's icon, all in one table that
// the library registers for its module.
#pragma once

#include <kvwin/resource.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tavrin::designer {

enum DesignerResourceId : int {
    IDD_SEL_MASTER_TYPE = 204,
    IDD_SEL_LINE_TYPE = 206,
    IDD_LINE_VIEW_PAGE = 212,
    IDD_MASTER_VIEW_PAGE = 223,
    IDD_FORM_VIEW_PAGE = 226,
    IDD_COLOR = 232,
    IDI_LINE_VIEW = 213,
    IDR_LINE_VIEW_MENU = 214,
    IDR_PAGE_TOOLBAR = 221,
    IDB_CHECK_IMAGES = 235,
};

// The string resources: the tips of the pages' tool-bar buttons, whose IDs
// are also the buttons' commands.
enum DesignerCommand : int {
    ID_TYPE_ADD = 58624,
    ID_TYPE_DELETE = 58625,
    ID_TYPE_GOTO = 58628,
};

// The commands of the cell layout's context menu.
enum LayoutCommand : int {
    ID_CELLS_MERGE = 35790,
    ID_SPLIT_NEW_LEFT = 35791,
    ID_SPLIT_NEW_RIGHT = 35792,
    ID_SPLIT_NEW_TOP = 35793,
    ID_SPLIT_NEW_BOTTOM = 35794,
};

// The table (built once per process; the entries point into it for the
// life of the process).
const KvResource* DesignerResources(size_t* count) noexcept;

// A packed 24-bit DIB (a bitmap resource's bytes) of the picture `rows`, top
// row first, one character per pixel: '#' black, '+' dark grey, 'g' green,
// 'r' red, 'b' blue, 'w' white, 'd' dark grey, anything else the background.
std::vector<uint8_t> PackedDib(const std::vector<std::string>& rows, uint32_t background);

// A dialog template of the table by its ID; null for an unknown ID.
const KvDialogTemplate* DesignerDialog(int id) noexcept;

}  // namespace tavrin::designer
