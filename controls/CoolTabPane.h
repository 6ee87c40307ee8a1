// The tab pane control behind "QMCoolTabPaneClass": a strip of owner-drawn
// tabs with a current tab, scroll buttons when the tabs do not fit, optional
// collapse and restore buttons with tool tips, and in-place editing of a
// tab's text. CoolTabPane.cpp holds the model, messages and input;
// CoolTabPanePaint.cpp the painting.
#pragma once

#include "ControlPainting.h"
#include "ControlWindow.h"
#include "InplaceEditor.h"

#include "idl/QMCommonControlsLibrary.h"

#include <kvgdi/wingdi.h>

#include <string>
#include <vector>

namespace hestrum {

constexpr int kTabMargin = 5;      // before the first tab
constexpr int kMaxTabWidth = 150;
constexpr int kTabEditorId = 500;

class CCoolTabPane : public CControlWindow {
public:
    ~CCoolTabPane() override;

    struct Tab {
        std::u16string text;
        int width = 0;
        int image = -1;
        LPARAM param = 0;
    };

    // For tests: the layout of the last relayout.
    int Offset() const noexcept { return m_offset; }
    const RECT& ScrollArea() const noexcept { return m_scroll; }
    const RECT& LeftButton() const noexcept { return m_left; }
    const std::vector<Tab>& Tabs() const noexcept { return m_tabs; }
    HWND ToolTip() const noexcept { return m_tooltip; }
    HWND Editor() const noexcept { return m_editor.m_hWnd; }

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    enum class Hit { Nothing, Tab, Collapse, Restore, Left, Right };

    void OnCreate(DWORD style);
    LRESULT OnInsert(int position, const CTPITEM* item, bool wide);
    LRESULT OnGetItem(int index, CTPITEM* item, bool wide) const;
    LRESULT OnSetItem(int index, const CTPITEM* item, bool wide);
    LRESULT OnSetCurSel(int index);
    LRESULT OnGetItemRect(int index, RECT* rc) const;
    LRESULT OnEditLabel(int index);
    void OnEndLabelEdit();
    void OnLButtonDown(int x, int y);
    void Relayout();
    void BringIntoView(int index);
    int TabLeft(int index) const;
    Hit HitTest(int x, int y, int& tab) const;
    LRESULT Notify(int code) const;
    LRESULT NotifyItem(int code, int index, const std::u16string& text, bool wide, int size) const;
    HFONT NewFont() const;

    // Painting (CoolTabPanePaint.cpp).
    void OnPaint();

    DWORD m_style = 0;
    std::vector<Tab> m_tabs;
    int m_current = -1;
    int m_offset = 0;
    LOGFONTA m_font = FontDescription(nullptr);
    LPARAM m_userData = 0;
    RECT m_strip{}, m_collapse{}, m_restore{}, m_scroll{}, m_left{}, m_right{};
    HWND m_tooltip = nullptr;
    CInplaceEditor m_editor;
    HFONT m_editFont = nullptr;
    HBRUSH m_editBrush = nullptr;
    int m_editing = -1;
};

}  // namespace hestrum
