// The font cache in the view's state: the "FontCache" stream and its undo
// record (FORMATS.md).
#include "model/FontCache.h"

#include "common/ByteIO.h"
#include "common/UndoSlot.h"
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
    if (HRESULT hr = CheckRoom(stream, uint64_t(count) * sizeof(FontRecord)); FAILED(hr))
        return hr;
    return common::Guarded([&]() -> HRESULT {
        fonts_.assign(count, FontRecord{});
        for (FontRecord& font : fonts_)
            if (!in.Raw(font.data(), font.size()))
                return in.Status();
        return S_OK;
    });
}

HRESULT CFontCache::GetUndoID(IUndoBuffer* buffer, int* id) noexcept
{
    if (!id)
        return E_INVALIDARG;
    if (undoId == 0 && buffer) {
        int fresh = 0;
        if (HRESULT hr = buffer->NewObjectID(&fresh); FAILED(hr))
            return hr;
        undoId = fresh;
    }
    *id = undoId;
    return S_OK;
}

HRESULT CFontCache::SaveUndo(IUndoBuffer* buffer, int flags) noexcept
{
    common::UndoSlot slot{undoId, changed};
    HRESULT hr = slot.Save(buffer, flags, [&](IUndoBuffer* record) -> HRESULT {
        common::ByteWriter out(record);
        out.U8(kFontCacheVersion);
        out.I32(int32_t(fonts_.size()));
        for (const FontRecord& font : fonts_)
            out.Raw(font.data(), font.size());
        return out.Status();
    });
    undoId = slot.id;
    changed = slot.modified;
    return hr;
}

HRESULT CFontCache::LoadUndo(IUndoStorage* storage, int flags) noexcept
{
    common::UndoSlot slot{undoId, changed};
    return slot.Load(storage, flags, [&](IUndoBuffer* record) -> HRESULT {
        common::ByteReader in(record);
        uint8_t version = 0;
        int32_t count = 0;
        if (!in.U8(version) || !in.I32(count))
            return in.Status();
        if (count < 0 || count > 0xFFFF)
            return E_FAIL;
        std::vector<FontRecord> read;
        for (int32_t i = 0; i < count; ++i) {
            FontRecord font{};
            if (!in.Raw(font.data(), font.size()))
                return in.Status();
            read.push_back(font);
        }
        fonts_ = std::move(read);
        changed = false;
        return S_OK;
    });
}

}  // namespace tavrin::model
