// The undo records of the table view's types (FORMATS.md): the manager and
// every record write their own record under their own undo ID, so a snapshot
// writes only what changed and a restore keeps the records (and the
// type-info objects on them) that exist in both states.
#pragma once

#include "TypeRecords.h"

#include "idl/Undo.h"

namespace tavrin::types {

// The manager's SaveUndo and LoadUndo over its lists and all records below.
HRESULT SaveTypesUndo(IUndoBuffer* buffer, int flags, TypeSet& types) noexcept;
HRESULT LoadTypesUndo(IUndoStorage* storage, int flags, TypeSet& types) noexcept;

}  // namespace tavrin::types
