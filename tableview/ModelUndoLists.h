// The child lists of undo records: a count of undo IDs, then the IDs, and
// the list rebuilt from them: the first present child of each ID is taken
// over, a missing one made new with that ID and marked to be read whatever
// the undo storage reports, and the children no ID names go.
#pragma once

#include "common/ByteIO.h"
#include "idl/Undo.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tavrin::model {

// An int32 count (negative: E_FAIL), then that many int32 IDs, read as they
// arrive.
inline HRESULT ReadUndoIDs(common::ByteReader& in, std::vector<int32_t>& ids)
{
    int32_t count = 0;
    if (!in.I32(count))
        return in.Status();
    if (count < 0)
        return E_FAIL;
    ids.clear();
    int32_t id = 0;
    for (int32_t i = 0; i < count && in.I32(id); ++i)
        ids.push_back(id);
    return in.Status();
}

template <class T>
void RebuildUndoChildren(std::vector<std::unique_ptr<T>>& list, const std::vector<int32_t>& ids)
{
    std::vector<std::unique_ptr<T>> rebuilt;
    rebuilt.reserve(ids.size());
    for (int32_t id : ids) {
        std::unique_ptr<T> child;
        for (auto& present : list)
            if (present && present->undoId == id) {
                child = std::move(present);
                child->pendingUndoFlags = 0;
                break;
            }
        if (!child) {
            child = std::make_unique<T>();
            child->undoId = id;
            child->pendingUndoFlags = UNDO_LOAD_ALWAYS;
        }
        rebuilt.push_back(std::move(child));
    }
    list = std::move(rebuilt);
}

// The same for children kept by value (cell views).
template <class T>
void RebuildUndoValues(std::vector<T>& list, const std::vector<int32_t>& ids)
{
    std::vector<T> rebuilt;
    std::vector<bool> taken(list.size(), false);
    rebuilt.reserve(ids.size());
    for (int32_t id : ids) {
        bool found = false;
        for (size_t i = 0; i < list.size(); ++i)
            if (!taken[i] && list[i].GetUndoID() == id) {
                taken[i] = true;
                rebuilt.push_back(std::move(list[i]));
                rebuilt.back().SetPendingUndoFlags(0);
                found = true;
                break;
            }
        if (!found) {
            T child;
            child.SetUndoID(id);
            child.SetPendingUndoFlags(UNDO_LOAD_ALWAYS);
            rebuilt.push_back(std::move(child));
        }
    }
    list = std::move(rebuilt);
}

}  // namespace tavrin::model
