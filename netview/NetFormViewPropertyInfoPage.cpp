// The network view's settings page.
#include "NetFormViewPropertyInfoPage.h"

#include "NetFormView.h"

#include <iterator>

namespace nodrel {

namespace {

// Lays out the page's dialog and edits a private copy of the view's settings. OnInitDialog fills
// m_preview, m_grid and three link colours from the first object's INetFormView, and the buttons
// and the check box then change these copies. Each accepted edit runs through Changed, which
// redraws the sample and marks the page dirty. The view sees nothing of this until ApplyChanges
// writes the copies back through the same interface pointer, which is held from WM_INITDIALOG to
// WM_DESTROY.
constexpr DWORD kNetPageButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kNetPageLabel = WS_CHILD | WS_VISIBLE;
using Page = CNetFormViewPropertyInfoPage;

// The link rows stand 16 units apart: row n, counted from 0, has its label at 9 + 16n and its
// button at 7 + 16n, so the isolated link (n = 4) gets 73 and 71. The two-unit offset centres the
// 8-unit label on the 12-unit button. Labels share the id 0xFFFF because the page does not look
// them up.
const KvDialogItem kNetPageItems[] = {
    {u"STATIC", u"Пример", Page::IDC_PREVIEW, WS_CHILD | WS_VISIBLE | SS_SUNKEN, 0, 7, 7, 150, 120},
    {u"STATIC", u"Нормальная связь", 0xFFFF, kNetPageLabel, 0, 165, 9, 84, 8},
    {u"BUTTON", u"...", Page::IDC_NORMAL_LINK, kNetPageButton, 0, 251, 7, 16, 12},
    {u"STATIC", u"Критическая связь", 0xFFFF, kNetPageLabel, 0, 165, 25, 84, 8},
    {u"BUTTON", u"...", Page::IDC_CRITICAL_LINK, kNetPageButton, 0, 251, 23, 16, 12},
    {u"STATIC", u"Избыточная связь", 0xFFFF, kNetPageLabel, 0, 165, 41, 84, 8},
    {u"BUTTON", u"...", Page::IDC_REDUNDANT_LINK, kNetPageButton, 0, 251, 39, 16, 12},
    {u"STATIC", u"Циклическая связь", 0xFFFF, kNetPageLabel, 0, 165, 57, 84, 8},
    {u"BUTTON", u"...", Page::IDC_CYCLIC_LINK, kNetPageButton, 0, 251, 55, 16, 12},
    {u"STATIC", u"Изолированная связь", 0xFFFF, kNetPageLabel, 0, 165, 73, 84, 8},
    {u"BUTTON", u"...", Page::IDC_ISOLATED_LINK, kNetPageButton, 0, 251, 71, 16, 12},
    {u"BUTTON", u"Цвет &текста...", Page::IDC_TEXT_COLOR, kNetPageButton, 0, 7, 135, 72, 14},
    {u"BUTTON", u"Цвет &фона...", Page::IDC_BACK_COLOR, kNetPageButton, 0, 85, 135, 72, 14},
    {u"BUTTON", u"Цвет &Объекта...", Page::IDC_BOX_COLOR, kNetPageButton, 0, 7, 153, 72, 14},
    {u"BUTTON", u"&Шрифт...", Page::IDC_FONT, kNetPageButton, 0, 85, 153, 72, 14},
    {u"BUTTON", u"&Сетка", Page::IDC_GRID, kNetPageButton | BS_AUTOCHECKBOX, 0, 165, 91, 72, 10},
};

// The item count is taken from the table, so a row added there needs no change here. The size
// leaves a margin of 7 units: the link buttons end at 251 + 16 = 267 of 274, the lowest ones at
// 153 + 14 = 167 of 174.
const KvDialogTemplate kNetPageDialog{WS_CHILD | DS_CONTROL | DS_SETFONT, 0, 0, 0, 274, 174, nullptr, nullptr, 8,
                                      u"MS Shell Dlg", kNetPageItems, int(std::size(kNetPageItems))};

}  // namespace

const KvDialogTemplate& CNetFormViewPropertyInfoPage::DialogTemplate() noexcept { return kNetPageDialog; }

void CNetFormViewPropertyInfoPage::OnInitDialog() noexcept
{
    CenterWindow();
    // Dropped first, so that without a usable object the pointer stays null and ApplyChanges has
    // nothing to write to.
    m_settings = nullptr;
    if (!m_objects.empty() && m_objects.front())
        m_objects.front()->QueryInterface(INetFormView::iid, m_settings.PutVoid());
    if (m_settings) {
        // These values stand for whatever a getter leaves unwritten: black colours and a grid that
        // is on.
        int background = 0, box = 0, critical = 0, normal = 0, text = 0, grid = 1;
        m_settings->GetBackgroundColors(&background, &box);
        m_settings->GetLinkColors(&critical, &m_cyclic, &m_redundant, &m_isolated, &normal);
        m_settings->GetTextColor(&text);
        m_settings->GetFont(&m_preview.font);
        m_settings->GetGrid(&grid);
        m_preview.background = COLORREF(background);
        m_preview.boxColor = COLORREF(box);
        m_preview.criticalLink = COLORREF(critical);
        m_preview.link = COLORREF(normal);
        m_preview.text = COLORREF(text);
        m_grid = grid == 1;
    }
    // Runs without a settings interface too; the box then shows the value m_grid already holds.
    CheckDlgButton(m_hWnd, IDC_GRID, m_grid ? BST_CHECKED : BST_UNCHECKED);
    m_preview.SubclassWindow(GetDlgItem(IDC_PREVIEW));
    m_preview.Repaint();
}

void CNetFormViewPropertyInfoPage::Changed() noexcept
{
    m_preview.Repaint();
    SetDirty(true);
}

bool CNetFormViewPropertyInfoPage::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam,
                                                        LRESULT& result) noexcept
{
    switch (msg) {
    case WM_INITDIALOG:
        OnInitDialog();
        result = TRUE;
        return true;
    // The sample control still exists at this point, since a parent gets WM_DESTROY before its
    // children are destroyed. The message is reported as unhandled so that the usual handling goes
    // on.
    case WM_DESTROY:
        m_preview.UnsubclassWindow();
        m_settings = nullptr;
        return false;
    case WM_STYLECHANGING:
        // The frame may change the page's styles: it stays a control parent.
        if (wParam == WPARAM(GWL_EXSTYLE) && lParam)
            reinterpret_cast<STYLESTRUCT*>(lParam)->styleNew |= WS_EX_CONTROLPARENT;
        return false;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_FONT) {
            if (RunNetFontDialog(m_hWnd, m_preview.font))
                Changed();
        } else if (LOWORD(wParam) == IDC_GRID) {
            // An automatic check box has already switched itself when its command arrives, so this
            // reads the new state.
            m_grid = IsDlgButtonChecked(m_hWnd, IDC_GRID) == BST_CHECKED;
            // A cancelled colour or font dialog skips this call, and the page does not become
            // dirty.
            Changed();
        } else if (COLORREF* target = m_preview.ColorOfButton(LOWORD(wParam))) {
            if (PickNetColor(*target))
                Changed();
        } else {
            return false;
        }
        result = 0;
        return true;
    default: return false;
    }
}

HRESULT CNetFormViewPropertyInfoPage::ApplyChanges() noexcept
{
    if (!m_settings)
        return S_OK;
    m_settings->SetBackgroundColors(int(m_preview.background), int(m_preview.boxColor));
    // The cyclic, redundant and isolated colours go back as they were read, because the interface
    // sets all five together.
    m_settings->SetLinkColors(int(m_preview.criticalLink), m_cyclic, m_redundant, m_isolated, int(m_preview.link));
    m_settings->SetTextColor(int(m_preview.text));
    m_settings->SetFont(&m_preview.font);
    m_settings->SetGrid(m_grid ? 1 : 0);
    return S_OK;
}

}  // namespace nodrel
