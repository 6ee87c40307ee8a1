// The edit control.
#include "CoolEdit.h"

#include <kvcom/text.h>
#include <kvstorage/storage.h>

#include <algorithm>
#include <cstring>

namespace hestrum {
namespace {

constexpr const char kFontFace[] = "Haettenschweiler";
// A positive height is the cell height of the font, internal leading included.
constexpr LONG kFontHeight = 25;

// These are the values CEM_SETALIGN takes. The line painting compares m_align with plain 1 and 2,
// so the numbers must not change.
enum Alignment { kAlignLeft = 0, kAlignCentre = 1, kAlignRight = 2 };

// Copies `text` truncated into a buffer of `size` units with a terminator;
// the count copied, 0 for no buffer or no room.
template <class Char>
LRESULT CopyOut(std::basic_string_view<Char> text, WPARAM size, LPARAM buffer)
{
    auto* out = reinterpret_cast<Char*>(buffer);
    // Read as signed, so that a size passed as -1 counts as no room instead of a huge buffer.
    const auto room = static_cast<INT_PTR>(size);
    if (!out || room <= 0)
        return 0;
    // One unit is kept for the terminator: "abcdef" into a buffer of 4 units copies "abc" and
    // returns 3.
    const size_t count = std::min<size_t>(text.size(), size_t(room - 1));
    std::copy_n(text.data(), count, out);
    out[count] = 0;
    return LRESULT(count);
}

// A text from global memory, read no further than the block reaches.
template <class Char>
std::basic_string<Char> ReadBlock(HANDLE block)
{
    std::basic_string<Char> text;
    const auto* data = static_cast<const Char*>(GlobalLock(block));
    if (!data)
        return text;
    // The block can be larger than its text or lack a terminator, so the search for the zero stops
    // at the end of the block.
    const size_t count = GlobalSize(block) / sizeof(Char);
    text.assign(data, std::find(data, data + count, Char(0)));
    GlobalUnlock(block);
    return text;
}

// Needs the clipboard open. Once SetClipboardData succeeds the system owns the block, so it is
// freed here only when that call fails.
template <class Char>
void PutBlock(UINT format, std::basic_string_view<Char> text)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(Char));
    if (!block)
        return;
    auto* data = static_cast<Char*>(GlobalLock(block));
    if (!data) {
        GlobalFree(block);
        return;
    }
    std::copy(text.begin(), text.end(), data);
    data[text.size()] = 0;
    GlobalUnlock(block);
    if (!SetClipboardData(format, block))
        GlobalFree(block);
}

}  // namespace

// The system colours are read once; a later change of theme does not alter them, only the colour
// messages do.
CCoolEdit::CCoolEdit() noexcept
    : m_textColor(GetSysColor(COLOR_WINDOWTEXT)), m_bkColor(GetSysColor(COLOR_WINDOW))
{
}

CCoolEdit::~CCoolEdit()
{
    if (m_font)
        DeleteObject(m_font);
}

// The result is a view into m_text and ends with the next change of the text. It relies on 0 <=
// m_selStart <= m_selEnd <= length, which SetText, SetSel and ReplaceSel keep.
std::u16string_view CCoolEdit::Selection() const
{
    return std::u16string_view(m_text).substr(size_t(m_selStart), size_t(m_selEnd - m_selStart));
}

// Cuts the text at m_maxLength units, puts an empty selection at its end and clears the modified
// flag. Unlike ReplaceSel it sends the parent no CEN_CHANGE.
void CCoolEdit::SetText(std::u16string_view text)
{
    m_text.assign(text.substr(0, m_maxLength));
    m_selStart = m_selEnd = int(m_text.size());
    m_modified = false;
    Invalidate();
}

LRESULT CCoolEdit::GetText(std::u16string_view text, WPARAM size, LPARAM buffer) const
{
    return CopyOut<char16_t>(text, size, buffer);
}

LRESULT CCoolEdit::GetTextAnsi(std::u16string_view text, WPARAM size, LPARAM buffer) const
{
    // The whole text is converted first and cut afterwards, so `size` counts code page bytes, not
    // UTF-16 units.
    const std::string ansi = kv::ToAnsi(text);
    return CopyOut<char>(ansi, size, buffer);
}

// Positions outside 0..length are limited to it at both ends, so that no
// later copy or replacement reaches before or past the text.
void CCoolEdit::SetSel(int start, int end)
{
    const int length = int(m_text.size());
    // Only the exact pair 0 and -1 means the whole text. Any other -1 is limited like the rest: 3
    // and -1 are put in order and select 0 to 3.
    if (start == 0 && end == -1) {
        m_selStart = 0;
        m_selEnd = length;
    } else {
        m_selStart = std::clamp(std::min(start, end), 0, length);
        m_selEnd = std::clamp(std::max(start, end), 0, length);
    }
    Invalidate();
}

// Works on a copy, so a replacement that changes nothing returns 0 and leaves selection, flag and
// parent alone. With "abcdef" and 2 to 4 selected, "X" gives "abXef" and an empty selection at 3.
LRESULT CCoolEdit::ReplaceSel(std::u16string_view text)
{
    std::u16string replaced = m_text;
    replaced.replace(size_t(m_selStart), size_t(m_selEnd - m_selStart), text);
    if (replaced == m_text)
        return 0;
    m_text = std::move(replaced);
    m_selStart = m_selEnd = m_selStart + int(text.size());
    m_modified = true;
    NMHDR notice{};
    notice.hwndFrom = m_hWnd;
    notice.idFrom = UINT_PTR(GetDlgCtrlID(m_hWnd));
    notice.code = UINT(CEN_CHANGE);
    // The parent handles this before the call returns. Text, selection and flag are already
    // updated, so it can query the control from its handler.
    SendMessageW(GetParent(m_hWnd), WM_NOTIFY, WPARAM(notice.idFrom), reinterpret_cast<LPARAM>(&notice));
    Invalidate();
    return 1;
}

LRESULT CCoolEdit::Copy()
{
    if (m_selStart == m_selEnd)
        return 0;
    if (!OpenClipboard(m_hWnd))
        return 0;
    EmptyClipboard();
    const std::string ansi = kv::ToAnsi(Selection());
    PutBlock<char>(CF_TEXT, ansi);
    // The text goes out in both forms, so that readers of either clipboard format find it.
    PutBlock<char16_t>(CF_UNICODETEXT, Selection());
    CloseClipboard();
    return 1;
}

LRESULT CCoolEdit::Paste()
{
    if (!OpenClipboard(m_hWnd))
        return 0;
    std::u16string text;
    bool found = true;
    // The wide form is preferred and CF_TEXT is the fallback. The handles belong to the clipboard,
    // so the text is copied out before CloseClipboard and the blocks are not freed.
    if (HANDLE wide = IsClipboardFormatAvailable(CF_UNICODETEXT) ? GetClipboardData(CF_UNICODETEXT) : nullptr)
        text = ReadBlock<char16_t>(wide);
    else if (HANDLE ansi = IsClipboardFormatAvailable(CF_TEXT) ? GetClipboardData(CF_TEXT) : nullptr)
        text = kv::FromAnsi(ReadBlock<char>(ansi));
    else
        found = false;
    CloseClipboard();
    if (found) {
        // Each control character becomes one space, so a pasted CR LF turns into two. This runs
        // after the clipboard is closed, and so does the notice that ReplaceSel sends to the
        // parent.
        std::replace_if(text.begin(), text.end(), [](char16_t c) { return c < 32; }, u' ');
        ReplaceSel(text);
    }
    return 1;
}

// Takes weight, slant and the other attributes from `font` but puts in its own face and height.
// The control creates and owns the resulting font; the handle passed in stays with the caller.
void CCoolEdit::SetFont(HFONT font, bool redraw)
{
    LOGFONTA description{};
    GetObjectA(font, sizeof description, &description);
    std::memset(description.lfFaceName, 0, sizeof description.lfFaceName);
    // The size includes the terminator: 17 bytes into a field of 32.
    std::memcpy(description.lfFaceName, kFontFace, sizeof kFontFace);
    description.lfHeight = kFontHeight;
    if (m_font)
        DeleteObject(m_font);
    m_font = CreateFontIndirectA(&description);
    if (redraw)
        Invalidate();
}

void CCoolEdit::Paint()
{
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(m_hWnd, &ps);
    if (!dc) {
        EndPaint(m_hWnd, &ps);
        return;
    }
    RECT client{};
    GetClientRect(m_hWnd, &client);
    HGDIOBJ oldFont = SelectObject(dc, m_font ? HGDIOBJ(m_font) : GetStockObject(DEFAULT_GUI_FONT));
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    HBRUSH background = CreateSolidBrush(m_bkColor);
    // The layout procedure chooses the mode. Without one, or with a line count of 0 or less, the
    // text is drawn in one piece; otherwise the line table is used.
    const LONG lineCount = m_layoutProc ? m_layoutProc(CELO_LINECOUNT, 0, m_layoutData) : 0;
    if (lineCount <= 0) {
        FillRect(dc, &client, background);
        SetTextColor(dc, m_textColor);
        const std::string ansi = kv::ToAnsi(m_text);
        RECT area = client;
        // Format 0 draws from the top left, so m_align has an effect only in line mode.
        DrawTextA(dc, ansi.c_str(), int(ansi.size()), &area, 0);
    } else {
        PaintLines(dc, client, lineCount, background);
    }
    DeleteObject(background);
    // The window class has CS_OWNDC, so the DC keeps its state between paintings. The font has to
    // be out of it before SetFont may delete it.
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
    EndPaint(m_hWnd, &ps);
}

LRESULT CCoolEdit::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_GETTEXTLENGTH:
    case CEM_GETTEXTLENGTH:
        return LRESULT(m_text.size());
    case CEM_GETTEXTW:
        return GetText(m_text, wParam, lParam);
    case WM_GETTEXT:
    case CEM_GETTEXTA:
        return GetTextAnsi(m_text, wParam, lParam);
    case CEM_SETTEXTW:
        if (!lParam)
            return 0;
        SetText(reinterpret_cast<const char16_t*>(lParam));
        return 1;
    case WM_SETTEXT:
    case CEM_SETTEXTA:
        if (!lParam)
            return 0;
        SetText(kv::FromAnsi(reinterpret_cast<const char*>(lParam)));
        return 1;
    case CEM_GETALIGN:
        return m_align;
    case CEM_SETALIGN:
        if (wParam != kAlignLeft && wParam != kAlignCentre && wParam != kAlignRight)
            return 0;
        m_align = int(wParam);
        Invalidate();
        return 1;
    case WM_GETFONT:
    case CEM_GETFONT:
        return reinterpret_cast<LRESULT>(m_font ? HGDIOBJ(m_font) : GetStockObject(DEFAULT_GUI_FONT));
    case WM_SETFONT:
    case CEM_SETFONT:
        SetFont(reinterpret_cast<HFONT>(wParam), LOWORD(lParam) != 0);
        return 0;
    case CEM_GETTEXTCOLOR:
        return m_textColor;
    case CEM_SETTEXTCOLOR:
        m_textColor = COLORREF(wParam);
        Invalidate();
        return 1;
    case CEM_GETBKCOLOR:
        return m_bkColor;
    case CEM_SETBKCOLOR:
        m_bkColor = COLORREF(wParam);
        Invalidate();
        return 1;
    case CEM_SETLAYOUTPROC:
        m_layoutProc = reinterpret_cast<CoolEditLayoutProc>(wParam);
        m_layoutData = LONG(lParam);
        Invalidate();
        return 1;
    case CEM_GETSEL:
        if (auto* start = reinterpret_cast<int*>(wParam))
            *start = m_selStart;
        if (auto* end = reinterpret_cast<int*>(lParam))
            *end = m_selEnd;
        // The packed result has 16 bits for each end, so larger positions return -1 and are
        // delivered only through the pointers. A selection from 2 to 5 packs to 0x00050002; the
        // DWORD cast keeps an end of 0x8000 or more from turning the result negative.
        if (m_selStart > 0xFFFF || m_selEnd > 0xFFFF)
            return -1;
        return LRESULT(DWORD(MAKELONG(m_selStart, m_selEnd)));
    case CEM_SETSEL:
        SetSel(int(wParam), int(lParam));
        return 1;
    case CEM_GETSELLENGTH:
        return m_selEnd - m_selStart;
    case CEM_GETSELTEXTW:
        return GetText(Selection(), wParam, lParam);
    case CEM_GETSELTEXTA:
        return GetTextAnsi(Selection(), wParam, lParam);
    case CEM_REPLACESELW:
        return lParam ? ReplaceSel(reinterpret_cast<const char16_t*>(lParam)) : 0;
    case CEM_REPLACESELA:
        return lParam ? ReplaceSel(kv::FromAnsi(reinterpret_cast<const char*>(lParam))) : 0;
    case CEM_CUT:
        // The text is removed only after Copy has succeeded, so a clipboard that cannot be opened
        // costs no text.
        if (m_selStart == m_selEnd || !Copy())
            return 0;
        return ReplaceSel(u"");
    case CEM_COPY:
        return Copy();
    case CEM_PASTE:
        return Paste();
    case CEM_GETMODIFY:
        return m_modified ? 1 : 0;
    case CEM_RESERVED:
        return 0;
    case WM_ERASEBKGND:
        // Paint covers the whole client area itself, so erasing first would only flicker.
        return 1;
    case WM_PAINT:
        Paint();
        return 0;
    }
    return DefWindowProcA(m_hWnd, msg, wParam, lParam);
}

}  // namespace hestrum
