// The network view's standard commands: which of them is enabled and
// checked, what each one does, and the bodies that live with them: the
// properties in the host's property frame, the font and colour commands, the
// grid switch and the settings' setters with their notices.
#include "NetFormView.h"

#include "NetViewState.h"

#include "kit/FontDlg.h"
#include "kit/PropertyPageTree.h"

#include <kvcom/ole.h>

#include <iterator>

namespace nodrel {

namespace {

// Maps command names to the view's actions and states. NetCommandOf turns a name into an
// ENetCommand by its position here, and ExecuteCommand, UpdateCommand and IsCommandChecked each
// switch on the result. The commands that change settings end in NotifySettingsChanged, which
// marks the settings modified and announces the change. The property page's colour and font
// setters take the same way through ChangeSetting and ApplyFont. A new command needs its name and
// its enumerator at the same position.
constexpr const char16_t* kNetCommandNames[] = {
    u"FilePageSetupCommand",      u"FilePrintPreviewCommand", u"FilePrintCommand",       u"SaveImageCommand",
    u"EditDeleteCommand",         u"EditDeleteAllLinksCommand", u"EditCutCommand",       u"EditCopyCommand",
    u"EditPasteCommand",          u"FormPropertiesCommand",   u"ProjectSettingsCommand", u"DiagLevelUpCommand",
    u"DiagLevelDownCommand",      u"DiagZoomMinusCommand",    u"DiagZoomPlusCommand",    u"DiagGridCommand",
    u"DiagAutoPlacementCommand",  u"DiagPlacementCommand",    u"FormatFontCommand",      u"FormatColorCommand",
};

// The standard commands by their place in the table above.
enum class ENetCommand : int {
    PageSetup,
    PrintPreview,
    Print,
    SaveImage,
    Delete,
    DeleteAllLinks,
    Cut,
    Copy,
    Paste,
    FormProperties,
    ProjectSettings,
    LevelUp,
    LevelDown,
    ZoomMinus,
    ZoomPlus,
    Grid,
    AutoPlacement,
    Placement,
    Font,
    Color,
    // Has to stay last: its value is the number of real commands, 20, and doubles as the answer
    // for a name not in the table.
    Unknown,
};
// Catches a name or an enumerator added on one side only. Two swapped entries still pass, and each
// would then run the other's command.
static_assert(std::size(kNetCommandNames) == size_t(ENetCommand::Unknown));

// The match is exact, including case. For example, u"DiagGridCommand" stands at index 15, which is
// ENetCommand::Grid.
ENetCommand NetCommandOf(const std::u16string& id) noexcept
{
    for (size_t i = 0; i < std::size(kNetCommandNames); ++i)
        if (id == kNetCommandNames[i])
            return ENetCommand(i);
    return ENetCommand::Unknown;
}

// The project cost page of the planning objects, opened first by the
// project settings command.

constexpr char16_t kNetManyJobsProperties[] =
    u"Нельзя отобразить свойства\nпри выборе более одного объекта\nв сетевой диаграмме...";

}  // namespace

std::span<const char16_t* const> CNetFormView::StandardCommandNames() { return kNetCommandNames; }

void CNetFormView::ExecuteCommand(const std::u16string& id) noexcept
{
    // Some bodies throw, DeleteSelection for one; an exception leaving this noexcept method would
    // end the process.
    try {
        switch (NetCommandOf(id)) {
        case ENetCommand::PageSetup:
            if (m_printEngine)
                m_printEngine->PageSetup(TopLevelWindow());
            break;
        case ENetCommand::PrintPreview:
            PrintPreview();
            break;
        case ENetCommand::Print:
            if (m_printEngine)
                m_printEngine->Print(TopLevelWindow(), FALSE);
            break;
        case ENetCommand::SaveImage:
            SaveImage();
            break;
        case ENetCommand::Delete:
            // No read-only test is needed here, because DeleteSelection makes its own.
            DeleteSelection();
            break;
        case ENetCommand::DeleteAllLinks:
            // DeleteAllLinks does not look at the read-only flag, so the test has to be made
            // before the call.
            if (!m_readOnly)
                DeleteAllLinks();
            break;
        case ENetCommand::FormProperties:
            ShowProperties(false);
            break;
        case ENetCommand::ProjectSettings:
            ShowProperties(true);
            break;
        case ENetCommand::LevelUp:
            LevelUp();
            break;
        case ENetCommand::LevelDown:
            LevelDown();
            break;
        case ENetCommand::ZoomMinus:
            ZoomOut();
            break;
        case ENetCommand::ZoomPlus:
            ZoomIn();
            break;
        case ENetCommand::Grid:
            ToggleGrid();
            break;
        case ENetCommand::AutoPlacement:
            ToggleAutoPlacement();
            break;
        case ENetCommand::Placement:
            RePlace();
            break;
        case ENetCommand::Font:
            ChooseViewFont();
            break;
        case ENetCommand::Color:
            ChooseColors();
            break;
        // Cut, Copy, Paste and unknown names end up here and do nothing, in step with
        // UpdateCommand, which keeps them disabled.
        default:
            break;
        }
    } catch (...) {
        // A failing command body ends the command without a word.
    }
}

bool CNetFormView::UpdateCommand(const std::u16string& id) noexcept
{
    const CDiagramModel& model = m_state->model;
    switch (NetCommandOf(id)) {
    case ENetCommand::PageSetup:
    case ENetCommand::PrintPreview:
    case ENetCommand::Print:
        // Compares with S_OK exactly, since S_FALSE would also pass a SUCCEEDED test.
        return m_printEngine && m_printEngine->CanPrint() == S_OK;
    case ENetCommand::Delete:
        return !m_readOnly && (!model.selectedJobs.empty() || !model.selectedLinks.empty());
    case ENetCommand::DeleteAllLinks:
        return !m_readOnly && model.HasLinks();
    case ENetCommand::Cut:
    case ENetCommand::Copy:
    case ENetCommand::Paste:
    case ENetCommand::Unknown:
        return false;
    case ENetCommand::LevelUp:
        return model.levelUpEnabled;
    case ENetCommand::LevelDown:
        return model.levelDownEnabled;
    case ENetCommand::ZoomMinus:
        // At the smallest zoom this command is disabled, and at the largest one its counterpart
        // below.
        return m_settings.zoom > CNetViewSettings::kMinZoom;
    case ENetCommand::ZoomPlus:
        return m_settings.zoom < CNetViewSettings::kMaxZoom;
    case ENetCommand::Placement:
        // Placing by hand is offered only while automatic placement is off.
        return !m_autoPlacement;
    default:
        return true;
    }
}

bool CNetFormView::IsCommandChecked(const std::u16string& id) noexcept
{
    switch (NetCommandOf(id)) {
    case ENetCommand::Grid:
        return m_settings.grid;
    case ENetCommand::AutoPlacement:
        return m_autoPlacement;
    default:
        return false;
    }
}

// Climbs from the view to the outermost window, for use as the owner of print dialogs. A child
// window leads to its parent, any other window to its owner: a view inside a dialog owned by a
// main window gives view, dialog, main window. Without a view window the result is null.
HWND CNetFormView::TopLevelWindow() const noexcept
{
    HWND window = m_window.m_hWnd;
    while (window) {
        HWND next = (GetWindowLongW(window, GWL_STYLE) & WS_CHILD) ? GetParent(window) : ::GetWindow(window, GW_OWNER);
        if (!next)
            break;
        window = next;
    }
    return window;
}

void CNetFormView::PrintPreview() noexcept
{
    if (!m_printEngine)
        return;
    HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    m_printEngine->PrintPreview(TopLevelWindow(), 0);
    SetCursor(previous);
}

void CNetFormView::HideToolTip() noexcept
{
    if (m_toolTip) {
        // The tooltip control finds the tool by hwnd and uId together, so both must equal the
        // values it was registered with.
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.uFlags = TTF_TRACK | TTF_ABSOLUTE;
        tool.hwnd = m_window.m_hWnd;
        tool.uId = kToolTipId;
        tool.hinst = ResourceModule();
        SendMessageW(m_toolTip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
    }
    // Reset even when there is no tooltip window, so no old cell number is left behind.
    m_toolTipCell = -1;
}

// Collects the form's pages, then those of a single selected job, and opens them in one frame. The
// flag changes only which page the frame is asked to open first. The answer is S_OK even when
// nothing could be shown.
HRESULT CNetFormView::ShowProperties(bool projectPage) noexcept
{
    HideToolTip();
    kv::ComPtr<IForm> form;
    if (FAILED(GetDataForm(&form)) || !form)
        return S_OK;
    tavrin::kit::PropertyPageTree tree;
    try {
        kv::ComPtr<ISpecifyPropertyPages> formPages;
        kv::ComPtr<IUnknown> formObject;
        if (SUCCEEDED(form->QueryInterface(ISpecifyPropertyPages::iid, formPages.PutVoid())) &&
            SUCCEEDED(form->QueryInterface(IUnknown::iid, formObject.PutVoid()))) {
            kv::Bstr name;
            form->GetName(&name);
            tree.AddPages(formPages.Get(), formObject.Get(), std::u16string(name.View()), false);
        }
        kv::ComPtr<ILine> jobSet;
        const auto& selected = m_state->model.selectedJobs;
        if (SUCCEEDED(GetJobSetLine(&jobSet)) && jobSet) {
            // Several selected jobs stop the command with a message, although the form's own pages
            // are already collected. With none selected, the form's pages are shown alone.
            if (selected.size() > 1) {
                MessageBoxW(m_window.m_hWnd, kNetManyJobsProperties, u"Ошибка", MB_OK | MB_ICONWARNING);
                return S_OK;
            }
            kv::ComPtr<ILine> line;
            kv::ComPtr<ISpecifyPropertyPages> linePages;
            kv::ComPtr<IUnknown> lineObject;
            if (selected.size() == 1 && SUCCEEDED(jobSet->GetSubLine((*selected.begin())->lineID, &line)) && line &&
                SUCCEEDED(line->QueryInterface(ISpecifyPropertyPages::iid, linePages.PutVoid())) &&
                SUCCEEDED(line->QueryInterface(IUnknown::iid, lineObject.PutVoid()))) {
                kv::Bstr typeName;
                line->GetTypeName(&typeName);
                tree.AddPages(linePages.Get(), lineObject.Get(), std::u16string(typeName.View()), true);
            }
        }
    } catch (...) {
    }
    // Pages added before an exception are kept and still shown.
    std::vector<SPropertyPageNode>& nodes = tree.Nodes();
    if (nodes.empty())
        return S_OK;
    kv::ComPtr<IPropertyFrame> frame;
    if (FAILED(CoCreateInstance(CLSID_PropertyFrame, nullptr, CLSCTX_ALL, IPropertyFrame::iid, frame.PutVoid())) ||
        !frame)
        return S_OK;
    // The parameters only point at the tree's node array, so the tree must stay alive and
    // unchanged during Show.
    SPropertyFrameParams params{m_window.m_hWnd, u"Свойства", nodes.data(), int(nodes.size())};
    frame->Show(&params, projectPage ? tavrin::kit::kProjectPricePage : GUID{}, m_readOnly ? TRUE : FALSE);
    return S_OK;
}

// ---- settings ----------------------------------------------------------------------------

void CNetFormView::NotifySettingsChanged() noexcept
{
    // Set before the notice goes out, so a receiver that looks at the settings already finds them
    // marked.
    m_settings.modified = true;
    CNetViewSettings::NotifyChanged(EventService(), DataFormID());
}

void CNetFormView::ChangeSetting(COLORREF& field, COLORREF value) noexcept
{
    // An equal value neither marks the settings modified nor sends a notice. This lets the
    // property page write back all its colours when just one was edited.
    if (field == value)
        return;
    field = value;
    NotifySettingsChanged();
}

void CNetFormView::ToggleGrid() noexcept
{
    m_settings.grid = !m_settings.grid;
    NotifySettingsChanged();
    RepaintAll();
}

void CNetFormView::ApplyFont(const LOGFONTA& font) noexcept
{
    m_settings.font = font;
    // Ends the face name even if the caller filled the whole array; a name that long loses its
    // last character.
    m_settings.font.lfFaceName[LF_FACESIZE - 1] = 0;
    NotifySettingsChanged();
    try {
        // The zoom itself does not change; the call is made for its other effects and comes after
        // the font is stored, so that it works with the new one. An exception must not leave this
        // noexcept method.
        SetZoom(m_settings.zoom);
    } catch (...) {
    }
    // The test matters because InvalidateRect with a null window redraws every window on the
    // screen.
    if (m_window.m_hWnd)
        InvalidateRect(m_window.m_hWnd, nullptr, TRUE);
}

// Takes and returns the height in points, while the dialog is given logical units. The caller's
// font is written only after OK, so a cancelled dialog leaves it alone.
bool RunNetFontDialog(HWND owner, LOGFONTA& font) noexcept
{
    LOGFONTA start = font;
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen)
        ReleaseDC(nullptr, screen);
    // A negative height asks Windows for the character height without internal leading. 10 points
    // at 96 dpi give MulDiv(10, 96, 72) = 13, passed as -13.
    start.lfHeight = -MulDiv(font.lfHeight, dpi, 72);
    tavrin::kit::CFontDlg dialog(&start);
    if (dialog.DoModal(owner) != IDOK)
        return false;
    LOGFONTA chosen{};
    dialog.GetCurrentFont(&chosen);
    // The dialog's size is in tenths of a point, so 100 comes back as 10.
    chosen.lfHeight = dialog.GetSize() / 10;
    font = chosen;
    return true;
}

void CNetFormView::ChooseViewFont() noexcept
{
    // Works on a copy, so that the settings change only through ApplyFont, which also sends the
    // notice.
    LOGFONTA font = m_settings.font;
    if (RunNetFontDialog(m_window.m_hWnd, font))
        ApplyFont(font);
}

}  // namespace nodrel
