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

class CDataCache : public kv::ComImpl<CDataCache, common::DataCacheOperations<IDataCache>> {
protected:
    ~CDataCache() override = default;
};

}  // namespace kvhost
