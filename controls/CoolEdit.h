// The edit control behind "QMCoolEditClass": one UTF-16 text with a
// selection, drawn in its own font and colours, driven only by the CEM_
// messages of idl/QMCommonControlsLibrary.h (SCOPE.md lists them). It takes
// no keyboard or mouse input and shows no caret.
#pragma once

#include "ControlWindow.h"

#include "idl/QMCommonControlsLibrary.h"

#include <kvgdi/wingdi.h>

#include <string>
#include <string_view>
#include <vector>

namespace hestrum {

class CCoolEdit : public CControlWindow {
public:
    static constexpr size_t kMaxTextLength = 8192;
    CCoolEdit() noexcept;
    ~CCoolEdit() override;

    // A line of the line table: its first character, its width in
    // ten-thousandths of the client width, its top. No message fills the
    // table; while it is empty the line mode paints only the background.
    struct LineRecord {
        int firstChar;
        int width;
        int top;
    };
    // Replaces the line table (one record per line and a closing record that
    // holds the end position) and repaints.
    void SetLineTable(std::vector<LineRecord> lines);

    // Adjusts per-character advances to `target` pixels one pixel at a time:
    // below it, one pixel goes to each advance but the last in turn; above
    // it, one pixel comes off each advance larger than 1 in turn, until the
    // difference is used up or nothing can shrink.
    static void FitAdvances(std::vector<int>& advances, int target);

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void SetText(std::u16string_view text);
    LRESULT GetText(std::u16string_view text, WPARAM size, LPARAM buffer) const;
    LRESULT GetTextAnsi(std::u16string_view text, WPARAM size, LPARAM buffer) const;
    void SetSel(int start, int end);
    LRESULT ReplaceSel(std::u16string_view text);
    LRESULT Copy();
    LRESULT Paste();
    void SetFont(HFONT font, bool redraw);
    void Paint();
    // Line mode: the lines' strips, then the background below the last one.
    void PaintLines(HDC dc, const RECT& client, LONG lineCount, HBRUSH background);
    // One line's strip; false when the table holds no text for it.
    bool PaintLine(HDC dc, const RECT& client, LONG line, HBRUSH background);
    void Invalidate() { InvalidateRect(m_hWnd, nullptr, TRUE); }
    std::u16string_view Selection() const;

    std::u16string m_text;
    size_t m_maxLength = kMaxTextLength;
    HFONT m_font = nullptr;  // owned; null: the stock DEFAULT_GUI_FONT
    int m_align = 0;
    COLORREF m_textColor;
    COLORREF m_bkColor;
    bool m_modified = false;
    int m_selStart = 0;
    int m_selEnd = 0;
    CoolEditLayoutProc m_layoutProc = nullptr;
    LONG m_layoutData = 0;
    std::vector<LineRecord> m_lines;
};

}  // namespace hestrum
