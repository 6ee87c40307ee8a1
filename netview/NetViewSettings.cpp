// The view settings' block, its undo record and its notice.
#include "NetViewSettings.h"

#include "idl/QMNetFormViewLibrary.h"

#include "common/ByteIO.h"

#include <algorithm>

namespace nodrel {

namespace {

static_assert(sizeof(LOGFONTA) == 60);

class CSettingsBlockWriter {
public:
    explicit CSettingsBlockWriter(std::array<uint8_t, CNetViewSettings::kBlockSize>& block) noexcept : m_block(block) {}
    template <class T>
    void Put(const T& value) noexcept
    {
        std::memcpy(m_block.data() + m_at, &value, sizeof value);
        m_at += sizeof value;
    }

private:
    std::array<uint8_t, CNetViewSettings::kBlockSize>& m_block;
    size_t m_at = 0;
};

class CSettingsBlockReader {
public:
    explicit CSettingsBlockReader(const std::array<uint8_t, CNetViewSettings::kBlockSize>& block) noexcept
        : m_block(block)
    {
    }
    template <class T>
    void Get(T& value) noexcept
    {
        std::memcpy(&value, m_block.data() + m_at, sizeof value);
        m_at += sizeof value;
    }

private:
    const std::array<uint8_t, CNetViewSettings::kBlockSize>& m_block;
    size_t m_at = 0;
};

}  // namespace

std::array<uint8_t, CNetViewSettings::kBlockSize> CNetViewSettings::ToBytes(uint8_t version) const noexcept
{
    std::array<uint8_t, kBlockSize> block{};
    CSettingsBlockWriter w(block);
    const uint8_t gridByte = grid ? 1 : 0;
    w.Put(version);
    w.Put(font);
    w.Put(gridByte);
    w.Put(int32_t(listWidth));
    w.Put(int32_t(listHeight));
    w.Put(int32_t(reserved));
    w.Put(int32_t(zoom));
    for (COLORREF c : {backgroundColor, cyclicLinkColor, criticalLinkColor, redundantLinkColor, boxColor,
                       isolatedLinkColor, linkColor, textColor})
        w.Put(uint32_t(c));
    w.Put(font);
    w.Put(int32_t(zoom));
    w.Put(int32_t(reserved));
    w.Put(gridByte);
    w.Put(int32_t(listWidth));
    w.Put(int32_t(listHeight));
    return block;
}

void CNetViewSettings::FromBytes(const std::array<uint8_t, kBlockSize>& block) noexcept
{
    CSettingsBlockReader r(block);
    uint8_t version = 0, gridByte = 0;
    int32_t width = 0, height = 0, spare = 0, percent = 0;
    uint32_t colours[8] = {};
    LOGFONTA stored{};
    r.Get(version);
    r.Get(stored);
    r.Get(gridByte);
    r.Get(width);
    r.Get(height);
    r.Get(spare);
    r.Get(percent);
    for (uint32_t& c : colours)
        r.Get(c);
    // The second copies are the ones kept.
    r.Get(stored);
    r.Get(percent);
    r.Get(spare);
    r.Get(gridByte);
    r.Get(width);
    r.Get(height);
    stored.lfFaceName[LF_FACESIZE - 1] = 0;
    // The box size grows with the font: a stored height past the largest the
    // font chooser offers is brought down to it, its sign kept.
    stored.lfHeight = std::clamp<LONG>(stored.lfHeight, -kMaxFontPoints, kMaxFontPoints);
    font = stored;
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
    modified = false;
    return S_OK;
}

HRESULT CNetViewSettings::LoadUndo(IUndoStorage* storage, int flags) noexcept
{
    if (!storage)
        return E_POINTER;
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
