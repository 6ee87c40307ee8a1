// The two blob filters' common work: the actions of the server's filter
// protocol over a blob that is converted whole at open.
#pragma once

#include "BlobControl.h"

#include <cstddef>

namespace dbfilters {

// The actions the server passes to a filter (compared as signed 16-bit numbers).
enum class FilterAction : short {
    Open = 0,
    GetSegment = 1,
    Close = 2,
    Create = 3,
    PutSegment = 4,
};

// The statuses a filter answers: the server's own codes, and 1 for a conversion that failed.
enum FilterStatus : ISC_STATUS {
    StatusOk = 0,
    StatusConversionFailed = 1,
    StatusSegment = isc_segment,      // a piece was returned; more may follow
    StatusEndOfBlob = isc_segstr_eof,  // nothing was returned: the blob is exhausted
    StatusNotSupported = isc_uns_ext,
};

enum class Conversion {
    Compress,  // the whole blob into one zlib stream
    Expand,    // one zlib stream back into the blob
};

// The longest segment the filters read or hand out.
constexpr std::size_t kSegmentLength = 65535;
// The longest blob a control block can describe (its lengths are signed 32-bit): a source or a result past it
// ends the open with StatusConversionFailed, so a small stored stream cannot make the server expand it without end.
constexpr std::size_t kMaxBlobLength = 0x7FFFFFFF;

// One call of a filter: `passed` is the control block as the server handed it over, `self` the exported filter
// being called (it tells the block's layout). `maxLength` bounds the source and the converted blob.
ISC_STATUS RunFilter(Conversion conversion, short action, isc_blob_ctl* passed, FilterFunction self,
                     std::size_t maxLength = kMaxBlobLength) noexcept;

}  // namespace dbfilters
