// Our stand-in for Excel's automation object model: the application
// (registered under "Excel.Application"), its workbooks, sheets, ranges,
// borders and page set-up, each reached by name through IDispatch with the
// members the system's roads use. Workbooks are kept in memory and saved as
// .xlsx files; an unknown member answers DISP_E_UNKNOWNNAME and a failing
// call sets error information.
#pragma once

#include "kvexcel/KeptWorkbooks.h"

namespace excel {

HRESULT GetExcelApplicationClassObject(REFIID riid, void** ppv) noexcept;

}  // namespace excel
