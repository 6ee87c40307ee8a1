// A master view in the view's state: its storage with "MasterViewData", its
// rows compressed in "LineViews" with their type IDs as indices of a data
// cache, and that cache in "Cache" (FORMATS.md). The data cache and the
// compressor are the host's and live for one call.
#include "DataCacheTypeIndex.h"
#include "model/MasterView.h"
#include "model/MasterViewFields.h"

#include "common/ByteIO.h"
#include "common/Guarded.h"
#include "idl/Host.h"
#include "idl/QMDataSetLibrary.h"

#include <kvcom/module.h>
#include <kvcom/ptr.h>

namespace tavrin::model {

namespace {

constexpr uint8_t kMasterViewVersion = 1;
constexpr DWORD kStateCreateMode = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
constexpr DWORD kStateStreamReadMode = STGM_SHARE_EXCLUSIVE | STGM_READ;
constexpr const char16_t* kMasterViewDataStream = u"MasterViewData";
constexpr const char16_t* kLineViewsStream = u"LineViews";
constexpr const char16_t* kCacheStream = u"Cache";

HRESULT MakeStateDataCache(kv::ComPtr<IDataCache>& cache) noexcept
{
    HRESULT hr = CoCreateInstance(CLSID_DataCache, nullptr, CLSCTX_ALL, IDataCache::iid, cache.PutVoid());
    return FAILED(hr) ? hr : cache ? S_OK : E_FAIL;
}

// The stream of a StreamCompressor over `inner` in mode 1 (read) or 2
// (write); E_FAIL when the compressor gives none. The compressor goes with
// the stream.
HRESULT OpenCompressedStream(IStream* inner, int mode, kv::ComPtr<IStream>& out) noexcept
{
    if (!inner)
        return E_INVALIDARG;
    kv::ComPtr<IStreamCompressor> compressor;
    HRESULT hr =
        CoCreateInstance(CLSID_StreamCompressor, nullptr, CLSCTX_ALL, IStreamCompressor::iid, compressor.PutVoid());
    if (FAILED(hr))
        return hr;
    if (!compressor)
        return E_FAIL;
    hr = compressor->Init(inner, &out, mode);
    if (FAILED(hr))
        return hr;
    return out ? S_OK : E_FAIL;
}

}  // namespace

HRESULT CMasterView::Save(IStorage* storage) const noexcept
{
    if (!storage)
        return E_INVALIDARG;
    kv::ComPtr<IDataCache> cache;
    KV_TRY(MakeStateDataCache(cache));

    kv::ComPtr<IStream> data;
    KV_TRY(storage->CreateStream(kMasterViewDataStream, kStateCreateMode, 0, 0, &data));
    common::ByteWriter out(data.Get());
    WriteMasterViewFields(out, *this, kMasterViewVersion);
    out.I32(int32_t(lineViews.size()));
    KV_TRY(out.Status());

    {
        kv::ComPtr<IStream> lines, packed;
        KV_TRY(storage->CreateStream(kLineViewsStream, kStateCreateMode, 0, 0, &lines));
        KV_TRY(OpenCompressedStream(lines.Get(), SCM_WRITE, packed));
        int32_t count = 0;
        for (const auto& row : lineViews)
            count += row ? 1 : 0;
        common::ByteWriter packedOut(packed.Get());
        packedOut.I32(count);
        KV_TRY(packedOut.Status());
        CDataCacheTypeIndex types(cache.Get());
        for (const auto& row : lineViews)
            if (row)
                KV_TRY(row->Save(packed.Get(), &types));
    }  // the compressed bytes reach "LineViews" here

    kv::ComPtr<IStream> cacheStream;
    KV_TRY(storage->CreateStream(kCacheStream, kStateCreateMode, 0, 0, &cacheStream));
    return cache->Save(cacheStream.Get());
}

HRESULT CMasterView::Load(IStorage* storage) noexcept
{
    if (!storage)
        return E_INVALIDARG;
    kv::ComPtr<IDataCache> cache;
    KV_TRY(MakeStateDataCache(cache));
    kv::ComPtr<IStream> cacheStream;
    KV_TRY(storage->OpenStream(kCacheStream, nullptr, kStateStreamReadMode, 0, &cacheStream));
    KV_TRY(cache->Load(cacheStream.Get()));

    kv::ComPtr<IStream> data;
    KV_TRY(storage->OpenStream(kMasterViewDataStream, nullptr, kStateStreamReadMode, 0, &data));
    common::ByteReader in(data.Get());
    ReadMasterViewFields(in, *this);
    int32_t value = 0;
    in.I32(value);  // the line view count: "LineViews" holds its own
    KV_TRY(in.Status());

    kv::ComPtr<IStream> lines, packed;
    KV_TRY(storage->OpenStream(kLineViewsStream, nullptr, kStateStreamReadMode, 0, &lines));
    KV_TRY(OpenCompressedStream(lines.Get(), SCM_READ, packed));
    int32_t count = 0;
    common::ByteReader packedIn(packed.Get());
    if (!packedIn.I32(count))
        return packedIn.Status();
    if (count < 0)
        return E_FAIL;
    CDataCacheTypeIndex types(cache.Get());
    return common::Guarded([&]() -> HRESULT {
        lineViews.clear();
        // The rows are appended as they are read: a damaged count allocates
        // no more than the stream holds.
        for (int32_t i = 0; i < count; ++i) {
            auto row = std::make_unique<CLineView>();
            KV_TRY(row->Load(packed.Get(), &types));
            row->pixelWidth = 1;
            row->pixelHeight = 1;
            lineViews.push_back(std::move(row));
        }
        return S_OK;
    });
}

}  // namespace tavrin::model
