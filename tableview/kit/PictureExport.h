// The picture export that the views share: the settings store's folder, the
// save dialog for a JPEG file, a typed extension other than ".jpg" replaced
// (with a question before a file of the new name is written over), the
// picture drawn by the view into an off-screen context, saved as JPEG, and
// the folder remembered.
#pragma once

#include <kvwin/windows.h>

#include <functional>

namespace tavrin::kit {

// What the view does around the export.
struct SPictureExport {
    HWND owner = nullptr;  // the save dialog's owner
    // Called once a name is chosen: fills the picture's size and answers S_OK
    // to go on, S_FALSE to stop without a word (S_OK to the caller), or a
    // failure, which is returned (the view says why itself).
    std::function<HRESULT(SIZE& size)> prepare;
    // Draws the whole picture into a context of that size.
    std::function<void(HDC dc, SIZE size)> draw;
};

// S_OK when saved or stopped by the user; E_FAIL, after the message
// "Ошибка при сохранении", without a settings store or when the file cannot
// be written.
HRESULT ExportPictureAsJpeg(const SPictureExport& request) noexcept;

}  // namespace tavrin::kit
