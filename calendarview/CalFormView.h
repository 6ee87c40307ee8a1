// CCalFormView: the calendar view as the host sees it, the COM object
// QMCalendarFormView ("Stavel4.CalendarView") with its scrolling window
// (CCalViewWindow). The host sites it, binds it to a document and a data
// form, initialises it from a calendar view type and creates its window;
// from then on it follows the change items of its form, shows one year of
// the form's project calendar in one of four layouts and answers the
// layouts (CCalViewDataInfo) and the printing (CCalPrintSource).
#pragma once

#include "CalViewDataInfo.h"
#include "draw/CalPrintSupport.h"
#include "draw/CalViewStrategy.h"
#include "idl/QMCalendarFormViewLibrary.h"
#include "common/ByteIO.h"
#include "common/ui/PopupList.h"
#include "kit/FormViewBase.h"
#include "model/CalJobDays.h"
#include "model/DayStyle.h"

#include <kvcom/dispatch.h>
#include <kvwin/scrollwin.h>

#include <memory>
#include <span>
#include <string>

namespace orvane {

class CCalFormView;

// The view window: scrolling is the window object's, everything else goes to
// the view.
class CCalViewWindow : public kv::win::ScrollWindowImpl<CCalViewWindow> {
public:
    explicit CCalViewWindow(CCalFormView& view) noexcept : m_view(view) {}
    ~CCalViewWindow();

    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;
    void OnFinalMessage(HWND) noexcept;

private:
    CCalFormView& m_view;
};

// The layouts of the year, in the order of the stored layout index.
enum class ECalLayout : int {
    QuartersHorizontal = 0,
    QuartersVertical = 1,
    DecadesHorizontal = 2,
    DecadesVertical = 3,
};

// The window's command IDs.
enum ECalViewCommand : int {
    CVC_DECADES_HORIZONTAL = 32768,
    CVC_DECADES_VERTICAL = 32769,
    CVC_QUARTERS_HORIZONTAL = 32770,
    CVC_QUARTERS_VERTICAL = 32771,
    CVC_NEXT_YEAR = 32774,
    CVC_PREVIOUS_YEAR = 32775,
    CVC_COLORS = 33026,
    CVC_PAGE_SETUP = 57605,
    CVC_PRINT = 57607,
    CVC_PRINT_PREVIEW = 57609,
    CVC_FONT = 57696,
    CVC_PROPERTIES = 58379,
};

// The years the year commands reach.
inline constexpr int kCalFirstYear = 2000;
inline constexpr int kCalLastYear = 2050;
// The tooltip's one tool.
inline constexpr UINT kCalTooltipId = 1314;

class CCalFormView : public tavrin::kit::CFormViewBase<CCalFormView, &CLSID_QMCalendarFormView, _ICalFormView,
                                                       ISpecifyPropertyPages, IImageSaving>,
                     public CCalViewDataInfo,
                     public CCalPrintSource {
    using Base = tavrin::kit::CFormViewBase<CCalFormView, &CLSID_QMCalendarFormView, _ICalFormView,
                                            ISpecifyPropertyPages, IImageSaving>;

public:
    CCalFormView();

    HRESULT FinalConstruct() noexcept;
    void FinalRelease() noexcept;

    static std::span<const kv::DispMember> DispTable();
    // The standard commands of the profile (CalFormViewCommands.cpp): run,
    // enabled and checked by their IDs; any other ID does nothing, is enabled
    // and not checked.
    static std::span<const char16_t* const> StandardCommandNames();
    void ExecuteCommand(const std::u16string& id) noexcept;
    bool UpdateCommand(const std::u16string& id) noexcept;
    bool IsCommandChecked(const std::u16string& id) noexcept;

    // IViewWindow / IFormViewWindow: the view's own slots.
    HRESULT CreateWnd(HWND parent) noexcept override;
    HRESULT GetViewTypeName(BSTR* name) noexcept override;
    HRESULT SetReadOnly(LONG readOnly) noexcept override;
    HRESULT Init(GUID viewTypeManagerID, GUID formViewTypeID) noexcept override;
    // IEventSink
    HRESULT OnEvents(IChangeContext* events) noexcept override;
    // IPersistStorage (CalFormViewState.cpp): the stream "FormViewData"; E_FAIL
    // without a print engine, whose block sits in the middle of the stream.
    HRESULT Load(IStorage* storage) noexcept override;
    HRESULT Save(IStorage* storage, BOOL sameAsLoad) noexcept override;
    // IPersistUndo (CalFormViewState.cpp): the same values and the print
    // engine's undo ID; E_FAIL without a print engine.
    HRESULT SaveUndo(IUndoBuffer* buffer, int flags) noexcept override;
    HRESULT LoadUndo(IUndoStorage* storage, int flags) noexcept override;
    // _ICalFormView
    HRESULT get_hWnd(LONG* window) noexcept override;
    // ISpecifyPropertyPages: the view adds no pages of its own.
    HRESULT GetPages(CAUUID* pages) noexcept override;
    // IImageSaving (CalFormViewImage.cpp): the whole year as a JPEG picture.
    HRESULT CanSaveImage() noexcept override { return S_OK; }
    HRESULT SaveImage() noexcept override;
    HRESULT SetImageOptions(int, int) noexcept override { return S_OK; }

    // CCalViewDataInfo
    int GetColors(COLORREF colors[7]) override;
    using Base::GetWindow;
    HWND GetWindow() override { return m_window.m_hWnd; }
    POINT* GetScrollPos(POINT* out) override;
    int GetYear() override { return m_year; }
    LOGFONTA* GetFont(LOGFONTA* out) override;
    char* GetStartDateText() override;
    char* GetFinishDateText() override;
    int GetDuration() override;
    bool GetDay(GUID job, int day, int month, int year, int* dayType, int* shiftSet, int* mark) override;
    HWND* GetInfoWindow() override { return &m_tooltip; }
    int IsJobDay(int year, int month, int day) override;
    bool GetDayJobs(int year, int month, int day, std::vector<std::string>* out) override;
    bool IsLegendShown() override { return m_legend; }

    // CCalPrintSource
    CCalViewDataInfo* PrintData() override { return this; }
    IPrintEngine* PrintEngine() override { return m_printEngine.Get(); }
    ICalendarSettings* PrintCalendar() override;
    int LayoutIndex() override { return m_layoutIndex; }
    int HeaderKind() override { return m_headerMode; }
    bool SelectCurDate() override { return m_selectCurDate; }
    HRESULT FormName(BSTR* name) override;

    // The calendar of the data form (the document, the data form and the
    // type managers: the base's).
    HRESULT GetCalendarSettings(ICalendarSettings** calendar) noexcept;
    // 0 when the project's start date is set (the four-line header), else 1.
    int GetHeaderMode() noexcept;

    // The view's settings, as the commands and the stored state change them.
    void SetLayout(int index) noexcept;
    void SetHeaderMode(int mode) noexcept;
    void SetYear(int year) noexcept;
    void SetFontHeight(int points) noexcept;
    void SetLegendShown(bool shown) noexcept;
    // Sizes the scrollable content for the layout, font, header and legend.
    void UpdateContentSize() noexcept;
    // The year area and header height in pixels for a screen font height h
    // (pixels); 1 x 1 for an unknown layout.
    static SIZE ContentSize(int layoutIndex, int headerMode, bool legend, int h) noexcept;
    // Creates the current layout anew (and reads "SelectCurDate").
    void CreateLayout() noexcept;

    int LayoutIndexValue() const noexcept { return m_layoutIndex; }
    int HeaderModeValue() const noexcept { return m_headerMode; }
    bool Modified() const noexcept { return m_modified != 0; }
    void ClearModified() noexcept { m_modified = 0; }
    bool ReadOnly() const noexcept { return m_readOnly != 0; }
    POINT ContextPoint() const noexcept { return m_contextPoint; }
    SIZE ScrollSize() const noexcept { return m_window.ScrollSize(); }
    CCalViewStrategy* Layout() noexcept;
    // Replaces the print engine (a host without one, or a test's own).
    void UsePrintEngine(IPrintEngine* engine) noexcept;
    // Sets the calendar the view works on until the next load (a test's own).
    void UseCalendar(ICalendarSettings* calendar) noexcept { m_calendar = calendar; }
    void SetContextPoint(POINT point) noexcept { m_contextPoint = point; }
    // The data form's calendar, start and finish properties, as Init reads
    // them from the view type (a test's own).
    void UsePropertyIDs(const GUID& calendar, const GUID& start, const GUID& finish) noexcept
    {
        m_calPropID = calendar;
        m_startDatePropID = start;
        m_finishDatePropID = finish;
    }
    // Binds the view to a data form without the host (a test's own): the
    // job-days index is built over it.
    void UseForm(IForm* form);
    bool GroupViewShown() const noexcept { return m_groupView; }

    // Day editing of the day under the context point (CalFormViewCommands.cpp);
    // the calendar's change item brings the window up to date.
    // The month and day under the context point; false for none.
    bool DayUnderContextPoint(int& month, int& day) noexcept;
    // A working day (0) or a day off (2), stored only when the calendar's
    // default for the day differs.
    void SetSelectedDayType(int type) noexcept;
    // The holiday dialog for the day: its description for every year.
    void EditHoliday() noexcept;
    // The shift schedule of the day in the non-standard day dialog.
    void EditShifts() noexcept;
    void ShowFontDialog() noexcept;
    void ShowColorDialog() noexcept;
    // The print engine's page set-up, printing and preview over the top-level window.
    void PageSetup() noexcept;
    void Print() noexcept;
    void PrintPreview() noexcept;
    // The jobs of a day in the popup list at a client point (double click).
    void ShowDayJobs(POINT client) noexcept;
    HWND JobListWindow() const noexcept { return m_jobList.m_hWnd; }
    // The host's property frame over the data form's pages, opened on the
    // project cost page when asked.
    HRESULT ShowProperties(bool selectProjectPage) noexcept;
    COLORREF Color(ECalColor which) const noexcept { return m_colors[size_t(which)]; }
    void SetColor(ECalColor which, COLORREF color) noexcept { m_colors[size_t(which)] = color; }
    const std::u16string& TypeName() const noexcept { return m_typeName; }

    // The view window's messages (CCalViewWindow hands them over).
    bool OnWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;
    void OnWindowGone() noexcept { m_hWnd = nullptr; }

protected:
    ~CCalFormView() override;

private:
    // The stored values after the print engine's block.
    struct SCalViewValues {
        POINT scroll{0, 0};
        CalColors colors{};
        LOGFONTA font{};
        int32_t layout = 0, year = 0, headerMode = 0;
    };
    static HRESULT ReadViewValues(common::ByteReader& in, SCalViewValues& values) noexcept;
    void ApplyViewValues(const SCalViewValues& values) noexcept;
    void WriteViewValues(common::ByteWriter& out) noexcept;
    // Drops the cached calendar, fetches the data form again (E_FAIL without
    // one), rebuilds the job-days index and sizes the content.
    HRESULT RebindForm() noexcept;

    void OnCreate(HWND hWnd) noexcept;
    void OnPaint(HWND hWnd) noexcept;
    bool OnCommand(int id) noexcept;
    void OnMouseMove(HWND hWnd, WPARAM wParam, LPARAM lParam) noexcept;
    void OnContextMenu(HWND hWnd, LPARAM lParam) noexcept;
    // A click on a legend swatch lets the user choose that colour.
    void OnLegendClick(int x, int y) noexcept;
    int ScreenFontHeight() noexcept;
    IForm* CachedForm() noexcept;

    CCalViewWindow m_window;
    kv::ComPtr<IPrintEngine> m_printEngine;
    kv::ComPtr<CCalPrintSupport> m_printSupport;
    kv::ComPtr<ICalendarSettings> m_calendar;
    kv::ComPtr<IForm> m_form;  // for the job-days index, which holds the form without a reference
    std::unique_ptr<CCalJobDays> m_jobDays;
    std::unique_ptr<CCalViewStrategy> m_layout;
    std::u16string m_typeName;
    GUID m_dataFormTypeID{};
    GUID m_calPropID{};
    GUID m_startDatePropID{};
    GUID m_finishDatePropID{};
    bool m_selectCurDate = false;
    CalColors m_colors{};
    LOGFONTA m_font{};
    int m_year = 0;
    bool m_legend = true;
    bool m_groupView = true;
    POINT m_contextPoint{0, 0};
    int m_readOnly = 0;
    int m_layoutIndex = int(ECalLayout::DecadesHorizontal);
    int m_headerMode = 1;
    HWND m_tooltip = nullptr;
    common::CPopupList m_jobList;
};

}  // namespace orvane
