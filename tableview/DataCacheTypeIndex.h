// The model's type index over the host's data cache: the table the master
// views' storage keeps its rows' type IDs in (its stream "Cache").
#pragma once

#include "idl/QMDataSetLibrary.h"
#include "model/LineView.h"

namespace tavrin {

class CDataCacheTypeIndex final : public model::CTypeIndex {
public:
    // The cache outlives the index.
    explicit CDataCacheTypeIndex(IDataCache* cache) noexcept : cache_(cache) {}
    HRESULT IndexOf(const GUID& type, int* index) noexcept override { return cache_->SetGUID(type, index); }
    HRESULT TypeAt(int index, GUID* type) noexcept override { return cache_->GetGUID(index, type); }

private:
    IDataCache* cache_;
};

}  // namespace tavrin
