// Lengths between the table's unit (hundredths of a millimetre, x to the
// right, y downwards) and device pixels, through a device context in the
// MM_HIMETRIC mapping mode. Both results are positive for positive input.
#pragma once

#include <kvcom/types.h>
#include <kvwin/windows.h>

namespace tavrin {

// Device pixels of the screen to 0.01 mm, in place; either pointer may be null.
void DeviceToHimetric(int* x, int* y) noexcept;
// 0.01 mm to device pixels of `dc` (the screen's when null), in place; either
// pointer may be null.
void HimetricToDevice(int* x, int* y, HDC dc = nullptr) noexcept;
// The corners (left, top) and (right, bottom) through HimetricToDevice.
void HimetricRectToDevice(HDC dc, RECT* rect) noexcept;

}  // namespace tavrin
