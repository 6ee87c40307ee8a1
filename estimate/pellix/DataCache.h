// CDataCache: the GUIDs, strings and fonts that Vessora's line records name
// by a 16-bit index, loaded from a master's "Cache" stream (FORMATS.md,
// "Cache"). Created directly, with no class ID; it answers Pellix's own
// identifier for IDataCache's operations. The pools and their stream are
// common::DataCachePools, the same as the host's DataCache.
#pragma once

#include "PellixInterfaces.h"

#include "common/DataCachePools.h"

#include <kvcom/object.h>

namespace pellix {

class CDataCache : public kv::ComImpl<CDataCache, common::DataCacheOperations<IDataCache>> {
protected:
    ~CDataCache() override = default;
};

}  // namespace pellix
