// What the roads that drive Excel share: starting it, its quiet and visible
// modes, writing one cell of a built report into a range, the availability
// test of the dialogs, and the result codes. Every failing Excel call throws
// AutomationFailure (exchange/Automation.h); the roads catch it at their top.
#pragma once

#include "exchange/Automation.h"

#include <kvcom/ptr.h>

namespace reports {
class CReportCell;
}

namespace osgard {

// The results of every road that drives Excel.
enum ExcelResult : int {
    ER_DONE = 0,
    ER_NO_EXCEL = -1,     // Excel could not be started
    ER_NO_WORKBOOK = -2,  // Excel gave no workbook
    ER_FAILED = -3,       // any other failure
};

// Excel's members take locale 0.
inline constexpr LCID kExcelLocale = 0;

AutoResult ExcelGet(IDispatch* object, const char16_t* name, const std::vector<AutoArg>& args = {});
AutoResult ExcelCall(IDispatch* object, const char16_t* name, const std::vector<AutoArg>& args = {});
void ExcelPut(IDispatch* object, const char16_t* name, const AutoArg& value);
// A member that gives an object; an empty answer throws E_POINTER.
kv::ComPtr<IDispatch> ExcelObject(IDispatch* object, const char16_t* name, const std::vector<AutoArg>& args = {});

// "Excel.Application" created in any server context; the HRESULT of the
// creation, `application` empty on failure.
HRESULT CreateExcelApplication(kv::ComPtr<IDispatch>& application) noexcept;

// Off in the order user interaction, visibility, screen updating.
void SetQuietMode(IDispatch* application);
// On in the order screen updating, user interaction, visibility.
void SetVisibleMode(IDispatch* application);
// After a failure: the active workbook marked as saved, then Quit, each
// step skipped once one fails. With `restoreScreen`, screen updating and
// user interaction are switched back on before quitting.
void QuitAfterFailure(IDispatch* application, bool restoreScreen) noexcept;

// The number format of a report number with `decimals` decimals, in the
// invariant notation that NumberFormat reads: "0" or "0." and the zeros.
std::u16string ReportNumberFormat(int decimals);

// Writes the cell into the range (released on return): merged and centred
// vertically when asked, aligned as its format says, a number with its
// decimals or a text formatted as text, wrapped, with its borders.
void WriteReportCell(kv::ComPtr<IDispatch> range, bool merge, const reports::CReportCell& cell);

// Whether Excel starts and gives a workbook, leaving nothing open.
int TestExcelStart() noexcept;

}  // namespace osgard
