// Bitmap buttons: a dialog's push button that shows pictures of an image
// list, one per state (normal, pushed, focused, hover, disabled), and takes
// the size of its pictures. The pictures come from bitmap resources in which
// pure green (RGB 0, 255, 0) stands for the button face: it is replaced by
// the system's button-face colour as the list is made.
//
// Header-only like winobj.h; a library using it links the drawing layer.
#pragma once

#include <kvgdi/gdi.h>
#include <kvgdi/imagelist.h>
#include <kvwin/commctrl.h>
#include <kvwin/winobj.h>

#include <initializer_list>

namespace kv::win {

inline constexpr COLORREF kButtonFaceKey = RGB(0, 255, 0);

// The bitmap resource `id` of `instance` with its pure green pixels painted
// in the button-face colour; null when there is no such bitmap.
inline HBITMAP LoadButtonFaceBitmap(HINSTANCE instance, int id) noexcept
{
    HBITMAP bitmap = LoadBitmapW(instance, MAKEINTRESOURCEW(id));
    if (!bitmap)
        return nullptr;
    BITMAP info{};
    GetObjectW(bitmap, sizeof info, &info);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    for (int y = 0; y < info.bmHeight; ++y)
        for (int x = 0; x < info.bmWidth; ++x)
            if (GetPixel(dc, x, y) == kButtonFaceKey)
                SetPixel(dc, x, y, face);
    SelectObject(dc, old);
    DeleteDC(dc);
    return bitmap;
}

// An image list of cx x cy pictures (plain colour, no mask) from the bitmap
// resources in order; a missing bitmap leaves its place empty. The caller
// owns the list.
inline HIMAGELIST MakeButtonImageList(HINSTANCE instance, std::initializer_list<int> ids, int cx = 23,
                                      int cy = 23) noexcept
{
    HIMAGELIST list = ImageList_Create(cx, cy, ILC_COLOR24, int(ids.size()), 0);
    if (!list)
        return nullptr;
    for (int id : ids) {
        HBITMAP bitmap = LoadButtonFaceBitmap(instance, id);
        if (!bitmap) {
            // An empty picture keeps the indexes of the others.
            HDC screen = GetDC(nullptr);
            bitmap = CreateCompatibleBitmap(screen, cx, cy);
            ReleaseDC(nullptr, screen);
        }
        ImageList_Add(list, bitmap, nullptr);
        DeleteObject(bitmap);
    }
    return list;
}

class BitmapButton : public WindowImpl<BitmapButton> {
public:
    BitmapButton() = default;
    ~BitmapButton()
    {
        UnsubclassWindow();
        if (m_images)
            ImageList_Destroy(m_images);
    }

    // Takes over `button`, a push button of a dialog, and the list (owned
    // from now on); indexes for the normal, pushed, focused, hover and
    // disabled states (-1: the normal picture). The button takes the size
    // of the pictures.
    bool Attach(HWND button, HIMAGELIST images, int normal, int pushed = -1, int focused = -1, int hover = -1,
                int disabled = -1) noexcept
    {
        if (!images || !SubclassWindow(button))
            return false;
        m_images = images;
        m_normal = normal;
        m_pushed = pushed < 0 ? normal : pushed;
        m_focused = focused < 0 ? normal : focused;
        m_hover = hover < 0 ? normal : hover;
        m_disabled = disabled < 0 ? normal : disabled;
        int cx = 0, cy = 0;
        ImageList_GetIconSize(m_images, &cx, &cy);
        SetWindowPos(m_hWnd, nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        InvalidateRect(m_hWnd, nullptr, TRUE);
        return true;
    }

    // The picture the button shows now.
    int CurrentImage() const noexcept
    {
        if (!IsWindowEnabled(m_hWnd))
            return m_disabled;
        const LRESULT state = SendMessageW(m_hWnd, BM_GETSTATE, 0, 0);
        if (state & BST_PUSHED)
            return m_pushed;
        if (state & BST_FOCUS)
            return m_focused;
        return m_normal;
    }

    bool ProcessWindowMessage(HWND, UINT msg, WPARAM, LPARAM, LRESULT& result) noexcept
    {
        switch (msg) {
        case WM_ERASEBKGND:
            result = 1;
            return true;
        case WM_PAINT: {
            PAINTSTRUCT ps{};
            HDC dc = BeginPaint(m_hWnd, &ps);
            if (dc)
                ImageList_Draw(m_images, CurrentImage(), dc, 0, 0, ILD_NORMAL);
            EndPaint(m_hWnd, &ps);
            result = 0;
            return true;
        }
        case WM_ENABLE:
            InvalidateRect(m_hWnd, nullptr, TRUE);
            return false;
        default:
            return false;
        }
    }

private:
    HIMAGELIST m_images = nullptr;
    int m_normal = 0, m_pushed = 0, m_focused = 0, m_hover = 0, m_disabled = 0;
};

}  // namespace kv::win
