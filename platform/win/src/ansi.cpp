// ANSI classes and windows: RegisterClassA, GetClassInfoA, CreateWindowExA,
// SendMessageA, DefWindowProcA and IsWindowUnicode. A window of an ANSI class
// receives the texts of WM_SETTEXT and WM_GETTEXT and the characters of
// WM_CHAR in code page 1251; a wide caller's texts and characters are
// converted on the way in and out, as Windows does.
// CREATESTRUCT stays wide for every window.
#include "state.h"

#include <kvcom/text.h>

#include <algorithm>
#include <cstring>

namespace kvw {
namespace {

// Copies a wide text into a caller's wide buffer of `size` characters.
LRESULT CopyWide(std::u16string_view text, WPARAM size, LPARAM buffer)
{
    // The caller must have ruled out size 0 with NoRoom, since size_t(0) - 1 would wrap to a huge
    // count. One place is kept for the terminator: a text of 5 characters with size 4 copies 3,
    // ends with a zero and returns 3.
    auto* out = reinterpret_cast<char16_t*>(buffer);
    const size_t count = std::min(text.size(), size_t(size) - 1);
    std::copy_n(text.data(), count, out);
    out[count] = 0;
    return LRESULT(count);
}

// Byte counterpart of CopyWide, with the same precondition of size at least 1; size and result
// count bytes without the terminator.
LRESULT CopyAnsi(std::string_view text, WPARAM size, LPARAM buffer)
{
    auto* out = reinterpret_cast<char*>(buffer);
    const size_t count = std::min(text.size(), size_t(size) - 1);
    std::memcpy(out, text.data(), count);
    out[count] = 0;
    return LRESULT(count);
}

// The signed cast makes a size such as WPARAM(-1) count as no room instead of as an enormous
// buffer.
bool NoRoom(WPARAM size, LPARAM buffer) { return !buffer || INT_PTR(size) <= 0; }

// A UTF-16 character as its 1251 byte ('?' outside the code page), and back.
WPARAM CharToAnsi(WPARAM wide)
{
    // ASCII has the same codes in both encodings, and a value above 0xFFFF is no single UTF-16
    // unit, so both pass unchanged.
    if (wide < 0x80 || wide > 0xFFFF)
        return wide;
    const char16_t c = char16_t(wide);
    const std::string ansi = ToAnsi(std::u16string_view(&c, 1));
    // The cast through unsigned char stops sign extension: U+0410 becomes byte 0xC0 and must
    // arrive as 0xC0, not as a value with all its upper bits set.
    return ansi.size() == 1 ? WPARAM(static_cast<unsigned char>(ansi[0])) : WPARAM('?');
}

WPARAM CharFromAnsi(WPARAM byte)
{
    // The reverse of CharToAnsi: byte 0xC0 becomes U+0410, while values outside 0x80..0xFF are
    // returned as they came.
    if (byte < 0x80 || byte > 0xFF)
        return byte;
    const char c = char(byte);
    const std::u16string wide = FromAnsi(&c, 1);
    return wide.size() == 1 ? WPARAM(wide[0]) : byte;
}

// WM_GETTEXT for an ANSI caller answered by a wide `source`.
template <class WideGetText>
LRESULT GetTextAsAnsi(WPARAM size, LPARAM buffer, WideGetText source)
{
    if (NoRoom(size, buffer))
        return 0;
    // The temporary buffer has as many characters as the caller has bytes, so `source` can be
    // given the caller's own size.
    std::u16string wide(size_t(size), u'\0');
    // The count comes from a window procedure and may be anything. Clamping to 0..size - 1 keeps
    // the view inside `wide`: with size 10, an answer of 50 is taken as 9 and -1 as 0.
    const LRESULT got = std::clamp<LRESULT>(source(size, reinterpret_cast<LPARAM>(wide.data())), 0, LRESULT(size) - 1);
    return CopyAnsi(ToAnsi(std::u16string_view(wide.data(), size_t(got))), size, buffer);
}

// An ANSI caller's message passed to the wide `call` (SendMessageW,
// DefWindowProcW) with its texts converted.
LRESULT CallWide(WNDPROC call, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept
{
    // The function is noexcept, so an exception from a conversion or from `call` must end here;
    // otherwise it would terminate the process.
    try {
        if (msg == WM_SETTEXT && lParam) {
            // The converted text lives until `call` returns, so a receiver that wants to keep it
            // has to copy it.
            const std::u16string wide = FromAnsi(reinterpret_cast<const char*>(lParam));
            return call(hWnd, msg, wParam, reinterpret_cast<LPARAM>(wide.c_str()));
        }
        if (msg == WM_GETTEXT)
            return GetTextAsAnsi(wParam, lParam, [&](WPARAM size, LPARAM wide) { return call(hWnd, msg, size, wide); });
        if (msg == WM_CHAR)
            return call(hWnd, msg, CharFromAnsi(wParam), lParam);
    } catch (...) {
        return 0;
    }
    // Reached by the other messages and by WM_SETTEXT with a null text, whose parameters need no
    // conversion.
    return call(hWnd, msg, wParam, lParam);
}

}  // namespace

// The opposite direction to CallWide: the parameters are wide and the window's own procedure
// expects ANSI. It calls h->proc directly, so h must be a live window.
LRESULT CallAnsiProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_SETTEXT: {
        // A null text has nothing to convert and goes to the procedure as it is, through the call
        // at the end.
        if (!lParam)
            break;
        const std::string ansi = ToAnsi(reinterpret_cast<const char16_t*>(lParam));
        return h->proc(h, msg, wParam, reinterpret_cast<LPARAM>(ansi.c_str()));
    }
    case WM_GETTEXT: {
        if (NoRoom(wParam, lParam))
            break;
        std::string ansi(size_t(wParam), '\0');
        // The procedure fills a byte buffer of the caller's size. Its answer is clamped before use
        // as a length, then exactly that many bytes are widened and copied out, cut to fit if
        // needed.
        const LRESULT got = std::clamp<LRESULT>(h->proc(h, msg, wParam, reinterpret_cast<LPARAM>(ansi.data())), 0,
                                                LRESULT(wParam) - 1);
        return CopyWide(FromAnsi(ansi.data(), int(got)), wParam, lParam);
    }
    case WM_CHAR:
        try {
            return h->proc(h, msg, CharToAnsi(wParam), lParam);
        } catch (...) {
            return 0;
        }
    }
    return h->proc(h, msg, wParam, lParam);
}

}  // namespace kvw

using namespace kvw;

extern "C" {

ATOM RegisterClassA(const WNDCLASSA* wc) noexcept
{
    if (!wc || !wc->lpszClassName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    try {
        const std::u16string name = FromAnsi(wc->lpszClassName);
        // A menu given by resource number is no string and must not be read as one. It leaves
        // `menu` empty and is passed on below as the same number; a real name must stay alive in
        // `menu` until the registration returns.
        const std::u16string menu = wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName)
                                        ? FromAnsi(wc->lpszMenuName)
                                        : std::u16string();
        WNDCLASSEXW x{sizeof(WNDCLASSEXW), wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra,
                      wc->hInstance, wc->hIcon, wc->hCursor, wc->hbrBackground, nullptr, nullptr, nullptr};
        x.lpszClassName = IS_INTRESOURCE(wc->lpszClassName) ? reinterpret_cast<LPCWSTR>(wc->lpszClassName)
                                                             : name.c_str();
        if (wc->lpszMenuName)
            x.lpszMenuName = IS_INTRESOURCE(wc->lpszMenuName) ? reinterpret_cast<LPCWSTR>(wc->lpszMenuName)
                                                              : menu.c_str();
        // When registration itself fails, 0 is returned without touching the last error here; the
        // handler below sets it for exceptions alone.
        const ATOM atom = RegisterClassExW(&x);
        if (atom)
            S().classes.back()->ansi = true;
        return atom;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

BOOL GetClassInfoA(HINSTANCE hInstance, LPCSTR className, WNDCLASSA* wc) noexcept
{
    // Fails without setting a last error, unlike RegisterClassA and CreateWindowExA.
    if (!className || !wc)
        return FALSE;
    try {
        // An atom is passed in the pointer's value, so it is not dereferenced: `name` stays empty
        // and the atom goes to GetClassInfoExW unchanged.
        const std::u16string name = IS_INTRESOURCE(className) ? std::u16string() : FromAnsi(className);
        WNDCLASSEXW x{};
        x.cbSize = sizeof x;
        if (!GetClassInfoExW(hInstance, IS_INTRESOURCE(className) ? reinterpret_cast<LPCWSTR>(className) : name.c_str(),
                             &x))
            return FALSE;
        *wc = WNDCLASSA{x.style,  x.lpfnWndProc, x.cbClsExtra,      x.cbWndExtra, x.hInstance,
                        x.hIcon, x.hCursor,     x.hbrBackground, nullptr,      className};
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) noexcept
{
    if (!className) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    try {
        const std::u16string name = IS_INTRESOURCE(className) ? std::u16string() : FromAnsi(className);
        // A null window name stays null in the wide call instead of turning into an empty string.
        const std::u16string text = windowName ? FromAnsi(windowName) : std::u16string();
        return CreateWindowExW(exStyle, IS_INTRESOURCE(className) ? reinterpret_cast<LPCWSTR>(className) : name.c_str(),
                               windowName ? text.c_str() : nullptr, style, x, y, width, height, parent, menu,
                               instance, param);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

// A dead handle gives FALSE, and a live window without a class counts as Unicode.
BOOL IsWindowUnicode(HWND hWnd) noexcept { return Alive(hWnd) && !(hWnd->cls && hWnd->cls->ansi); }

LRESULT SendMessageA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept
{
    return CallWide(&SendMessageW, hWnd, msg, wParam, lParam);
}

// An ANSI procedure passes its unhandled messages here with byte texts, which CallWide turns into
// the wide form that DefWindowProcW takes.
LRESULT DefWindowProcA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept
{
    return CallWide(&DefWindowProcW, hWnd, msg, wParam, lParam);
}

}  // extern "C"
