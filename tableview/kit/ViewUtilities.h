// Small free functions that the table view and the designer windows of its
// types share: the tool bar builder, the 8-point Tahoma font, the first popup
// of a menu, colour brightening, counted integer lists handed out in task
// memory, and the text of a built-in "XMLDATA" resource.
#pragma once

#include <kvcom/types.h>
#include <kvcom/unknown.h>
#include <kvwin/windows.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace tavrin::kit {

// A counted list of integers; items in task memory (CoTaskMemAlloc), freed by
// the receiver.
struct SCountedInts {
    int32_t count;
    int32_t* items;
};

// Frees the array out holds (when its count is not zero), then gives out a
// task-memory copy of the list (null for an empty list). E_INVALIDARG for a
// null out; E_OUTOFMEMORY (count 0) when the copy cannot be allocated.
HRESULT CopyToCountedArray(SCountedInts* out, const std::vector<int32_t>& list) noexcept;

// A counted list of interface pointers; items in task memory, each holding
// one reference.
struct SCountedUnknowns {
    int32_t count;
    IUnknown** items;
};

// A copy of the pointers, each with a reference added; {0, null} for an
// empty list or when the array cannot be allocated.
SCountedUnknowns MakeCountedUnknowns(const std::vector<IUnknown*>& list) noexcept;
// Releases every item that is not null and frees the array; the list is
// {0, null} afterwards. Nothing for a null list.
void FreeCountedUnknowns(SCountedUnknowns* list) noexcept;

// The "Tahoma" font of 8 points at the screen's vertical resolution, default
// character set. E_INVALIDARG for a null out; E_FAIL when it cannot be made.
HRESULT CreateTahomaFont(HFONT* font) noexcept;

// A flat tool bar with tool tips and no divider at the given client position
// of the parent, holding the listed buttons (command IDs ended by -1) of the
// tool-bar resource `resourceId` of this library; its buttons send WM_COMMAND
// with their command ID to the parent. Null, and no window, when the resource
// or the window is missing.
HWND CreateToolbar(const POINT* position, HWND parent, int controlId, int resourceId, const int* buttonIds) noexcept;

// The first popup of a menu: S_OK with it, S_FALSE (null) when the menu has
// none; E_INVALIDARG for a null out.
HRESULT GetFirstSubMenu(HMENU menu, HMENU* subMenu) noexcept;

// Red, green and blue each multiplied by multiplier and divided (integer
// division) by divisor, each at most 255; the top byte of the result is 0.
COLORREF ScaleColor(COLORREF color, int multiplier, int divisor) noexcept;

// Buffers handed out by LoadTextResource, owned by the caller's list.
using TextKeepList = std::vector<std::unique_ptr<char16_t[]>>;

// The resource's bytes (windows-1251 text) as UTF-16 text, zero-terminated,
// in a buffer appended to `keep`; null when the resource cannot be loaded or
// locked.
const char16_t* LoadTextResource(HRSRC resource, HMODULE module, TextKeepList& keep) noexcept;

}  // namespace tavrin::kit
