// Interfaces around the plan's reports: the column captions that a form view
// shows for the cells of its line type (the host's views answer it), and the
// report module's face for programs that make a report without its dialog
// (the command-line host).
#pragma once

#include <kvcom/unknown.h>

#include "idl/FormView.h"

struct IForm;
struct IFormViewWindow;

// A form view's caption of a cell of its line type.
struct IViewColumnCaptions : IUnknown {
    KV_INTERFACE_ID(IUnknown, "28A2558E-3799-43FD-96A4-26BCC9192854");
    // S_OK with a new string (empty when the view shows no caption of its own).
    virtual HRESULT GetCellCaption(int cellID, BSTR* caption) noexcept = 0;  // 3
};
inline constexpr IID IID_IViewColumnCaptions = IViewColumnCaptions::iid;

// Output kinds of a report: the scale of its cells follows them.
enum ReportOutputKind : int { ROK_PRINT = 1, ROK_EXCEL = 2 };

// The report module driven without its dialog: the form and view of the
// report, a template of the user's template file chosen by name, the report
// period, the output kind, the build and the text dump of the built table.
struct IReportBatch : IUnknown {
    KV_INTERFACE_ID(IUnknown, "7E13A5AD-CD80-4A85-AF15-A57E563BC51E");
    // Keeps the form (and view, may be null), its first master and the
    // project's dates. E_INVALIDARG for a null form.
    virtual HRESULT SetForm(IForm* form, IFormViewWindow* view) noexcept = 0;  // 3
    // The names of the loaded templates, one per line ("\n"), sorted.
    virtual HRESULT GetTemplateNames(BSTR* names) noexcept = 0;  // 4
    // Makes the named template the current one, its period completed from the
    // project as the dialog does; S_FALSE when there is no such template.
    virtual HRESULT SelectTemplate(BSTR name) noexcept = 0;  // 5
    // Replaces the current template's report period (a zero date keeps its end).
    virtual HRESULT SetPeriod(SYSTEMTIME start, SYSTEMTIME end) noexcept = 0;  // 6
    virtual HRESULT SetOutputKind(int kind) noexcept = 0;  // 7: a ReportOutputKind
    // The builder's result: S_OK, 1 (no master), E_FAIL or E_INVALIDARG.
    virtual HRESULT Build() noexcept = 0;  // 8
    // The built table as UTF-16 text, one line per cell.
    virtual HRESULT DumpTable(BSTR* dump) noexcept = 0;  // 9
    // Puts the built table into a new Excel workbook left open: 0 done, -1 no
    // Excel, -2 no workbook, -3 any other failure.
    virtual HRESULT ExportToExcel(LONG* result) noexcept = 0;  // 10
    // Prints the built table through the host's print engine, which opens
    // its preview; E_FAIL when there is no print engine.
    virtual HRESULT PrintTable() noexcept = 0;  // 11
};
inline constexpr IID IID_IReportBatch = IReportBatch::iid;

// DISPIDs of _IKVTPrintReports.
inline constexpr DISPID DISPID_PRINTREPORTS_PRINTREPORT = 1;
inline constexpr DISPID DISPID_PRINTREPORTS_GETPAPERSIZE = 2;
inline constexpr DISPID DISPID_PRINTREPORTS_GETUSERMARGINS = 3;
inline constexpr DISPID DISPID_PRINTREPORTS_CANPRINT = 4;

// The report print object (class QMPrintPlanReport): prints the report
// module's built table through the host's print engine, whose preview it opens.
struct _IKVTPrintReports : IDispatch {
    KV_INTERFACE_ID(IDispatch, "924D56E5-60F3-4159-A5C0-2693CA742A92");
    virtual HRESULT PrintReport() noexcept = 0;                // 7 [1]
    virtual HRESULT GetPaperSize(int* iX, int* iY) noexcept = 0;  // 8 [2]: 0.01 mm
    virtual HRESULT GetUserMargins(RECT* rcUserMargins) noexcept = 0;  // 9 [3]: 0.01 mm
    virtual HRESULT CanPrint() noexcept = 0;                   // 10 [4]
};
inline constexpr IID IID__IKVTPrintReports = _IKVTPrintReports::iid;
