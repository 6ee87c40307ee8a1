// The table view library's own state, set up when the library is loaded:
// its module handle, the clipboard formats it reads and writes, and the
// number locale of the user's language. Nothing here touches the process's
// C runtime locale.
#pragma once

#include <kvcom/text.h>
#include <kvwin/windows.h>

namespace tavrin {

// The names the formats are registered under (the ANSI registration call).
inline constexpr const char* kDataCellsFormat = "CF_QM_DATA_CELLS";
inline constexpr const char* kDataLinesFormat = "CF_QM_DATA_LINES";
inline constexpr const char* kCellViewsFormat = "CF_QM_TFV_CELL_VIEWS";
inline constexpr const char* kLineViewsFormat = "CF_QM_TFV_LINE_VIEWS";
inline constexpr const char* kLineViewTypeFormat = "TCCF_TABLE_LINE_VIEW";
inline constexpr const char* kMasterViewTypeFormat = "TCCF_TABLE_MASTER_VIEW";
inline constexpr const char* kFormViewTypeFormat = "TCCF_TABLE_FORM_VIEW";

struct ClipboardFormats {
    UINT dataCells = 0;       // copied data cells: the table view's copy and paste
    UINT dataLines = 0;       // copied data lines: the table view's copy and paste
    UINT cellViews = 0;       // copied cell-view records
    UINT lineViews = 0;       // copied line-view records
    UINT lineViewType = 0;    // a line view type: the type manager's copy
    UINT masterViewType = 0;  // a master view type
    UINT formViewType = 0;    // a form view type
};

struct LibraryState {
    HINSTANCE instance = nullptr;
    ClipboardFormats formats;
    // Number formatting and comparison follow the user's language through
    // this object, never through setlocale.
    kv::NumberLocale numbers;
};

// The library-wide state (one per loaded library: this lives in the
// library's own hidden variables).
LibraryState& Library() noexcept;
const ClipboardFormats& Formats() noexcept;

// Process attach: remembers the module, registers the clipboard formats and
// reads the user's number locale. Process detach: forgets the module.
void OnProcessAttach(HINSTANCE instance) noexcept;
void OnProcessDetach() noexcept;

}  // namespace tavrin
