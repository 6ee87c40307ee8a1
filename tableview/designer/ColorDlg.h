// CColorDlg: chooses a text colour and a background colour together and
// shows them on the sample "Образец" (dialog 232). The caller sets both
// colours, runs the dialog and reads them back after IDOK; the colours
// chosen so far stay in the members after "Отмена" too.
#pragma once

#include <kvgdi/wingdi.h>
#include <kvwin/winobj.h>

namespace tavrin::designer {

class CColorDlg : public kv::win::DialogImpl<CColorDlg> {
public:
    enum : int { IDD = 232, IDC_SAMPLE = 241, IDC_TEXT_COLOR = 240, IDC_BACK_COLOR = 239 };

    CColorDlg() = default;
    ~CColorDlg();

    static const KvDialogTemplate& DialogTemplate() noexcept;

    // Runs the dialog over `owner`: IDOK or IDCANCEL.
    INT_PTR DoModal(HWND owner) noexcept;

    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;

    COLORREF m_textColor = 0x000000;
    COLORREF m_backColor = 0xFFFFFF;

private:
    // Opens the system colour chooser on `color`; true with the new colour
    // in it on OK.
    bool PickColor(COLORREF& color) noexcept;
    void RepaintSample() noexcept;

    HBRUSH m_textBrush = nullptr;
    HBRUSH m_backBrush = nullptr;
};

// The 16 custom colours that every colour choice of the library shares for
// the life of the process (all white at first).
COLORREF* SharedCustomColors() noexcept;

}  // namespace tavrin::designer
