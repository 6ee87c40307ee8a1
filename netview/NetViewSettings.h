// CNetViewSettings: what the network view remembers of its look: the zoom,
// the colours, the box font (its height in points), the grid switch and the
// successor list's size, with its 187-byte block in the view's stream and in
// undo records, and the notice that tells the host a setting changed.
#pragma once

#include <kvcom/guid.h>
#include <kvcom/ptr.h>
#include <kvgdi/wingdi.h>
#include <kvstorage/storage.h>
#include <kvwin/windows.h>

#include "idl/Host.h"
#include "idl/Undo.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace nodrel {

struct CNetViewSettings {
    // The settings block's size and the zooms a stored one is brought into.
    static constexpr ULONG kBlockSize = 187;
    static constexpr int kMinZoom = 50;
    static constexpr int kMaxZoom = 200;
    // The largest font height (points) a stored block may give.
    static constexpr LONG kMaxFontPoints = 1638;

    CNetViewSettings() noexcept
    {
        std::memset(&font, 0, sizeof font);
        font.lfHeight = 12;  // points
        font.lfCharSet = 204;
        std::memcpy(font.lfFaceName, "Tahoma", 7);
        backgroundColor = GetSysColor(COLOR_WINDOW);
        textColor = GetSysColor(COLOR_WINDOWTEXT);
    }

    // The block with its version byte (0 in the stream, 1 in an undo record).
    std::array<uint8_t, kBlockSize> ToBytes(uint8_t version) const noexcept;
    // Takes the block's values (the second copies win); a zoom outside 50 to
    // 200 is brought into it, a font height into 1638 points either way, and
    // the face name is ended within its field.
    void FromBytes(const std::array<uint8_t, kBlockSize>& block) noexcept;

    // The block in a stream: E_INVALIDARG for a null stream, else the first
    // failing call's answer (a short read or write fails).
    HRESULT Write(IStream* stream) const noexcept;
    HRESULT Read(IStream* stream) noexcept;
    HRESULT SaveUndo(IUndoBuffer* buffer, int flags) noexcept;
    HRESULT LoadUndo(IUndoStorage* storage, int flags) noexcept;

    // Posts the view-settings notice (kind 21) for the form and the view's
    // class: E_FAIL without an event service or an item.
    static HRESULT NotifyChanged(IEventService* events, const GUID& formID) noexcept;

    int zoom = 75;
    COLORREF backgroundColor = RGB(255, 255, 255);
    COLORREF boxColor = RGB(255, 255, 255);
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF linkColor = RGB(0, 0, 0);
    COLORREF criticalLinkColor = RGB(224, 64, 0);
    COLORREF redundantLinkColor = RGB(0, 0, 255);
    COLORREF cyclicLinkColor = RGB(255, 0, 0);
    COLORREF isolatedLinkColor = RGB(0, 255, 0);
    LOGFONTA font;
    int reserved = 0;
    bool grid = true;
    int listWidth = 100;
    int listHeight = 150;
    bool modified = true;
    int undoID = 0;
};

}  // namespace nodrel
