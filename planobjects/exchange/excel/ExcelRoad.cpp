/*
 * Wraps a road's body between starting Excel and leaving it. The body's result picks the exit;
 * whatever is thrown while switching modes, in the body or at the ending goes to QuitAfterFailure
 * instead.
 */
#include "exchange/excel/ExcelRoad.h"

namespace osgard {

int RunExcelRoad(ExcelEnding ending, bool restoreScreen, const std::function<int(IDispatch*)>& body) noexcept
{
    kv::ComPtr<IDispatch> application;
    CreateExcelApplication(application);
    if (!application)
        return ER_NO_EXCEL;
    try {
        SetQuietMode(application.Get());
        const int result = body(application.Get());
        if (result == ER_NO_WORKBOOK) {
            // Caught here so that a failing Quit cannot turn ER_NO_WORKBOOK into ER_FAILED.
            try {
                ExcelCall(application.Get(), u"Quit");
            } catch (...) {
            }
            return result;
        }
        if (result != ER_DONE)
            return result;
        if (ending == ExcelEnding::Quit)
            ExcelCall(application.Get(), u"Quit");
        else if (ending == ExcelEnding::Show)
            SetVisibleMode(application.Get());
        return ER_DONE;
    } catch (...) {
        QuitAfterFailure(application.Get(), restoreScreen);
        return ER_FAILED;
    }
}

}  // namespace osgard
