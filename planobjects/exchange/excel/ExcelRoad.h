// The frame every road that drives Excel runs in: Excel started in quiet
// mode, the road's body, and the way Excel is left afterwards.
#pragma once

#include "exchange/excel/ExcelLayer.h"

#include <functional>

namespace osgard {

// How a road leaves Excel after its body succeeded.
enum class ExcelEnding {
    Quit,     // told to quit
    Show,     // made visible and left to the user
    Release,  // released as it is (a road that only read)
};

// Starts Excel (ER_NO_EXCEL when it cannot be) in quiet mode and runs `body`
// with the application. The body answers ER_DONE, after which Excel ends as
// `ending` says; ER_NO_WORKBOOK, after which Excel is told to quit (a
// failure of that ignored); or any other result, returned with Excel
// released. A failing Excel call in the body marks the active workbook saved
// and quits, switching the screen back on first when `restoreScreen`:
// ER_FAILED.
int RunExcelRoad(ExcelEnding ending, bool restoreScreen, const std::function<int(IDispatch*)>& body) noexcept;

}  // namespace osgard
