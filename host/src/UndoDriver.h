// UndoDriver ("Stavel4.UndoDriver"): the undo/redo stack. A checkpoint asks
// every root object for its undo records (IPersistUndo::SaveUndo, only what
// changed); undo and redo hand the roots a view of the records as they stood
// at the step they go to (IPersistUndo::LoadUndo).
#pragma once

#include "idl/Host.h"
#include "idl/Undo.h"

#include <kvcom/object.h>
#include <kvcom/ptr.h>

#include <map>
#include <string>
#include <vector>

namespace kvhost {

class CUndoDriver : public kv::ComImpl<CUndoDriver, IUndoDriver, IUndoBuffer, IUndoStorage> {
public:
    // IUndoDriver
    HRESULT AddRoot(IUnknown* object) noexcept override;
    HRESULT RemoveRoot(IUnknown* object) noexcept override;
    HRESULT Checkpoint(LPCOLESTR name) noexcept override;
    HRESULT Undo() noexcept override;
    HRESULT Redo() noexcept override;
    HRESULT GetUndoCount(int* count) noexcept override;
    HRESULT GetRedoCount(int* count) noexcept override;
    HRESULT GetUndoName(BSTR* name) noexcept override;
    HRESULT Clear() noexcept override;

    // IUndoBuffer: the writing face, valid during a checkpoint.
    HRESULT NewObjectID(int* id) noexcept override;
    HRESULT BeginObject(int id) noexcept override;
    HRESULT Read(void*, ULONG) noexcept override { return E_UNEXPECTED; }
    HRESULT ReadString(LPWSTR*) noexcept override { return E_UNEXPECTED; }
    HRESULT Write(const void* pv, ULONG cb) noexcept override;
    HRESULT WriteString(LPCWSTR text) noexcept override;

    // IUndoStorage: the reading face, valid during Undo and Redo.
    HRESULT HasObject(int id) noexcept override;
    HRESULT OpenObject(int id, IUndoBuffer** buf) noexcept override;

protected:
    ~CUndoDriver() override = default;

private:
    struct Step {
        std::u16string name;
        std::map<int, std::vector<BYTE>> records;
    };

    const std::vector<BYTE>* Latest(int id, size_t upTo) const noexcept;
    HRESULT MoveTo(size_t target) noexcept;

    std::vector<kv::ComPtr<IPersistUndo>> m_roots;
    std::vector<Step> m_steps;  // [0] is the state at the first checkpoint
    size_t m_pos = 0;           // the step the objects are at
    int m_nextID = 1;
    Step* m_writing = nullptr;
    int m_current = 0;
    bool m_loading = false;
    size_t m_target = 0, m_from = 0;
};

}  // namespace kvhost
