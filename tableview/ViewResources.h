// The table view's own resources (the insert bars' tool bar with its
// pictures and tips, the level mark, the left-margin cursor) and the table of
// every resource of the library, the designer's included, that the library
// registers for its module when it is loaded.
#pragma once

#include <kvwin/resource.h>

#include <cstddef>

namespace tavrin {

enum ViewResourceId : int {
    IDB_LEVEL_MARK = 205,      // 5 x 5 mark left of a job row, one per level
    IDC_LINE_SELECT = 208,     // the cursor over the left margin
    IDR_INSERT_TOOLBAR = 240,  // the insert bars' tool bar and its bitmap
};

// The whole table (built once per process; the entries point into it for the
// life of the process).
const KvResource* LibraryResources(size_t* count) noexcept;

}  // namespace tavrin
