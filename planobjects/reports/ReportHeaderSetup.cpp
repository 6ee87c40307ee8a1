// The page header and footer designer.
#include "ReportHeaderSetup.h"

#include "EditorPages.h"

#include <kvcom/text.h>
#include <kvwin/commctrl.h>
#include <kvwin/richedit.h>

#include <vector>

namespace reports {

namespace {

using HeaderDlg = CReportHeaderSetup;
constexpr DWORD kHdrShown = WS_CHILD | WS_VISIBLE;
constexpr DWORD kHdrTab = kHdrShown | WS_TABSTOP;
// Marks controls that the code never addresses, such as the group box and the labels.
constexpr WORD kHdrNoId = WORD(-1);
// ES_WANTRETURN makes Enter start a new line in the field; without it Enter would press the
// default button OK and close the dialog.
constexpr DWORD kHdrText = kHdrTab | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL;

const KvDialogItem kHeaderItems[] = {
    {u"BUTTON", u"Формат", kHdrNoId, kHdrShown | BS_GROUPBOX, 0, 7, 7, 362, 96},
    {u"STATIC", u"Слева", kHdrNoId, kHdrShown, 0, 14, 19, 100, 8},
    {u"STATIC", u"По центру", kHdrNoId, kHdrShown, 0, 132, 19, 100, 8},
    {u"STATIC", u"Справа", kHdrNoId, kHdrShown, 0, 250, 19, 100, 8},
    {u"RICHEDIT", u"", HeaderDlg::IDC_LEFT, kHdrText, 0, 14, 29, 110, 48},
    {u"RICHEDIT", u"", HeaderDlg::IDC_CENTER, kHdrText | ES_CENTER, 0, 132, 29, 110, 48},
    {u"RICHEDIT", u"", HeaderDlg::IDC_RIGHT, kHdrText | ES_RIGHT, 0, 250, 29, 110, 48},
    {u"BUTTON", u"Выбрать шрифт...", HeaderDlg::IDC_LEFT_FONT, kHdrTab, 0, 14, 82, 80, 14},
    {u"BUTTON", u"Выбрать шрифт...", HeaderDlg::IDC_CENTER_FONT, kHdrTab, 0, 132, 82, 80, 14},
    {u"BUTTON", u"Выбрать шрифт...", HeaderDlg::IDC_RIGHT_FONT, kHdrTab, 0, 250, 82, 80, 14},
    {u"STATIC", u"Вставить в позицию курсора", kHdrNoId, kHdrShown, 0, 376, 19, 100, 8},
    {u"COMBOBOX", u"", HeaderDlg::IDC_PLACEHOLDERS, kHdrTab | CBS_DROPDOWNLIST | WS_VSCROLL, 0, 376, 31, 100, 60},
    {u"BUTTON", u"Вставить", HeaderDlg::IDC_INSERT, kHdrTab, 0, 376, 49, 50, 14},
    {u"BUTTON", u"OK", IDOK, kHdrTab | BS_DEFPUSHBUTTON, 0, 370, 108, 50, 14},
    {u"BUTTON", u"Отмена", IDCANCEL, kHdrTab, 0, 426, 108, 50, 14},
};

// The title stays empty here because OnInitDialog sets the caption given to the constructor, so
// one template serves both the header and the footer.
const KvDialogTemplate kHeaderDialog{WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
                                     0,
                                     0,
                                     0,
                                     482,
                                     127,
                                     u"",
                                     nullptr,
                                     8,
                                     u"MS Shell Dlg",
                                     kHeaderItems,
                                     int(std::size(kHeaderItems))};

// The two arrays run in parallel: the index of the chosen list item picks the text to insert, so
// item 1, "Дата создания", gives "$CreateDate". The combo box has no CBS_SORT style, which would
// reorder the names and break this match.
const char16_t* const kPlaceholderNames[] = {u"Название отчета", u"Дата создания", u"Отчетный период"};
const char16_t* const kPlaceholders[] = {u"$ReportName", u"$CreateDate", u"$ReportInterval"};

// The field's whole text, from position 0 to its length.
std::string FieldText(HWND field)
{
    const int length = GetWindowTextLengthW(field);
    // One character more than the length leaves room for the terminator. The buffer is zero-filled
    // and read up to its first null, so an empty field gives an empty string.
    std::vector<char16_t> buffer(size_t(length) + 1, u'\0');
    TEXTRANGEW range{{0, length}, buffer.data()};
    SendMessageW(field, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
    return kv::ToAnsi(std::u16string_view(buffer.data()));
}

}  // namespace

const KvDialogTemplate& CReportHeaderSetup::DialogTemplate() noexcept { return kHeaderDialog; }

CReportHeaderSetup::~CReportHeaderSetup()
{
    // WM_SETFONT does not hand a font over to the control, so the dialog has to delete the fonts
    // itself. Slots stay null when the dialog was never shown.
    for (HFONT font : m_fonts)
        if (font)
            DeleteObject(font);
}

// Builds a font from the record, hands it to the field and keeps the handle in the field's slot: 0
// left, 1 centre, 2 for any other id.
void CReportHeaderSetup::GiveFont(int field, const SFontRecord& font)
{
    const int slot = field == IDC_LEFT ? 0 : field == IDC_CENTER ? 1 : 2;
    const LOGFONTW lf = ToLogFont(font);
    HFONT made = CreateFontIndirectW(&lf);
    SendMessageW(GetDlgItem(field), WM_SETFONT, reinterpret_cast<WPARAM>(made), TRUE);
    // The former font goes only after the control has received the new one, so the control never
    // holds a deleted handle.
    if (m_fonts[slot])
        DeleteObject(m_fonts[slot]);
    m_fonts[slot] = made;
}

void CReportHeaderSetup::OnInitDialog()
{
    SetWindowTextW(m_hWnd, m_caption.c_str());
    CenterWindow();
    HWND combo = GetDlgItem(IDC_PLACEHOLDERS);
    for (const char16_t* name : kPlaceholderNames)
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    // Preselects the first name so that the insert button works without a choice in the list.
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    SetWindowTextW(GetDlgItem(IDC_LEFT), kv::FromAnsi(m_design.LeftText).c_str());
    SetWindowTextW(GetDlgItem(IDC_CENTER), kv::FromAnsi(m_design.CenterText).c_str());
    SetWindowTextW(GetDlgItem(IDC_RIGHT), kv::FromAnsi(m_design.RightText).c_str());
    GiveFont(IDC_LEFT, m_design.LeftFont);
    GiveFont(IDC_CENTER, m_design.CenterFont);
    GiveFont(IDC_RIGHT, m_design.RightFont);
}

void CReportHeaderSetup::InsertPlaceholder()
{
    // Pressing the button takes the focus from the text field, so the target is the field
    // remembered from its last EN_SETFOCUS. Before any field had the focus nothing is inserted.
    if (!m_target)
        return;
    const LRESULT item = SendMessageW(GetDlgItem(IDC_PLACEHOLDERS), CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL gives -1 without a selection; the sign is tested before the cast, which would
    // turn -1 into a huge index.
    if (item < 0 || size_t(item) >= std::size(kPlaceholders))
        return;
    // A change the user cannot undo.
    SendMessageW(m_target, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(kPlaceholders[item]));
}

void CReportHeaderSetup::OnCloseCmd(int id)
{
    // Only the texts are read here, since a chosen font is written to m_design at once. After
    // Cancel the design can therefore hold new fonts with the old texts, and the caller must go by
    // the dialog's result.
    if (id == IDOK) {
        m_design.LeftText = FieldText(GetDlgItem(IDC_LEFT));
        m_design.CenterText = FieldText(GetDlgItem(IDC_CENTER));
        m_design.RightText = FieldText(GetDlgItem(IDC_RIGHT));
    }
    EndDialog(id);
}

bool CReportHeaderSetup::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT& result) noexcept
{
    result = 0;
    try {
        if (msg == WM_INITDIALOG) {
            OnInitDialog();
            result = TRUE;
            return true;
        }
        if (msg != WM_COMMAND)
            return false;
        const int id = LOWORD(wParam);
        // Other notifications of the text fields fall through to the switch and are reported as
        // not handled.
        if ((id == IDC_LEFT || id == IDC_CENTER || id == IDC_RIGHT) && HIWORD(wParam) == EN_SETFOCUS) {
            m_target = GetDlgItem(id);
            return true;
        }
        switch (id) {
        case IDC_INSERT:
            InsertPlaceholder();
            return true;
        case IDC_LEFT_FONT:
            // The outcome of the choice is not looked at: GiveFont rebuilds the field's font from
            // whatever the record holds afterwards.
            ChooseTemplateFont(m_design.LeftFont, m_hWnd);
            GiveFont(IDC_LEFT, m_design.LeftFont);
            return true;
        case IDC_CENTER_FONT:
            ChooseTemplateFont(m_design.CenterFont, m_hWnd);
            GiveFont(IDC_CENTER, m_design.CenterFont);
            return true;
        case IDC_RIGHT_FONT:
            ChooseTemplateFont(m_design.RightFont, m_hWnd);
            GiveFont(IDC_RIGHT, m_design.RightFont);
            return true;
        case IDOK:
        case IDCANCEL:
            OnCloseCmd(id);
            return true;
        default:
            return false;
        }
    } catch (...) {
        // The method is noexcept, so an escaping exception would end the process. The message
        // counts as handled instead and the dialog stays open.
        return true;
    }
}

}  // namespace reports
