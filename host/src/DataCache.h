// DataCache ("Stavel4.DataCache"): GUIDs, texts and 60-byte font records
// stored once and named by an index, kept with the streams that refer to
// them (FORMATS.md, "Data cache"). The pools, their operations and their
// stream are common's, shared with the estimate converter's cache.
#pragma once

#include "common/DataCachePools.h"
#include "idl/QMDataSetLibrary.h"

#include <kvcom/object.h>

#include <span>

namespace kvhost {

using common::kFontRecordSize;

std::span<const common::DirectDataSave> BasicDataDirectSaves() noexcept;  // DataTypes.h

class CDataCache
    : public kv::ComImpl<CDataCache, common::DataCacheOperations<IDataCache>, common::IDataCacheTexts,
                         common::IDataDirectSaves> {
public:
    HRESULT TextAt(int index, const char16_t** text, ULONG* length) noexcept override
    {
        std::u16string_view v;
        if (!text || !length)
            return E_POINTER;
        HRESULT hr = Pools().TextAt(index, v);
        if (SUCCEEDED(hr)) {
            *text = v.data();
            *length = ULONG(v.size());
        }
        return hr;
    }
    HRESULT Identity(GUID* identity) noexcept override
    {
        if (!identity)
            return E_POINTER;
        *identity = Pools().Identity();
        return S_OK;
    }

    // The host's basic data objects: a line saved into this cache writes their values itself.
    HRESULT DirectSaves(const common::DirectDataSave** saves, ULONG* count) noexcept override
    {
        if (!saves || !count)
            return E_POINTER;
        const std::span<const common::DirectDataSave> basic = BasicDataDirectSaves();
        *saves = basic.data();
        *count = ULONG(basic.size());
        return S_OK;
    }

protected:
    ~CDataCache() override = default;
};

}  // namespace kvhost
