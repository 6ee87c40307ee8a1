// The seam between the window layer and the drawing layer. Windows, controls
// and BeginPaint get their device contexts from a paint driver that the
// drawing layer installs; until one is installed every device context is a
// sink that records nothing and text is measured with fixed metrics, so the
// window layer stays usable (and testable) on its own.
#pragma once

#include <kvwin/windows.h>

struct KvPaintDriver {
    // A device context over the window: its client area, or the whole window
    // when `client` is false; `clip` is in the same coordinates (null: all).
    HDC (*acquire)(HWND hWnd, const RECT* clip, BOOL client);
    void (*release)(HWND hWnd, HDC hdc);
    // Extent of text in the font selected into hdc (or hFont when hdc is null).
    SIZE (*textExtent)(HDC hdc, HFONT hFont, const char16_t* text, int length);
    // A bitmap from a module's resources as a drawing object (LoadBitmapW,
    // LoadImageW with IMAGE_BITMAP). Members are only ever appended: a driver
    // written before one existed leaves it null, and the call answers null.
    HANDLE (*loadImage)(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags);
    // The font of a dialog template with DS_SETFONT (face name, size in
    // points), which the dialog and each of its controls receive with
    // WM_SETFONT. The driver keeps it (one per face and size): dialogs never
    // delete it. Null, or a null answer: dialogs keep the system font.
    HFONT (*dialogFont)(const char16_t* face, int pointSize);
    // Drawing for the built-in controls: a solid rectangle, and a line of
    // text in the device context's font, transparent, left-aligned and
    // vertically centred in rc. Null: the controls draw nothing.
    void (*fillRect)(HDC hdc, const RECT* rc, COLORREF color);
    void (*drawText)(HDC hdc, const char16_t* text, int length, const RECT* rc, COLORREF color);
    // A rectangle filled with a brush (what a parent answered to
    // WM_CTLCOLORSTATIC), and the text colour the device context holds.
    void (*fillBrush)(HDC hdc, const RECT* rc, HBRUSH brush);
    COLORREF (*textColor)(HDC hdc);
    // Pictures for the built-in controls; each leaves the transparent pixels
    // of its picture alone, and draws a disabled picture's dark pixels
    // embossed in the highlight and shadow colours. An icon resource's bytes (a bitmap in any form the drawing
    // layer reads; the colour of its top-left pixel is transparent), centred
    // in rc.
    void (*drawIcon)(HDC hdc, const void* bytes, DWORD size, const RECT* rc, BOOL disabled);
    // Picture `index` of a strip of cx x cy pictures at (x, y): the bitmap
    // resource `id` of `instance`, or the bitmap `id` itself when `instance`
    // is null (what TB_ADDBITMAP names). Light grey (192, 192, 192) is
    // transparent.
    void (*drawStripPicture)(HDC hdc, HINSTANCE instance, UINT_PTR id, int index, int cx, int cy, int x, int y,
                             BOOL disabled);
    // Picture `index` of an image list at (x, y), through its mask.
    void (*drawListPicture)(HDC hdc, HIMAGELIST list, int index, int x, int y);
};

// Fixed metrics of the null driver: every character is this wide and tall.
#define KV_NULL_CHAR_WIDTH 7
#define KV_NULL_CHAR_HEIGHT 16

extern "C" {
// Installs the drawing layer's driver (null restores the recording-nothing sink).
KV_EXPORT void KvSetPaintDriver(const KvPaintDriver* driver) noexcept;
// Text extent through the installed driver, for controls that size fields.
KV_EXPORT SIZE KvTextExtent(HDC hdc, HFONT hFont, const char16_t* text, int length) noexcept;
}
