// The interfaces Pellix's own objects answer inside the library, under
// identifiers of their own: the stream compressor's Init, and the operations
// of the data cache in IDataCache's slot order. Neither is registered: the
// host serves its DataCache and StreamCompressor under the public ones.
#pragma once

#include "idl/QMDataSetLibrary.h"

#include <kvstorage/storage.h>

namespace pellix {

// Modes of IStreamCompressor::Init.
enum class CompressorMode : int {
    Read = 1,   // unpacks the blocks of the inner stream
    Write = 2,  // packs what is written into blocks of the inner stream
};

struct IStreamCompressor : IUnknown {
    KV_INTERFACE_ID(IUnknown, "6EBC87AB-C44E-44FD-BF6E-6D10EB700F3D");
    // Puts the object in front of `inner` in `mode` (CompressorMode) and hands
    // out its own IStream.
    virtual HRESULT Init(IStream* inner, IStream** stream, int mode) noexcept = 0;
};

// IDataCache's operations and slots; only the identifier differs, so the
// object passes wherever an IDataCache pointer is wanted.
struct IDataCache : ::IDataCache {
    using Base = IUnknown;
    static constexpr GUID iid = kv::MakeGuid("BE1CF285-C1D7-41CA-894C-D9A6695F48F0");
};

}  // namespace pellix
