// What the drawing layer offers beyond the Windows calls: installing it under
// the window layer, rendering windows to PNG, printer device contexts over PDF
// files, bitmaps from PNG/BMP bytes (files, resources) and image files out.
#pragma once

#include <kvgdi/wingdi.h>

extern "C" {
// Installs the drawing layer as the window layer's paint driver: window device
// contexts, WM_PAINT and text measuring then draw and measure with cairo and
// the DejaVu fonts. Safe to call more than once.
KV_EXPORT void KvGdiInstall() noexcept;

// Paints the window and its visible children (WM_ERASEBKGND, WM_PAINT) into
// the window's picture and writes it as a PNG file (UTF-8 path). A top-level
// window is painted and written in strips of rows, so its height costs no
// memory; it may be at most KV_PNG_MAX_WIDTH pixels wide (the widest
// drawing surface) and KV_PNG_MAX_HEIGHT high (libpng's limit).
#define KV_PNG_MAX_WIDTH 32767
#define KV_PNG_MAX_HEIGHT 1000000
KV_EXPORT BOOL KvRenderWindowToPng(HWND hWnd, const char* path) noexcept;
// The window's picture as a bitmap (a copy; delete it with DeleteObject).
KV_EXPORT HBITMAP KvRenderWindowToBitmap(HWND hWnd) noexcept;

// A printer device context whose pages go to a PDF file. The paper size is
// in 0.01 mm; device units are dots at `dpi` (0: 600). StartDoc may name
// another file in DOCINFO::lpszOutput.
KV_EXPORT HDC KvCreatePrinterDC(const char* pdfPath, int paperWidth, int paperHeight, int dpi) noexcept;

// Bitmaps from bytes: a PNG file, a BMP file ("BM" header) or a packed DIB
// (info header, colour table, pixels) as bitmap resources hold it. Damaged
// or truncated data gives null with ERROR_INVALID_DATA.
KV_EXPORT HBITMAP KvLoadBitmapFromMemory(const void* data, size_t size) noexcept;
KV_EXPORT HBITMAP KvLoadBitmapFromFile(const char* path) noexcept;
// LoadBitmap / LoadImage(IMAGE_BITMAP) over the resource tables of the window
// layer (RT_BITMAP entries holding PNG/BMP bytes), files with LR_LOADFROMFILE,
// and the system bitmaps OBM_* for a null instance.
KV_EXPORT HBITMAP KvLoadBitmapW(HINSTANCE instance, LPCWSTR name) noexcept;
KV_EXPORT HANDLE KvLoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags) noexcept;

// Image files from a bitmap. Quality 1..100 (0: 75).
KV_EXPORT BOOL KvSaveBitmapPng(HBITMAP bitmap, const char* path) noexcept;
KV_EXPORT BOOL KvSaveBitmapJpeg(HBITMAP bitmap, const char* path, int quality) noexcept;
KV_EXPORT BOOL KvSaveBitmapBmp(HBITMAP bitmap, const char* path) noexcept;

// The font file that a face name resolves to (for diagnostics and tests).
KV_EXPORT int KvFontFileOf(const LOGFONTW* lf, char* path, int size) noexcept;
}
