// The template editor sheet.
#include "ReportVornix.h"

#include "EditorPages.h"
#include "ReportDefinition.h"
#include "ReportDetail.h"

#include <kvcom/text.h>
#include <kvwin/commctrl.h>
#include <kvwin/winobj.h>

namespace reports {

namespace {

// Edits a report template in a working copy and gives it back only when the sheet ends with OK.
// RunTemplateEditor builds a CReportVornix, whose Run opens a modal property sheet over the two
// pages. Once the sheet window exists, SheetCallback finds the running object through s_running,
// and Layout makes room for the name field and subclasses the sheet. From then on
// ProcessWindowMessage sees the sheet's messages: it stores the typed name in the copy and passes
// a change of row kind on to the detail page.
constexpr int kNameField = 3000;

// The sheet: its working copy, the two pages and the name field above the
// tabs. It subclasses the sheet window when the sheet is initialised.
class CReportVornix : public kv::win::WindowImpl<CReportVornix> {
public:
    CReportVornix(const CReportTemplate& edited, IForm* form, IReportSource* source)
        : m_copy(edited), m_definition(m_copy), m_detail(m_copy, form, source)
    {
    }
    ~CReportVornix() { UnsubclassWindow(); }

    INT_PTR Run(HWND owner);
    const CReportTemplate& Copy() const noexcept { return m_copy; }

    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;

private:
    static int SheetCallback(HWND sheet, UINT message, LPARAM) noexcept;
    void Layout(HWND sheet);

    // The sheet callback receives no pointer to the object, so Run leaves it here for the duration
    // of PropertySheetW. There is one slot per thread, so only one of these sheets may run on a
    // thread at a time.
    static thread_local CReportVornix* s_running;
    // Must stay declared ahead of the pages: members are initialised in declaration order, and
    // both pages are constructed from this copy.
    CReportTemplate m_copy;
    CReportDefinition m_definition;
    CReportDetail m_detail;
};

thread_local CReportVornix* CReportVornix::s_running = nullptr;

INT_PTR CReportVornix::Run(HWND owner)
{
    PROPSHEETPAGEW pages[2]{};
    pages[0].dwSize = sizeof(PROPSHEETPAGEW);
    pages[0].dwFlags = PSP_DLGINDIRECT;
    pages[0].pResource = &CReportDefinition::DialogTemplate();
    pages[0].pfnDlgProc = &EditorPageProc<CReportDefinition>;
    pages[0].lParam = reinterpret_cast<LPARAM>(&m_definition);
    // Takes over size and flags, PSP_DLGINDIRECT included, so each pResource is a dialog template
    // in memory and not a resource ID.
    pages[1] = pages[0];
    pages[1].pResource = &CReportDetail::DialogTemplate();
    pages[1].pfnDlgProc = &EditorPageProc<CReportDetail>;
    pages[1].lParam = reinterpret_cast<LPARAM>(&m_detail);

    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_USECALLBACK;
    header.hwndParent = owner;
    header.pszCaption = u"Конструктор отчета";
    header.nPages = 2;
    header.nStartPage = 0;
    header.ppsp = pages;
    header.pfnCallback = &CReportVornix::SheetCallback;
    s_running = this;
    const INT_PTR result = PropertySheetW(&header);
    s_running = nullptr;
    UnsubclassWindow();
    // PropertySheetW answers -1 on failure and 0 when nothing was saved; both become IDCANCEL,
    // which keeps the caller's template as it was.
    return result > 0 ? IDOK : IDCANCEL;
}

int CReportVornix::SheetCallback(HWND sheet, UINT message, LPARAM) noexcept
{
    // The callback is also called at other stages, such as before the window is created; the
    // controls that Layout moves exist only at PSCB_INITIALIZED.
    if (message != PSCB_INITIALIZED || !s_running)
        return 0;
    // An exception leaving this noexcept function would end the process. Caught here, it leaves
    // the sheet open with the layout steps done so far.
    try {
        s_running->Layout(sheet);
    } catch (...) {
    }
    return 0;
}

void CReportVornix::Layout(HWND sheet)
{
    RECT label{8, 7, 250, 15}, field{8, 18, 250, 36};
    // The rectangles are in dialog units, and mapping them through the sheet scales them to its
    // font. The mapped bottom of the field then serves as the height of the whole new band.
    MapDialogRect(sheet, &label);
    MapDialogRect(sheet, &field);
    const int h = field.bottom;

    // The sheet grows upwards by h; everything in it moves down by h.
    RECT frame{};
    GetWindowRect(sheet, &frame);
    SetWindowPos(sheet, nullptr, frame.left, frame.top - h, frame.right - frame.left, frame.bottom - frame.top + h,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // Visits direct children only, since anything deeper moves with its parent. It has to run
    // before the caption and name field are created, or they would be pushed down as well.
    // SWP_NOZORDER matters because GW_HWNDNEXT walks the children in Z order.
    for (HWND child = GetWindow(sheet, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT r{};
        GetWindowRect(child, &r);
        POINT at{r.left, r.top};
        ScreenToClient(sheet, &at);
        SetWindowPos(child, nullptr, at.x, at.y + h, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // With an Apply button: OK takes Cancel's place, Cancel Apply's.
    HWND apply = nullptr;
    // Apply is recognised by elimination: a direct child of class Button, of plain or default push
    // style, whose ID lies outside 1 to 9. That range rules out OK (1), Cancel (2) and Help (9);
    // the style test rules out check boxes and group boxes.
    for (HWND child = GetWindow(sheet, GW_CHILD); child && !apply; child = GetWindow(child, GW_HWNDNEXT)) {
        char16_t className[32]{};
        const int id = GetDlgCtrlID(child);
        if (GetClassNameW(child, className, 32) && kv::EqualsNoCase(std::u16string_view(className), u"Button") &&
            (id < 1 || id > 9) && (GetWindowLongPtrW(child, GWL_STYLE) & BS_TYPEMASK) <= BS_DEFPUSHBUTTON)
            apply = child;
    }
    if (apply) {
        HWND ok = GetDlgItem(sheet, IDOK), cancel = GetDlgItem(sheet, IDCANCEL);
        auto place = [sheet](HWND w) {
            RECT r{};
            GetWindowRect(w, &r);
            POINT at{r.left, r.top};
            ScreenToClient(sheet, &at);
            return at;
        };
        // Both places are read before either button moves, because OK takes the spot Cancel is
        // about to leave. They already include the shift by h.
        const POINT cancelAt = place(cancel), applyAt = place(apply);
        SetWindowPos(ok, nullptr, cancelAt.x, cancelAt.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        SetWindowPos(cancel, nullptr, applyAt.x, applyAt.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        ShowWindow(apply, SW_HIDE);
    }

    const HFONT font = reinterpret_cast<HFONT>(SendMessageW(sheet, WM_GETFONT, 0, 0));
    HWND caption = CreateWindowExW(0, u"STATIC", u"Наименование отчета:", WS_CHILD | WS_VISIBLE, label.left,
                                   label.top, label.right - label.left, label.bottom - label.top, sheet, nullptr,
                                   nullptr, nullptr);
    // The template keeps its name in the ANSI code page, so it is converted here and converted
    // back on each EN_CHANGE. The height is cut by 4 pixels to leave a gap above the tabs.
    HWND name = CreateWindowExW(WS_EX_CLIENTEDGE, u"EDIT", kv::FromAnsi(m_copy.Name).c_str(),
                                WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, field.left, field.top,
                                field.right - field.left, field.bottom - field.top - 4, sheet,
                                reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kNameField)), nullptr, nullptr);
    SendMessageW(caption, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SendMessageW(name, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // Subclassing comes after the controls are built, so nothing the edit field sends while being
    // created reaches ProcessWindowMessage or touches the name in the copy. The definition page
    // therefore gets its first update from the direct call below.
    SubclassWindow(sheet);
    m_definition.UpdateControls();
}

bool CReportVornix::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept
{
    try {
        switch (msg) {
        case WM_COMMAND:
            if (LOWORD(wParam) == kNameField && HIWORD(wParam) == EN_CHANGE) {
                m_copy.Name = kv::ToAnsi(EditorText(reinterpret_cast<HWND>(lParam)));
                m_definition.UpdateControls();
                result = 0;
                return true;
            }
            return false;
        // The sheet links the two pages here: the message is defined by the definition page, and
        // the detail page reloads its filters and options in answer.
        case CReportDefinition::kRowKindChanged:
            m_detail.ReloadFilters(true);
            m_detail.UpdateOptions();
            result = 0;
            return true;
        case WM_SHOWWINDOW:
            if (wParam) {
                // Centred over the window active at that moment.
                HWND over = GetActiveWindow();
                // The primary screen is the fallback when no other window is active. With an area
                // 1920 wide and a sheet 400 wide, the left edge lands at (1920 - 400) / 2 = 760.
                // The message is still passed on, as false is returned.
                RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}, me{};
                if (over && over != m_hWnd)
                    GetWindowRect(over, &area);
                GetWindowRect(m_hWnd, &me);
                SetWindowPos(m_hWnd, nullptr, area.left + (area.right - area.left - (me.right - me.left)) / 2,
                             area.top + (area.bottom - area.top - (me.bottom - me.top)) / 2, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            }
            return false;
        default:
            return false;
        }
    } catch (...) {
        return false;
    }
}

}  // namespace

INT_PTR RunTemplateEditor(CReportTemplate& edited, IForm* form, IReportSource* source, HWND owner) noexcept
{
    try {
        CReportVornix sheet(edited, form, source);
        const INT_PTR result = sheet.Run(owner);
        // The only place where the caller's template is written; a cancelled sheet or an exception
        // before it leaves the template alone.
        if (result == IDOK)
            edited = sheet.Copy();
        return result;
    } catch (...) {
        return IDCANCEL;
    }
}

}  // namespace reports
