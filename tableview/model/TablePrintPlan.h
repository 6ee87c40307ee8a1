// The page plan of one print job of the table view: the rows cut into page
// rows and, when the table is wider than the printable width, into page
// columns. It lives from IPrintSupportSite::PreparePrint to EndPrint and goes
// to the print engine as an opaque pointer.
#pragma once

#include <cstdint>
#include <vector>

namespace tavrin {

// The part of one printed row on one page.
struct STablePrintPiece {
    int32_t page = 0;     // pagesAcross x page row + page column
    int32_t master = 0;   // master view ID
    int32_t line = 0;     // line view ID
    int32_t cell = -1;    // always -1: pieces are whole rows
    int32_t offset = 0;   // 0.01 mm into the row where this page column starts
    int32_t width = 0;    // 0.01 mm of the row on this page
};

struct STablePrintPlan {
    int32_t pagesAcross = 0;
    int32_t pagesDown = 0;
    std::vector<STablePrintPiece> pieces;  // in plan order: row by row, page column by page column
};

// The gap the plan counts after every master (5 mm); it is not drawn.
inline constexpr int kPrintMasterGap = 500;

}  // namespace tavrin
