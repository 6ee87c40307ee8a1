// Calendar view types in the undo buffer: the manager's record (the undo IDs
// of its types in list order) and one record per type under the type's own
// undo ID, so that an undo step brings back deleted types and their values.
#pragma once

#include "common/UndoSlot.h"
#include "model/CalViewTypes.h"

namespace orvane {

// Writes the manager's record unless only changes are asked for and the list
// did not change, then each type's record the same way; types without an
// undo ID get one first. The first failure is answered.
HRESULT SaveCalViewTypesUndo(common::UndoSlot& manager, CCalViewTypeList& list, IUndoBuffer* buffer,
                             int flags) noexcept;

// Rebuilds the list from the manager's record when there is one (or the
// flags ask to read anyway): types still held are taken over by undo ID, a
// type the list no longer has is made anew and read from its own record
// whatever the flags; then each type with a stored record is read back.
HRESULT LoadCalViewTypesUndo(common::UndoSlot& manager, CCalViewTypeList& list, IUndoStorage* storage,
                             int flags) noexcept;

}  // namespace orvane
