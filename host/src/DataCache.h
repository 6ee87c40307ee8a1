// DataCache ("Stavel4.DataCache"): GUIDs, texts and 60-byte font records
// stored once and named by an index, kept with the streams that refer to
// them (FORMATS.md, "Data cache"). The pools, their operations and their
// stream are common's, shared with the estimate converter's cache.
#pragma once

#include "common/DataCachePools.h"
#include "idl/QMDataSetLibrary.h"

#include <kvcom/object.h>

namespace kvhost {

using common::kFontRecordSize;

class CDataCache
    : public kv::ComImpl<CDataCache, common::DataCacheOperations<IDataCache>, common::IDataCacheTexts> {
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

protected:
    ~CDataCache() override = default;
};

}  // namespace kvhost
