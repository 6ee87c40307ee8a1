// The view settings' block, its undo record and its notice.
#include "NetViewSettings.h"

#include "idl/QMNetFormViewLibrary.h"

#include "common/ByteIO.h"

#include <algorithm>

namespace nodrel {

// Turns the view's settings into a fixed 187-byte block and back, and moves that block through a
// stream or an undo record. ToBytes and FromBytes hold the layout; the stream and undo methods
// handle whole blocks only, so a failed read never reaches the fields. The font goes in twice as
// raw memory, so its structure must stay 60 bytes: 120 for the fonts, 32 for the eight colours and
// 35 for the rest make 187.
static_assert(sizeof(LOGFONTA) == 60);

// Apart from the version and the colours, each value is written twice, and the second run has its
// own order: 110 bytes up to the last colour, then 77. FromBytes must follow any change made here
// step by step.
std::array<uint8_t, CNetViewSettings::kBlockSize> CNetViewSettings::ToBytes(uint8_t version) const noexcept
{
    std::array<uint8_t, kBlockSize> block{};
    common::ByteWriter w(block.data(), block.size());
    const uint8_t gridByte = grid ? 1 : 0;
    w.U8(version);
    w.Raw(&font, sizeof font);
    w.U8(gridByte);
    w.I32(listWidth);
    w.I32(listHeight);
    w.I32(reserved);
    w.I32(zoom);
    // This is the stored order, not the order of declaration. FromBytes picks colours by index, so
    // cyclicLinkColor must stay second to match colours[1].
    for (COLORREF c : {backgroundColor, cyclicLinkColor, criticalLinkColor, redundantLinkColor, boxColor,
                       isolatedLinkColor, linkColor, textColor})
        w.U32(c);
    w.Raw(&font, sizeof font);
    w.I32(zoom);
    w.I32(reserved);
    w.U8(gridByte);
    w.I32(listWidth);
    w.I32(listHeight);
    return block;
}

void CNetViewSettings::FromBytes(const std::array<uint8_t, kBlockSize>& block) noexcept
{
    // The block's fields fill it exactly: no read can fail.
    common::ByteReader r(block.data(), block.size());
    uint8_t version = 0, gridByte = 0;
    int32_t width = 0, height = 0, spare = 0, percent = 0;
    uint32_t colours[8] = {};
    LOGFONTA stored{};
    r.U8(version);
    r.Raw(&stored, sizeof stored);
    r.U8(gridByte);
    r.I32(width);
    r.I32(height);
    r.I32(spare);
    r.I32(percent);
    for (uint32_t& c : colours)
        r.U32(c);
    // The second copies are the ones kept.
    r.Raw(&stored, sizeof stored);
    r.I32(percent);
    r.I32(spare);
    r.U8(gridByte);
    r.I32(width);
    r.I32(height);
    stored.lfFaceName[LF_FACESIZE - 1] = 0;
    // The box size grows with the font: a stored height past the largest the
    // font chooser offers is brought down to it, its sign kept.
    stored.lfHeight = std::clamp<LONG>(stored.lfHeight, -kMaxFontPoints, kMaxFontPoints);
    font = stored;
    // A stored 350 becomes 200 and a stored 0 becomes 50.
    zoom = std::clamp<int>(percent, kMinZoom, kMaxZoom);
    reserved = spare;
    grid = gridByte != 0;
    listWidth = width;
    listHeight = height;
    backgroundColor = colours[0];
    cyclicLinkColor = colours[1];
    criticalLinkColor = colours[2];
    redundantLinkColor = colours[3];
    boxColor = colours[4];
    isolatedLinkColor = colours[5];
    linkColor = colours[6];
    textColor = colours[7];
}

HRESULT CNetViewSettings::Write(IStream* stream) const noexcept
{
    if (!stream)
        return E_INVALIDARG;
    const auto block = ToBytes(0);
    return common::WriteExact(stream, block.data(), kBlockSize);
}

HRESULT CNetViewSettings::Read(IStream* stream) noexcept
{
    if (!stream)
        return E_INVALIDARG;
    // The block is read whole before any field is set, so a short stream leaves the settings as
    // they were.
    std::array<uint8_t, kBlockSize> block{};
    const HRESULT hr = common::ReadExact(stream, block.data(), kBlockSize);
    if (FAILED(hr))
        return hr;
    FromBytes(block);
    return S_OK;
}

HRESULT CNetViewSettings::SaveUndo(IUndoBuffer* buffer, int flags) noexcept
{
    if (!buffer)
        return E_POINTER;
    // The ID is taken before the modified check, so the settings have one even when no record is
    // written.
    if (undoID == 0) {
        int fresh = 0;
        if (HRESULT hr = buffer->NewObjectID(&fresh); FAILED(hr))
            return hr;
        undoID = fresh;
    }
    if ((flags & UNDO_SAVE_IF_MODIFIED) && !modified)
        return S_OK;
    if (flags & UNDO_BEGIN_OBJECT) {
        if (HRESULT hr = buffer->BeginObject(undoID); FAILED(hr))
            return hr;
    }
    const auto block = ToBytes(1);
    if (HRESULT hr = common::WriteExact(buffer, block.data(), kBlockSize); FAILED(hr))
        return hr;
    // Cleared only after the write succeeds; after a failure the next save with
    // UNDO_SAVE_IF_MODIFIED still writes the block.
    modified = false;
    return S_OK;
}

HRESULT CNetViewSettings::LoadUndo(IUndoStorage* storage, int flags) noexcept
{
    if (!storage)
        return E_POINTER;
    // Without a record of their own in this storage the settings keep their present values, and
    // that counts as success.
    if (!(flags & UNDO_LOAD_ALWAYS) && storage->HasObject(undoID) != S_OK) {
        modified = false;
        return S_OK;
    }
    kv::ComPtr<IUndoBuffer> buffer;
    if (HRESULT hr = storage->OpenObject(undoID, &buffer); FAILED(hr))
        return hr;
    if (!buffer)
        return E_FAIL;
    std::array<uint8_t, kBlockSize> block{};
    if (HRESULT hr = common::ReadExact(buffer.Get(), block.data(), kBlockSize); FAILED(hr))
        return hr;
    FromBytes(block);
    modified = false;
    return S_OK;
}

HRESULT CNetViewSettings::NotifyChanged(IEventService* events, const GUID& formID) noexcept
{
    if (!events)
        return E_FAIL;
    kv::ComPtr<IEventItem> item;
    if (FAILED(events->CreateItem(&item)) || !item)
        return E_FAIL;
    item->SetKind(EK_VIEW_SETTINGS_CHANGED);
    item->SetFormID(formID);
    item->SetObjectID(CLSID_QMNetFormView);
    return events->PostEvent(item.Get());
}

}  // namespace nodrel
