// Image lists: rows of equal-sized pictures cut from bitmap strips, drawn
// opaque or through their mask (a colour or a mask bitmap).
#pragma once

#include <kvgdi/wingdi.h>

// Gives image lists their Windows names and flag values: a list is created for one picture size,
// filled from strips, drawn by index and finally destroyed. The calls share no state but the list
// handle.
#define ILC_MASK 0x00000001
#define ILC_COLOR 0x00000000
#define ILC_COLORDDB 0x000000FE
// The depth flags equal their bits per pixel: 0x18 is 24.
#define ILC_COLOR4 0x00000004
#define ILC_COLOR8 0x00000008
#define ILC_COLOR16 0x00000010
#define ILC_COLOR24 0x00000018
#define ILC_COLOR32 0x00000020
#define ILD_NORMAL 0x00000000
#define ILD_TRANSPARENT 0x00000001
#define ILD_MASK 0x00000010
#define ILD_IMAGE 0x00000020

extern "C" {
KV_EXPORT HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow) noexcept;
KV_EXPORT BOOL ImageList_Destroy(HIMAGELIST list) noexcept;
KV_EXPORT int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) noexcept;
KV_EXPORT int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask) noexcept;
// By the Windows contract later pictures move down one index, so remove from the end when looping.
KV_EXPORT BOOL ImageList_Remove(HIMAGELIST list, int index) noexcept;
KV_EXPORT int ImageList_GetImageCount(HIMAGELIST list) noexcept;
KV_EXPORT BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) noexcept;
KV_EXPORT COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF color) noexcept;
KV_EXPORT BOOL ImageList_Draw(HIMAGELIST list, int index, HDC hdc, int x, int y, UINT style) noexcept;
}
