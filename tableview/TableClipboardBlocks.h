// The readers of the clipboard blocks the table view pastes from
// (FORMATS.md, "Clipboard blocks"): a block's count is only a bound for the
// records that follow it, and a pasted block names only classes this
// installation trusts.
#pragma once

#include "idl/Host.h"
#include "idl/QMDataSetLibrary.h"

#include <kvstorage/storage.h>

#include <vector>

namespace tavrin {

// The head of a CF_QM_DATA_CELLS block: a count above 0, then the first
// cell's class, which must be registered as a data object ("QM Data
// Objects"). False, with firstClass untouched, for anything else; the
// stream then stands at the first cell's value.
bool ReadPastedCellsHead(IStream* block, CLSID* firstClass) noexcept;

// The classes that the document's line types name (ITypeManager2).
std::vector<CLSID> DocumentLineClasses(ITypeManager2* types);

// Inserts the lines of a CF_QM_DATA_LINES block into `lines`, in block
// order with new IDs, before the line `position` (at the end for GUID_NULL);
// each line reads itself from the block. A line class not in `allowed`, a
// block cut short or a failed insertion ends the paste (the lines inserted
// before stay): false. True after the last line.
bool PasteLineBlock(IStream* block, ILine* lines, const std::vector<CLSID>& allowed, const GUID& position) noexcept;

}  // namespace tavrin
