// The library's own resources: the pages' tool-bar resource 213 with its
// bitmap (nine 16 x 15 images, drawn here; the fifth is the jump button) and
// the box layout editor's menu 214. Registered once per process under the
// module that holds this code.
#pragma once

#include <kvwin/windows.h>

#include <string_view>

namespace nodrel {

enum : int {
    IDR_PAGE_TOOLBAR = 213,  // RT_TOOLBAR and RT_BITMAP
    IDR_CELL_MENU = 214,
};

// Tool-bar commands of resource 213, in its order; the pages use the jump.
enum : int {
    ID_TOOL_FIRST = 58624,
    ID_TOOL_JUMP = 58628,
    ID_TOOL_LAST = 58633,
};

// Commands of menu 214.
enum : int {
    ID_SPLIT_NEW_LEFT = 231,
    ID_SPLIT_NEW_RIGHT = 232,
    ID_SPLIT_NEW_TOP = 233,
    ID_SPLIT_NEW_BOTTOM = 234,
    ID_CELL_DELETE = 33009,
};

// The network view's resources: the link cursor, its accelerators, the
// pictures of the link handle and the group buttons (16 x 16, normal and
// hot), and its profile text.
enum : int {
    IDC_LINK_CURSOR = 225,
    IDR_NET_ACCELERATORS = 226,
    IDB_LINK_HANDLE = 226,
    IDB_LINK_HANDLE_HOT = 227,
    IDB_GROUP_EXPANDED = 244,
    IDB_GROUP_EXPANDED_HOT = 245,
    IDB_GROUP_COLLAPSED = 247,
    IDB_GROUP_COLLAPSED_HOT = 248,
    IDR_NET_PROFILE = 243,  // "XMLDATA"
};

// The view's GUI profile as UTF-8 XML (compiled in from res/NetViewProfile.xml).
std::string_view NetViewProfileXml() noexcept;

// Registers the table (once) and answers the module it is registered under.
HINSTANCE ResourceModule() noexcept;

}  // namespace nodrel
