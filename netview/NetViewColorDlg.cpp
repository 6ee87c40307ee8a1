// The view's colour command: the colour dialog (213) over the view window,
// each changed colour stored with its notice.
#include "NetFormView.h"

#include "NetColorDlg.h"

namespace nodrel {

void CNetFormView::ChooseColors() noexcept
{
    CColorDlg dialog;
    CColorPreview& colours = dialog.Colors();
    colours.background = m_settings.backgroundColor;
    colours.boxColor = m_settings.boxColor;
    colours.text = m_settings.textColor;
    colours.link = m_settings.linkColor;
    colours.criticalLink = m_settings.criticalLinkColor;
    colours.font = m_settings.font;
    if (dialog.Run(m_window.m_hWnd) != IDOK)
        return;
    ChangeSetting(m_settings.backgroundColor, colours.background);
    ChangeSetting(m_settings.boxColor, colours.boxColor);
    ChangeSetting(m_settings.textColor, colours.text);
    ChangeSetting(m_settings.linkColor, colours.link);
    ChangeSetting(m_settings.criticalLinkColor, colours.criticalLink);
    RepaintAll();
}

}  // namespace nodrel
