// The text editor's text, selection, keys, characters, mouse and clipboard.
// Its line measures, caret point, hit test and painting are in
// TextInputCtrlPaint.cpp.
#include "TextInputCtrl.h"

#include "Tavrin.h"
#include "common/Guarded.h"
#include "kit/ViewUtilities.h"

#include <kvcom/text.h>
#include <kvstorage/storage.h>

#include <algorithm>
#include <cstring>

namespace tavrin {

namespace textinput {

// The text of a block of global memory holding zero-terminated characters
// of type C, read no further than the block reaches.
template <class C>
std::basic_string<C> ReadGlobalText(HGLOBAL memory)
{
    std::basic_string<C> text;
    if (!memory)
        return text;
    // GlobalSize counts bytes and may exceed what was asked for, so it serves as a bound and not
    // as the text's length. An odd size rounds down: 7 bytes hold 3 two-byte characters.
    const size_t count = size_t(GlobalSize(memory)) / sizeof(C);
    const auto* chars = static_cast<const C*>(GlobalLock(memory));
    if (!chars)
        return text;
    size_t length = 0;
    while (length < count && chars[length])
        ++length;
    text.assign(chars, length);
    GlobalUnlock(memory);
    return text;
}

// Puts `bytes` bytes on the clipboard in a new movable block; a block that
// cannot be made or locked leaves the format out.
void PutClipboardBytes(UINT format, const void* data, size_t bytes) noexcept
{
    // SetClipboardData requires a movable block.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!memory)
        return;
    void* target = GlobalLock(memory);
    if (!target) {
        GlobalFree(memory);
        return;
    }
    std::memcpy(target, data, bytes);
    GlobalUnlock(memory);
    // Once the clipboard has accepted the block, the system owns it, and freeing it here would
    // pull it from under other programs. Only a refused block is still ours to free.
    if (!SetClipboardData(format, memory))
        GlobalFree(memory);
}

// GetKeyState sets the top bit of its signed result while the key is down, which makes the value
// negative.
bool KeyHeld(int key) noexcept { return GetKeyState(key) < 0; }

}  // namespace textinput

// The block is a 4-byte count followed by 8 bytes for each entry, so two entries make 20 bytes.
// Entries are copied byte for byte: STextLineEntry has to stay 8 bytes and plain data, or this and
// ReadTextLinesBlock both break.
STextLines MakeTextLinesBlock(const std::vector<STextLineEntry>& entries)
{
    STextLines block(4 + 8 * entries.size());
    const int32_t count = int32_t(entries.size());
    std::memcpy(block.data(), &count, 4);
    if (!entries.empty())
        std::memcpy(block.data() + 4, entries.data(), 8 * entries.size());
    return block;
}

// The reverse of MakeTextLinesBlock. A null or short block, a count of zero or less, and a count
// beyond what the size allows all give an empty list.
std::vector<STextLineEntry> ReadTextLinesBlock(const unsigned char* block, size_t size)
{
    std::vector<STextLineEntry> entries;
    int32_t count = 0;
    if (!block || size < 4)
        return entries;
    std::memcpy(&count, block, 4);
    // Dividing the size avoids a product that could overflow. With 20 bytes, (20 - 4) / 8 allows 2
    // entries, so a count of 3 is refused.
    if (count <= 0 || size_t(count) > (size - 4) / 8)
        return entries;
    entries.resize(size_t(count));
    std::memcpy(entries.data(), block + 4, 8 * size_t(count));
    return entries;
}

// ---- lifetime -------------------------------------------------------------------

CTextInputCtrl::CTextInputCtrl() noexcept : font_(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT))) {}

CTextInputCtrl::~CTextInputCtrl()
{
    // The window may already have gone with its parent, so the handle is tested before it is
    // destroyed.
    if (m_hWnd && IsWindow(m_hWnd))
        DestroyWindow(m_hWnd);
    // The font from the constructor is a stock object and not ours to delete. Only SetFont sets
    // ownFont_.
    if (ownFont_ && font_)
        DeleteObject(font_);
}

HWND CTextInputCtrl::Create(HWND parent, const RECT& rect, DWORD style, UINT id) noexcept
{
    HINSTANCE instance = Library().instance;
    // The class is registered on the first call for this instance; later editors find it and skip
    // the registration.
    WNDCLASSA existing{};
    if (!GetClassInfoA(instance, kTextInputClassName, &existing)) {
        // An ANSI class: the characters arrive in code page 1251.
        WNDCLASSA wc{};
        wc.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = &WindowImpl<CTextInputCtrl>::StartProc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
        wc.lpszClassName = kTextInputClassName;
        if (!RegisterClassA(&wc))
            return nullptr;
    }
    // The window is created by the wide name of the class registered above. Being static, the
    // string is converted once and outlives the call that takes its pointer.
    static const std::u16string wideName = kv::FromAnsi(kTextInputClassName);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.hInstance = instance;
    wc.lpszClassName = wideName.c_str();
    return WindowImpl::Create(wc, parent, rect, nullptr, style, 0, id);
}

// ---- text and selection ---------------------------------------------------------

HRESULT CTextInputCtrl::SetText(const char16_t* text) noexcept
{
    if (!text)
        return E_INVALIDARG;
    const size_t length = kv::StrLen(text);
    // Text over the limit is refused whole and never cut, and the present text stays.
    if (length > size_t(maxLength_))
        return E_BOUNDS;
    KV_TRY(common::Guarded([&] {
        text_.assign(text, length);
        // The text Escape goes back to, see OnChar. Later edits leave it alone; only another
        // SetText replaces it.
        restoreText_ = text_;
        return S_OK;
    }, E_OUTOFMEMORY));
    // The caret goes to the end with nothing selected. The parent is not notified, so a change
    // message stands for an edit and not for text the program has set.
    caret_ = anchor_ = active_ = int(text_.size());
    modified_ = false;
    Repaint();
    return S_OK;
}

HRESULT CTextInputCtrl::GetText(BSTR* out) const noexcept
{
    if (!out)
        return E_INVALIDARG;
    *out = SysAllocStringLen(text_.data(), UINT(text_.size()));
    // Even an empty text gives a non-null BSTR, so null can only mean that memory ran out. The
    // caller frees the string.
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CTextInputCtrl::SetTextLines(const unsigned char* block, size_t size) noexcept
{
    if (!block)
        return E_INVALIDARG;
    KV_TRY(common::Guarded([&] {
        // A malformed block is no error here: it leaves the editor with an empty list of lines.
        lines_ = ReadTextLinesBlock(block, size);
        return S_OK;
    }, E_OUTOFMEMORY));
    if (focused_)
        ShowCaretAt(false);
    Repaint();
    return S_OK;
}

HRESULT CTextInputCtrl::SetSel(int first, int second) noexcept
{
    const int length = int(text_.size());
    // The pair (-1, 0) selects everything. The reverse pair (0, -1) is not special: it is sorted
    // and clamped to an empty selection at 0.
    if (first == -1 && second == 0) {
        anchor_ = 0;
        active_ = length;
    } else {
        // The bounds may come in either order and reach past the text. With five characters,
        // SetSel(9, 2) gives anchor 2, active end 5 and the caret at 5.
        anchor_ = std::clamp(std::min(first, second), 0, length);
        active_ = std::clamp(std::max(first, second), 0, length);
    }
    caret_ = active_;
    Repaint();
    return S_OK;
}

HRESULT CTextInputCtrl::ReplaceSel(const char16_t* text) noexcept
{
    if (!text)
        return E_INVALIDARG;
    const HRESULT replaced = common::Guarded([&] {
        const int lo = std::min(anchor_, active_), hi = std::max(anchor_, active_);
        // With nothing selected, the insertion goes in at the caret and the erase below removes
        // zero characters.
        const int at = lo == hi ? std::clamp(caret_, 0, int(text_.size())) : lo;
        const std::u16string inserted(text);
        // The edit is made on a copy, so running out of memory leaves text, caret and selection as
        // they were. With "bc" selected in "abcdef", inserting "X" gives "aXdef" and the caret at
        // 2.
        std::u16string changed = text_;
        changed.erase(size_t(at), size_t(hi - lo));
        changed.insert(size_t(at), inserted);
        if (changed == text_)
            return S_FALSE;
        text_ = std::move(changed);
        caret_ = anchor_ = active_ = at + int(inserted.size());
        return S_OK;
    }, E_OUTOFMEMORY);
    // S_FALSE: the text stays as it was, and nothing is told.
    if (replaced != S_OK)
        return FAILED(replaced) ? replaced : S_OK;
    modified_ = true;
    NotifyChanged();
    if (focused_)
        ShowCaretAt(false);
    Repaint();
    return S_OK;
}

HRESULT CTextInputCtrl::GetSelText(BSTR* out) const noexcept
{
    if (!out)
        return E_INVALIDARG;
    const int lo = std::min(anchor_, active_), hi = std::max(anchor_, active_);
    *out = SysAllocStringLen(text_.data() + lo, UINT(hi - lo));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Changes only the text and the selection, leaving the modified flag, the notification and the
// repaint to the caller. False means there was no selection, which OnKeyDown takes as the sign to
// delete a single character.
bool CTextInputCtrl::DeleteSelection() noexcept
{
    const int lo = std::min(anchor_, active_), hi = std::max(anchor_, active_);
    if (lo == hi)
        return false;
    text_.erase(size_t(lo), size_t(hi - lo));
    caret_ = anchor_ = active_ = lo;
    return true;
}

// ---- clipboard ------------------------------------------------------------------

HRESULT CTextInputCtrl::Copy() noexcept
{
    const int lo = std::min(anchor_, active_), hi = std::max(anchor_, active_);
    // Leaving before EmptyClipboard keeps the clipboard's contents when nothing is selected.
    if (lo == hi || !OpenClipboard(m_hWnd))
        return S_OK;
    EmptyClipboard();
    // The conversions can run out of memory. The exception is held here so that CloseClipboard
    // still runs; otherwise other programs would stay locked out.
    try {
        const std::u16string selected = text_.substr(size_t(lo), size_t(hi - lo));
        const std::string ansi = kv::ToAnsi(selected);
        // Both sizes include the terminator: "abc" takes 4 bytes as ANSI text and 8 as UTF-16.
        textinput::PutClipboardBytes(CF_TEXT, ansi.c_str(), ansi.size() + 1);
        textinput::PutClipboardBytes(CF_UNICODETEXT, selected.c_str(), 2 * selected.size() + 2);
    } catch (...) {
    }
    CloseClipboard();
    return S_OK;
}

HRESULT CTextInputCtrl::Cut() noexcept
{
    Copy();
    // With no selection the text comes out unchanged, so ReplaceSel neither sets the modified flag
    // nor tells the parent.
    return ReplaceSel(u"");
}

HRESULT CTextInputCtrl::Paste() noexcept
{
    if (!OpenClipboard(m_hWnd))
        return S_OK;
    std::u16string pasted;
    bool found = true;
    try {
        // UTF-16 is preferred because the ANSI form can lose characters. The block belongs to the
        // clipboard: it is copied while the clipboard is open and not freed here.
        if (IsClipboardFormatAvailable(CF_UNICODETEXT))
            pasted = textinput::ReadGlobalText<char16_t>(GetClipboardData(CF_UNICODETEXT));
        else if (IsClipboardFormatAvailable(CF_TEXT))
            pasted = kv::FromAnsi(textinput::ReadGlobalText<char>(GetClipboardData(CF_TEXT)));
        else
            found = false;
    } catch (...) {
        found = false;
    }
    CloseClipboard();
    if (!found)
        return S_OK;
    // Tabs, line breaks and other control characters become one space each, so a pasted "a", CR,
    // LF, "b" arrives with two spaces between the letters.
    for (char16_t& c : pasted)
        if (c < 32)
            c = u' ';
    return ReplaceSel(pasted.c_str());
}

// ---- looks ----------------------------------------------------------------------

HRESULT CTextInputCtrl::SetFont(const LOGFONTA* font) noexcept
{
    if (!font)
        return E_INVALIDARG;
    HFONT created = CreateFontIndirectA(font);
    if (!created)
        return E_FAIL;
    // The old font goes only after the new one exists, so a failure above leaves a usable font in
    // place.
    if (ownFont_ && font_)
        DeleteObject(font_);
    font_ = created;
    ownFont_ = true;
    return S_OK;
}

HRESULT CTextInputCtrl::SetColors(COLORREF back, COLORREF text) noexcept
{
    backColor_ = kit::ScaleColor(back, 8, 7);
    textColor_ = kit::ScaleColor(text, 8, 7);
    return S_OK;
}

HRESULT CTextInputCtrl::SetAlign(int align) noexcept
{
    align_ = align;
    return S_OK;
}

void CTextInputCtrl::Repaint() noexcept
{
    if (m_hWnd)
        InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CTextInputCtrl::NotifyChanged() noexcept
{
    // Posted, not sent: the parent handles the change after the current message is done, not in
    // the middle of an edit.
    if (HWND parent = m_hWnd ? GetParent(m_hWnd) : nullptr)
        PostMessageW(parent, kEditorChangedMessage, 0, 0);
}

// ---- messages -------------------------------------------------------------------

bool CTextInputCtrl::ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                          LRESULT& result) noexcept
{
    result = 0;
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        HDC dc = BeginPaint(hWnd, &ps);
        if (dc) {
            try {
                Paint(dc);
            } catch (...) {
            }
        }
        // Runs even if Paint throws. Without it the update region would stay invalid and WM_PAINT
        // would keep coming.
        EndPaint(hWnd, &ps);
        return true;
    }
    case WM_ERASEBKGND:
        // Claims the background is erased, which avoids a fill before each paint. Paint therefore
        // has to cover the background itself.
        result = 1;
        return true;
    case WM_SETFOCUS: {
        HDC dc = MeasureDC();
        TEXTMETRICW tm{};
        if (dc)
            GetTextMetricsW(dc, &tm);
        ReleaseMeasureDC(dc);
        // The caret is shared by the windows of a message queue, so it is made on gaining focus
        // and destroyed on losing it. Without a device context the height is zero, and the system
        // then uses its default.
        CreateCaret(hWnd, nullptr, 1, tm.tmHeight + tm.tmExternalLeading);
        focused_ = true;
        ShowCaretAt(false);
        ShowCaret(hWnd);
        return true;
    }
    case WM_KILLFOCUS:
        DestroyCaret();
        focused_ = false;
        return true;
    case WM_GETDLGCODE:
        // Keeps a dialog from taking arrows, Enter and Escape for itself, since OnKeyDown and
        // OnChar handle them.
        result = DLGC_WANTALLKEYS;
        return true;
    case WM_KEYDOWN:
        OnKeyDown(UINT(wParam));
        return true;
    case WM_CHAR:
        OnChar(wParam, lParam);
        return true;
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
        OnMouse(msg, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return true;
    case WM_CAPTURECHANGED:
        // Another window can take the capture before the button is released. The drag ends here,
        // so later mouse moves do not go on selecting.
        dragging_ = false;
        return true;
    case WM_MOUSEWHEEL:
    case WM_CONTEXTMENU:
        // The editor neither scrolls nor has a menu of its own, so the parent gets both messages
        // with their parameters unchanged.
        if (HWND parent = GetParent(hWnd))
            SendMessageW(parent, msg, wParam, lParam);
        return true;
    default:
        return false;
    }
}

void CTextInputCtrl::OnKeyDown(UINT key) noexcept
{
    if (!focused_)
        return;
    const bool shift = textinput::KeyHeld(VK_SHIFT);
    try {
        switch (key) {
        case VK_LEFT:
        case VK_RIGHT:
            // Ctrl with an arrow does nothing here unless Shift is held as well.
            if (!shift && textinput::KeyHeld(VK_CONTROL))
                return;
            MoveHorizontally(key == VK_LEFT ? -1 : 1, shift);
            return;
        case VK_UP:
        case VK_DOWN:
            MoveVertically(key == VK_UP ? -1 : 1, shift);
            return;
        case VK_HOME:
        case VK_END:
            MoveToLineEdge(key == VK_END, shift);
            return;
        case VK_DELETE:
        case VK_BACK: {
            // A selection is deleted whole by either key. Otherwise, with "abc" and the caret at
            // 1, Delete gives "ac" and leaves the caret, while Backspace gives "bc" and moves it
            // to 0. At the edge of the text both return without notifying the parent.
            if (!DeleteSelection()) {
                if (key == VK_DELETE) {
                    if (caret_ >= int(text_.size()))
                        return;
                    text_.erase(size_t(caret_), 1);
                } else {
                    if (caret_ <= 0)
                        return;
                    text_.erase(size_t(caret_) - 1, 1);
                    --caret_;
                }
                anchor_ = active_ = caret_;
            }
            modified_ = true;
            NotifyChanged();
            Repaint();
            return;
        }
        default:
            return;
        }
    } catch (...) {
    }
}

void CTextInputCtrl::MoveHorizontally(int step, bool shift) noexcept
{
    const int length = int(text_.size());
    const int target = caret_ + step;
    if (!shift) {
        // A plain arrow first drops the selection at the caret and then still takes its step: with
        // 1 to 3 selected and the caret at 3, Right ends at 4. At the edge of the text only the
        // selection goes.
        if (anchor_ != active_) {
            anchor_ = active_ = caret_;
            Repaint();
        }
        if (target >= 0 && target <= length)
            caret_ = anchor_ = active_ = target;
        ShowCaretAt(false);
        return;
    }
    if (target < 0 || target > length)
        return;
    // The anchor stays where it is, so the selection grows or shrinks between it and the moving
    // caret.
    caret_ = active_ = target;
    ShowCaretAt(false);
    Repaint();
}

void CTextInputCtrl::OnChar(WPARAM code, LPARAM lParam) noexcept
{
    // Enter is never inserted; it is posted on to the parent.
    if (code == 13) {
        if (HWND parent = GetParent(m_hWnd))
            PostMessageW(parent, WM_CHAR, 13, lParam);
        return;
    }
    try {
        // Escape brings back the text of the last SetText and selects all of it. The parent is
        // still notified, because the visible text has changed.
        if (code == 27) {
            if (text_ == restoreText_)
                return;
            text_ = restoreText_;
            anchor_ = 0;
            caret_ = active_ = int(text_.size());
            modified_ = false;
            NotifyChanged();
            Repaint();
            return;
        }
        // Control codes stop here. Among them is the 8 that follows a Backspace key press, which
        // OnKeyDown has already carried out.
        if (code < 32 || code > 0xFF)
            return;
        // The window class is ANSI, so the code is one byte of the ANSI code page and has to be
        // converted before it joins the UTF-16 text.
        const char byte = char(code);
        const std::u16string character = kv::FromAnsi(std::string_view(&byte, 1));
        if (character.size() != 1)
            return;
        // Typing replaces the selection. The call moves the caret to the start of the removed
        // part, so the insertion point is worked out after it.
        DeleteSelection();
        const int at = std::clamp(caret_, 0, int(text_.size()));
        text_.insert(size_t(at), 1, character[0]);
        caret_ = anchor_ = active_ = at + 1;
        modified_ = true;
        NotifyChanged();
    } catch (...) {
    }
}

}  // namespace tavrin
