// Host declarations the job line needs that the shared host headers do not
// carry yet: the property-page list of the OLE frame, and the two data types
// a job line holds (the distribution of costs over days and the resource
// map) with the persistence face of such an object.
#pragma once

#include <kvcom/unknown.h>

#include "idl/Data.h"

struct IStream;

#if __has_include(<kvcom/ole.h>)
#include <kvcom/ole.h>
#else
struct ISpecifyPropertyPages : IUnknown {
    KV_INTERFACE_ID(IUnknown, "B196B28B-BAB4-101A-B69C-00AA00341D07");
    virtual HRESULT GetPages(CAUUID* pPages) noexcept = 0;
};
inline constexpr IID IID_ISpecifyPropertyPages = ISpecifyPropertyPages::iid;
#endif

namespace brask {

// The ProgIDs are the host's names of these data types; the class IDs are
// resolved from them at creation.
inline constexpr char16_t kDaysCostDistributionProgID[] = u"QMDataTypes.DaysCostDistributionData";
inline constexpr char16_t kResourceMapProgID[] = u"QMDataTypes.ResourceMapData";

struct IDaysCostDistribution : _IData {
    KV_INTERFACE_ID(_IData, "3C1E6A52-8F0B-4E7D-9A61-0B2F4D7C5E11");
};

struct IResourceMap : _IData {
    KV_INTERFACE_ID(_IData, "3C1E6A52-8F0B-4E7D-9A61-0B2F4D7C5E12");
};

// The object writes and reads its own data inside a stream of its holder;
// its data must delimit itself, since the holder goes on reading after it.
struct IPersistMemberData : IUnknown {
    KV_INTERFACE_ID(IUnknown, "3C1E6A52-8F0B-4E7D-9A61-0B2F4D7C5E13");
    virtual HRESULT Load(IStream* pStream) noexcept = 0;
    virtual HRESULT Save(IStream* pStream) noexcept = 0;
};

}  // namespace brask
