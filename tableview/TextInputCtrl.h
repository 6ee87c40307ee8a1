// CTextInputCtrl: the text editor the table view lays over a cell while its
// text is edited. An ANSI window of its own (class "QMEditCtrlClass"; its
// characters and its drawing are in code page 1251) that draws the text in
// the wrapped lines the view computed (STextLines), each line stretched or
// squeezed to the width the view gives it, with a caret, a selection, keys,
// mouse and the clipboard. Every change of the text is posted to the parent
// as WM_USER + 100, to which the view answers with a new line table.
#pragma once

#include <kvcom/types.h>
#include <kvgdi/wingdi.h>
#include <kvwin/winobj.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tavrin {

// One entry of the wrapped-line table: a line's first character, the width
// the view gives it in ten-thousandths of the editor's client width, and its
// top in device pixels from the editor's top. The last entry marks the end
// of the last line (width 0, top = the bottom of the last line).
struct STextLineEntry {
    uint16_t firstChar = 0;
    uint16_t width = 0;
    int32_t top = 0;
};
static_assert(sizeof(STextLineEntry) == 8);

// The wrapped-line table as one block: an int32 count, then count entries of
// 8 bytes. The view builds it; the editor copies what it needs.
using STextLines = std::vector<unsigned char>;
STextLines MakeTextLinesBlock(const std::vector<STextLineEntry>& entries);
// The entries of a block; empty for a block too short for its count.
std::vector<STextLineEntry> ReadTextLinesBlock(const unsigned char* block, size_t size);

// The window class of the text editor.
inline constexpr char kTextInputClassName[] = "QMEditCtrlClass";
// The message the editors post to their parent after every change.
inline constexpr UINT kEditorChangedMessage = WM_USER + 100;
// The longest text the editor takes: the line tables address characters by
// 16-bit offsets.
inline constexpr int kMaxEditTextLength = 0xFFFF;

class CTextInputCtrl : public kv::win::WindowImpl<CTextInputCtrl> {
public:
    CTextInputCtrl() noexcept;
    ~CTextInputCtrl();

    // Creates the window (hidden unless the style says otherwise).
    HWND Create(HWND parent, const RECT& rect, DWORD style, UINT id) noexcept;

    // The text and the text Escape restores; caret and selection at its
    // end, unmodified, repainted. E_INVALIDARG for null; E_BOUNDS (nothing
    // changed) for a text longer than kMaxEditTextLength.
    HRESULT SetText(const char16_t* text) noexcept;
    HRESULT GetText(BSTR* out) const noexcept;
    // Replaces the line table by the block's entries (the block stays the
    // caller's); places the caret when focused; repaints.
    HRESULT SetTextLines(const unsigned char* block, size_t size) noexcept;
    HRESULT SetTextLines(const STextLines& block) noexcept { return SetTextLines(block.data(), block.size()); }
    // (-1, 0) selects everything; otherwise the two ends, smaller first,
    // limited to the text; the caret at the larger.
    HRESULT SetSel(int first, int second) noexcept;
    HRESULT ReplaceSel(const char16_t* text) noexcept;
    HRESULT GetSelText(BSTR* out) const noexcept;
    HRESULT Copy() noexcept;
    HRESULT Cut() noexcept;
    HRESULT Paste() noexcept;
    bool IsUnchanged() const noexcept { return !modified_; }
    HRESULT SetFont(const LOGFONTA* font) noexcept;
    // Both colours brightened by 8/7 (ScaleColor).
    HRESULT SetColors(COLORREF back, COLORREF text) noexcept;
    // 0 left, 1 centre, 2 right.
    HRESULT SetAlign(int align) noexcept;

    const std::u16string& Text() const noexcept { return text_; }
    int Caret() const noexcept { return caret_; }
    int Anchor() const noexcept { return anchor_; }
    int ActiveEnd() const noexcept { return active_; }
    COLORREF BackColor() const noexcept { return backColor_; }

    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;

private:
    // A line's characters and measures, as GetLineAdvances makes them.
    struct LineMetrics {
        int first = 0;      // index of the first character
        int next = 0;       // the next entry's first character
        int visible = 0;    // characters without the trailing blanks
        std::string ansi;   // the line's characters in code page 1251
        std::vector<int> advances;  // per character; empty when placement failed
        int width = 0;      // the width the view gives the line
        int fullWidth = 0;  // natural width of all the line's characters
        int offset = 0;     // the alignment offset
    };

    int LineCount() const noexcept { return lines_.size() < 2 ? 0 : int(lines_.size()) - 1; }
    int LineHeight() const noexcept { return lines_.size() < 2 ? 0 : lines_[1].top; }
    bool GetLineText(int line, int* first, int* next, int* visible) const noexcept;
    bool GetLineAdvances(HDC dc, int line, LineMetrics& out) const;
    int LineOfCaret(bool atEnd) const noexcept;
    POINT CaretPoint(HDC dc, bool atEnd) const;
    int HitTest(HDC dc, int x, int y, int* line) const;
    void Paint(HDC dc) const;
    bool DeleteSelection() noexcept;
    // The caret placed at its point (when focused).
    void ShowCaretAt(bool atEnd) noexcept;
    void Repaint() noexcept;
    void NotifyChanged() noexcept;
    int ClientWidth() const noexcept;
    // A device context of the window with the control's font selected.
    HDC MeasureDC() const noexcept;
    void ReleaseMeasureDC(HDC dc) const noexcept;

    void OnKeyDown(UINT key) noexcept;
    void MoveHorizontally(int step, bool shift) noexcept;
    void MoveVertically(int step, bool shift) noexcept;
    void MoveToLineEdge(bool end, bool shift) noexcept;
    void OnChar(WPARAM code, LPARAM lParam) noexcept;
    void OnMouse(UINT msg, int x, int y) noexcept;

    std::u16string restoreText_;
    int maxLength_ = kMaxEditTextLength;
    HFONT font_ = nullptr;
    bool ownFont_ = false;
    int align_ = 0;
    COLORREF backColor_ = RGB(255, 255, 255);
    COLORREF textColor_ = RGB(0, 0, 0);
    std::u16string text_;
    bool modified_ = false;
    bool focused_ = false;
    int caret_ = 0;
    int anchor_ = 0;
    int active_ = 0;
    std::vector<STextLineEntry> lines_;
    bool dragging_ = false;
};

}  // namespace tavrin
