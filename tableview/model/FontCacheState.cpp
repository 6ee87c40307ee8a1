// The font cache in the view's state: the "FontCache" stream (FORMATS.md).
#include "model/FontCache.h"

#include "common/ByteIO.h"
#include "model/RecordIO.h"

namespace tavrin::model {

namespace {

constexpr uint8_t kFontCacheVersion = 1;

}  // namespace

HRESULT CFontCache::Save(IStream* stream) const noexcept
{
    if (!stream)
        return E_INVALIDARG;
    common::ByteWriter out(stream);
    out.U8(kFontCacheVersion);
    // The count has 16 bits; Add stops at 32768 records and Load takes at most 65535, so the cast
    // loses nothing.
    out.U16(uint16_t(fonts_.size()));
    for (const FontRecord& font : fonts_)
        out.Raw(font.data(), font.size());
    return out.Status();
}

HRESULT CFontCache::Load(IStream* stream) noexcept
{
    if (!stream)
        return E_INVALIDARG;
    common::ByteReader in(stream);
    uint8_t version = 0;
    uint16_t count = 0;
    if (!in.U8(version) || !in.U16(count))
        return in.Status();
    // Checked before the cache is touched: 2 fonts need 120 bytes, and a shorter stream leaves the
    // old fonts in place.
    if (HRESULT hr = CheckRoom(stream, uint64_t(count) * sizeof(FontRecord)); FAILED(hr))
        return hr;
    // Sizing the list can throw, which must not leave this noexcept method.
    return common::Guarded([&]() -> HRESULT {
        fonts_.assign(count, FontRecord{});
        for (FontRecord& font : fonts_)
            if (!in.Raw(font.data(), font.size()))
                return in.Status();
        return S_OK;
    });
}

}  // namespace tavrin::model
