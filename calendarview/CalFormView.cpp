// The calendar view object: its slots of the form view contract, the data
// the layouts read and the change items it follows. The window's messages
// are in CalFormViewWindow.cpp.
#include "CalFormView.h"

#include "Resources.h"
#include "kit/ViewUtilities.h"
#include "model/ProjectData.h"

#include "idl/QMDataSetLibrary.h"
#include "idl/QMDocumentLibrary.h"

#include <kvcom/variant.h>
#include <kvwin/windows.h>

#include <cstring>

namespace orvane {

namespace {

// The year of today's UTC date.
int CalCurrentUtcYear() noexcept
{
    // The platform's clock, which tests can stop.
    SYSTEMTIME now{};
    GetSystemTime(&now);
    // UTC, not local time: at 01:00 on 1 January in a UTC+3 zone the UTC clock still reads 22:00
    // on 31 December, so the year returned is the old one.
    return now.wYear;
}

// The data cell of a form property, or null.
kv::ComPtr<_IData> CalPropertyCell(IForm* form, const GUID& propertyID) noexcept
{
    kv::ComPtr<IProperty> property;
    kv::ComPtr<_IData> cell;
    // A null form, an unknown property and a null property all end in an empty pointer. The result
    // of GetDataCell is not looked at, so callers test the cell itself.
    if (form && SUCCEEDED(form->GetPropertyByID(propertyID, &property)) && property)
        property->GetDataCell(&cell);
    return cell;
}

}  // namespace

// ---- lifetime -------------------------------------------------------------------

CCalFormView::CCalFormView() : m_window(*this)
{
    m_colors = DefaultCalColors(GetSysColor(COLOR_WINDOW));
    m_font.lfHeight = 12;
    m_font.lfCharSet = 204;
    // The name takes 7 bytes with its terminator, well inside the 32 of lfFaceName; another
    // default must fit too, since strcpy checks nothing.
    std::strcpy(m_font.lfFaceName, "Tahoma");
    m_year = CalCurrentUtcYear();
}

CCalFormView::~CCalFormView() = default;

// Succeeds even when a print object can't be created: the engine or support pointer then stays
// null, and FinalRelease tests each before use.
HRESULT CCalFormView::FinalConstruct() noexcept
{
    Base::FinalConstruct();
    // Without the host's print engine the view still shows its year; printing
    // is then unavailable.
    CoCreateInstance(CLSID_PrintEngine, nullptr, CLSCTX_ALL, IPrintEngine::iid, m_printEngine.PutVoid());
    CCalPrintSupport* support = nullptr;
    if (SUCCEEDED(kv::CreateObject(&support))) {
        // Two different calls: the smart pointer's Attach takes over the reference that
        // CreateObject gave, while the object's own Attach tells the support which view it serves.
        // FinalRelease undoes the latter with Detach.
        m_printSupport.Attach(support);
        m_printSupport->Attach(this);
    }
    return S_OK;
}

void CCalFormView::UsePrintEngine(IPrintEngine* engine) noexcept
{
    if (m_printEngine)
        m_printEngine->SetSite(nullptr);
    m_printEngine = engine;
    if (m_printEngine && m_window.m_hWnd) {
        m_printEngine->Init(0);
        m_printEngine->SetSite(m_printSupport.Get());
    }
}

void CCalFormView::FinalRelease() noexcept
{
    // The order matters. The print engine and its support are cut off first, while the view is
    // still whole. DestroyWindow sends the window's last messages before it returns, and
    // CCalViewWindow passes messages to this object, so the window must go while the object lives,
    // and the layout is dropped only afterwards.
    if (m_printEngine)
        m_printEngine->SetSite(nullptr);
    if (m_printSupport)
        m_printSupport->Detach();
    Base::FinalRelease();
    if (m_window.m_hWnd && IsWindow(m_window.m_hWnd))
        DestroyWindow(m_window.m_hWnd);
    m_layout.reset();
}

std::span<const kv::DispMember> CCalFormView::DispTable()
{
    static const kv::DispMember kMembers[] = {
        kv::DispGet<CCalFormView, &CCalFormView::get_hWnd>(1, u"hWnd"),
    };
    return kMembers;
}

// ---- the contract's slots ---------------------------------------------------------

HRESULT CCalFormView::GetViewTypeName(BSTR* name) noexcept
{
    if (!name)
        return E_INVALIDARG;
    *name = SysAllocString(u"Calendar View");
    return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT CCalFormView::SetReadOnly(LONG readOnly) noexcept
{
    // Any non-zero value counts as read-only and is stored as 1; -1, the automation TRUE, becomes
    // 1 too.
    m_readOnly = readOnly ? 1 : 0;
    return S_OK;
}

HRESULT CCalFormView::get_hWnd(LONG* window) noexcept
{
    if (!window)
        return E_POINTER;
    *window = HandleToLong(m_window.m_hWnd);
    return S_OK;
}

HRESULT CCalFormView::GetPages(CAUUID* pages) noexcept
{
    if (!pages)
        return E_INVALIDARG;
    pages->cElems = 0;
    pages->pElems = nullptr;
    return S_OK;
}

// Works in two stages. First the view type gives the name and the property IDs, then the form is
// checked to have a calendar property whose cell really answers as a calendar. The form, the
// job-days index and the profile are set only once all that has succeeded; the IDs, type name and
// title are written earlier and stay changed after a later failure.
HRESULT CCalFormView::Init(GUID viewTypeManagerID, GUID formViewTypeID) noexcept
{
    m_plan.viewTypeManagerID = viewTypeManagerID;
    m_formViewTypeID = formViewTypeID;

    kv::ComPtr<IFormViewTypeManager> manager;
    kv::ComPtr<ICalFormViewTypeManager> calendarTypes;
    kv::ComPtr<IFormCalViewTypeInfo> info;
    if (FAILED(GetTypeManagers(nullptr, &manager)) || !manager ||
        FAILED(manager->QueryInterface(ICalFormViewTypeManager::iid, calendarTypes.PutVoid())) || !calendarTypes ||
        FAILED(calendarTypes->GetFormViewTypeInfo(formViewTypeID, &info)) || !info)
        return E_INVALIDARG;

    kv::Bstr name;
    info->GetTypeName(&name);
    m_typeName = name.Get() ? std::u16string(name.Get(), SysStringLen(name.Get())) : std::u16string();
    info->GetDataFormTypeID(&m_dataFormTypeID);
    info->GetCalPropID(&m_calPropID);
    info->GetStartDatePropID(&m_startDatePropID);
    info->GetFinishDatePropID(&m_finishDatePropID);
    m_title = kv::Bstr(std::u16string_view(m_typeName));

    kv::ComPtr<IForm> form;
    HRESULT hr = GetDataForm(&form);
    if (FAILED(hr))
        return hr;
    if (!form)
        return E_FAIL;
    kv::ComPtr<IProperty> property;
    hr = form->GetPropertyByID(m_calPropID, &property);
    // The host's form answers E_INVALIDARG for a property it does not have:
    // a calendar property the form lacks is E_FAIL, told apart from an
    // unknown view type (E_INVALIDARG above).
    if (hr == E_INVALIDARG || (SUCCEEDED(hr) && !property))
        return E_FAIL;
    if (FAILED(hr))
        return hr;
    kv::ComPtr<_IData> cell;
    hr = property->GetDataCell(&cell);
    if (FAILED(hr))
        return hr;
    // Only a check: this pointer is dropped on return, and GetCalendarSettings fetches and caches
    // the calendar at first use.
    kv::ComPtr<ICalendarSettings> calendar;
    if (!cell || FAILED(cell->QueryInterface(ICalendarSettings::iid, calendar.PutVoid())) || !calendar)
        return E_FAIL;

    m_form = form;
    // The index uses the form without owning it, so m_form is set first and must stay set while
    // the index lives. At destruction m_jobDays goes first, being declared after m_form.
    m_jobDays = std::make_unique<CCalJobDays>(form.Get());
    m_jobDays->Rebuild();
    m_modified = 1;
    // The built-in profile; an absent resource leaves an empty one.
    m_profile.clear();
    // Filling the string can throw, and an exception leaving a noexcept method would end the
    // process; the view starts with an empty profile instead.
    try {
        const HINSTANCE module = ResourceInstance();
        HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(IDR_CALVIEW_PROFILE), u"XMLDATA");
        tavrin::kit::TextKeepList keep;
        if (const char16_t* text = resource ? tavrin::kit::LoadTextResource(resource, module, keep) : nullptr)
            m_profile = text;
    } catch (...) {
        m_profile.clear();
    }
    UpdateContentSize();
    return S_OK;
}

HRESULT CCalFormView::OnEvents(IChangeContext* events) noexcept
{
    if (!events)
        return S_OK;
    // The loop only notes what is needed and most of the work follows once at the end: twenty
    // inserted lines cost one Rebuild and one invalidation. The index is rebuilt before that
    // repaint is requested, so painting sees the new jobs.
    bool rebuild = false;
    bool repaint = false;
    kv::ComPtr<IEventItem> item;
    while (SUCCEEDED(events->Next(&item)) && item) {
        int kind = 0;
        item->GetKind(&kind);
        GUID formID{};
        switch (kind) {
        case EK_FORM_PROPERTY: {
            GUID propertyID{};
            if (FAILED(item->GetFormID(&formID)) || formID != m_plan.dataFormID ||
                FAILED(item->GetPropertyID(&propertyID)))
                break;
            IForm* form = CachedForm();
            kv::ComPtr<IProperty> property;
            kv::Bstr name;
            if (form && SUCCEEDED(form->GetPropertyByID(propertyID, &property)) &&
                property && SUCCEEDED(property->GetName(&name)) && name.Get() &&
                std::u16string_view(name.Get(), SysStringLen(name.Get())) == u"SelectCurDate") {
                // This property is known by name, not by ID. CreateLayout reads its value anew,
                // and UpdateWindow paints at once instead of waiting for the next paint message.
                CreateLayout();
                if (m_window.m_hWnd) {
                    InvalidateRect(m_window.m_hWnd, nullptr, TRUE);
                    UpdateWindow(m_window.m_hWnd);
                }
            }
            if (propertyID == m_calPropID || propertyID == m_startDatePropID || propertyID == m_finishDatePropID)
                repaint = true;
            break;
        }
        case EK_CELL_CHANGED: {
            int code = 0;
            if (SUCCEEDED(item->GetFormID(&formID)) && formID == m_plan.dataFormID && SUCCEEDED(item->GetCode(&code)) &&
                (code == 105 || code == 106))
                rebuild = true;
            break;
        }
        case EK_LINE_INSERTED:
        case EK_LINE_REMOVED:
        case EK_LINE_MOVED:
        case EK_LINE_CHANGED:
            rebuild = true;
            repaint = true;
            break;
        default:
            break;
        }
    }
    if (rebuild && m_jobDays)
        m_jobDays->Rebuild();
    if (repaint && m_window.m_hWnd)
        InvalidateRect(m_window.m_hWnd, nullptr, TRUE);
    return S_OK;
}

// ---- the calendar of the data form ----------------------------------------------

HRESULT CCalFormView::GetCalendarSettings(ICalendarSettings** calendar) noexcept
{
    if (!calendar)
        return E_INVALIDARG;
    *calendar = nullptr;
    // Looked up once and kept; a failed lookup stores nothing, so the next call tries again. The
    // caller gets a reference of its own and must release it.
    if (!m_calendar) {
        kv::ComPtr<IForm> form;
        HRESULT hr = GetDataForm(&form);
        if (FAILED(hr))
            return hr;
        kv::ComPtr<_IData> cell = CalPropertyCell(form.Get(), m_calPropID);
        kv::ComPtr<ICalendarSettings> settings;
        if (!cell || FAILED(cell->QueryInterface(ICalendarSettings::iid, settings.PutVoid())) || !settings)
            return E_FAIL;
        m_calendar = settings;
    }
    return m_calendar.CopyTo(calendar);
}

int CCalFormView::GetHeaderMode() noexcept
{
    kv::ComPtr<IDateTimeData> date;
    kv::ComPtr<_IData> cell = CalPropertyCell(CachedForm(), m_startDatePropID);
    SYSTEMTIME value{};
    // A missing form, cell or date interface and a failed read all give mode 1, as does a value
    // whose year and month are both 0.
    if (cell && SUCCEEDED(cell->QueryInterface(IDateTimeData::iid, date.PutVoid())) && date &&
        SUCCEEDED(date->GetValue(&value)) && (value.wYear != 0 || value.wMonth != 0))
        return 0;
    return 1;
}

IForm* CCalFormView::CachedForm() noexcept
{
    // While the form is null, each call asks for it again. The returned pointer is borrowed from
    // m_form, so callers must not release it.
    if (!m_form)
        GetDataForm(&m_form);
    return m_form.Get();
}

// ---- what the layouts read --------------------------------------------------------

int CCalFormView::GetColors(COLORREF colors[7])
{
    if (colors)
        for (int i = 0; i < kCalColorCount; ++i)
            colors[i] = m_colors[size_t(i)];
    return 0;
}

POINT* CCalFormView::GetScrollPos(POINT* out)
{
    if (out)
        *out = m_window.ScrollOffset();
    return out;
}

LOGFONTA* CCalFormView::GetFont(LOGFONTA* out)
{
    if (out)
        *out = m_font;
    return out;
}

char* CCalFormView::GetStartDateText() { return NewText(ReadPropertyText(CachedForm(), m_startDatePropID)); }
char* CCalFormView::GetFinishDateText() { return NewText(ReadPropertyText(CachedForm(), m_finishDatePropID)); }
int CCalFormView::GetDuration() { return ReadDuration(CachedForm()); }

bool CCalFormView::GetDay(GUID, int day, int month, int year, int* dayType, int* shiftSet, int* mark)
{
    // The GUID is ignored: the answer is the project calendar's for any job. The order here is
    // day, month, year, while IsJobDay and GetDayJobs take year, month, day; the compiler can't
    // catch a mix-up of ints.
    kv::ComPtr<ICalendarSettings> calendar;
    GetCalendarSettings(&calendar);
    return ReadProjectDay(calendar.Get(), day, month, year, dayType, shiftSet, mark);
}

int CCalFormView::IsJobDay(int year, int month, int day)
{
    int covered = 0;
    return m_jobDays && SUCCEEDED(m_jobDays->IsCovered(year, month, day, &covered)) ? covered : 0;
}

bool CCalFormView::GetDayJobs(int year, int month, int day, std::vector<std::string>* out)
{
    return out && m_jobDays && SUCCEEDED(m_jobDays->GetDayJobs(out, year, month, day));
}

ICalendarSettings* CCalFormView::PrintCalendar()
{
    kv::ComPtr<ICalendarSettings> calendar;
    GetCalendarSettings(&calendar);
    return calendar.Detach();  // the caller's reference
}

HRESULT CCalFormView::FormName(BSTR* name)
{
    if (!name)
        return E_INVALIDARG;
    *name = nullptr;
    IForm* form = CachedForm();
    return form ? form->GetName(name) : E_FAIL;
}

}  // namespace orvane
