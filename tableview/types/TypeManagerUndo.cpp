// The type manager's part in undo: its own ID, and the snapshot and restore
// of its types (TypeUndo.h).
#include "TypeManager.h"

#include "TypeUndo.h"

#include "common/Guarded.h"

namespace tavrin::types {

HRESULT CTypeManager::GetUndoID(IUndoBuffer* buffer, int* id) noexcept
{
    if (!id)
        return E_INVALIDARG;
    if (m_types.undoID == 0 && buffer)
        KV_TRY(buffer->NewObjectID(&m_types.undoID));
    *id = m_types.undoID;
    return S_OK;
}

HRESULT CTypeManager::SetUndoID(int id) noexcept
{
    m_types.undoID = id;
    return S_OK;
}

HRESULT CTypeManager::SaveUndo(IUndoBuffer* buffer, int flags) noexcept { return SaveTypesUndo(buffer, flags, m_types); }

HRESULT CTypeManager::LoadUndo(IUndoStorage* storage, int flags) noexcept
{
    return LoadTypesUndo(storage, flags, m_types);
}

}  // namespace tavrin::types
