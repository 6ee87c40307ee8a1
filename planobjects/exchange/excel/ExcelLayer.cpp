/*
 * Drives Excel through IDispatch by member name. Thin wrappers add kExcelLocale to each get, call
 * and put, and the rest is built on them: starting Excel, hiding and showing it, writing a report
 * cell and quitting after a failure. An object that comes back empty is thrown as
 * AutomationFailure; the functions marked noexcept answer with a code or end quietly instead.
 * TestExcelStart runs a short session from start to quit and reports how far it got.
 */
#include "exchange/excel/ExcelLayer.h"

#include "reports/model/ReportCell.h"

#include <kvcom/module.h>
#include <kvcom/text.h>

#include <cmath>

namespace osgard {

namespace {

// Excel's constants.
enum : int {
    kAlignLeft = -4131,
    kAlignCenter = -4108,
    kAlignRight = -4152,
    kLineContinuous = 1,
    kColorAutomatic = -4105,
};

// Strips blanks and line feeds at both ends; tabs and carriage returns stay. Text made up of
// nothing else gives an empty string.
std::u16string TrimSpacesAndLineFeeds(std::u16string_view text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\n'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\n'))
        --end;
    return std::u16string(text.substr(begin, end - begin));
}

}  // namespace

AutoResult ExcelGet(IDispatch* object, const char16_t* name, const std::vector<AutoArg>& args)
{
    return AutoGet(object, name, args, kExcelLocale);
}

AutoResult ExcelCall(IDispatch* object, const char16_t* name, const std::vector<AutoArg>& args)
{
    return AutoCall(object, name, args, kExcelLocale);
}

void ExcelPut(IDispatch* object, const char16_t* name, const AutoArg& value)
{
    AutoPut(object, name, value, kExcelLocale);
}

// Throws E_POINTER for an empty result, so callers may use the returned pointer without testing
// it.
kv::ComPtr<IDispatch> ExcelObject(IDispatch* object, const char16_t* name, const std::vector<AutoArg>& args)
{
    kv::ComPtr<IDispatch> out = ExcelGet(object, name, args).Object();
    if (!out)
        throw AutomationFailure{E_POINTER};
    return out;
}

HRESULT CreateExcelApplication(kv::ComPtr<IDispatch>& application) noexcept
{
    // Cleared first, so a failure leaves it empty; TestExcelStart relies on that and tests the
    // pointer, not the HRESULT.
    application = nullptr;
    CLSID clsid{};
    const std::u16string progId = kv::FromAnsi("Excel.Application");
    if (HRESULT hr = CLSIDFromProgID(progId.c_str(), &clsid); FAILED(hr))
        return hr;
    return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IDispatch::iid, application.PutVoid());
}

void SetQuietMode(IDispatch* application)
{
    ExcelPut(application, u"Interactive", AutoArg(false));
    ExcelPut(application, u"Visible", AutoArg(false));
    ExcelPut(application, u"ScreenUpdating", AutoArg(false));
}

void SetVisibleMode(IDispatch* application)
{
    ExcelPut(application, u"ScreenUpdating", AutoArg(true));
    ExcelPut(application, u"Interactive", AutoArg(true));
    // Last, so the window appears after drawing and input are back on.
    ExcelPut(application, u"Visible", AutoArg(true));
}

void QuitAfterFailure(IDispatch* application, bool restoreScreen) noexcept
{
    if (!application)
        return;
    try {
        kv::ComPtr<IDispatch> book = ExcelObject(application, u"ActiveWorkbook");
        // Marks the workbook as saved, or Quit would stop at a question about saving changes.
        ExcelPut(book.Get(), u"Saved", AutoArg(true));
        if (restoreScreen) {
            ExcelPut(application, u"ScreenUpdating", AutoArg(true));
            ExcelPut(application, u"Interactive", AutoArg(true));
        }
        ExcelCall(application, u"Quit");
    } catch (...) {
    }
}

std::u16string ReportNumberFormat(int decimals)
{
    // Two decimals give "0.00"; zero or a negative count gives "0".
    if (decimals <= 0)
        return u"0";
    return u"0." + std::u16string(size_t(decimals), u'0');
}

void WriteReportCell(kv::ComPtr<IDispatch> range, bool merge, const reports::CReportCell& cell)
{
    if (!range)
        throw AutomationFailure{E_POINTER};
    if (merge) {
        ExcelCall(range.Get(), u"Merge");
        ExcelPut(range.Get(), u"VerticalAlignment", AutoArg(int(kAlignCenter)));
    }
    // The low two bits hold the alignment; the remaining value leaves the range as it is.
    switch (cell.format & 3) {
    case reports::kFormatLeft:
        ExcelPut(range.Get(), u"HorizontalAlignment", AutoArg(int(kAlignLeft)));
        break;
    case reports::kFormatCenter:
        ExcelPut(range.Get(), u"HorizontalAlignment", AutoArg(int(kAlignCenter)));
        break;
    case reports::kFormatRight:
        ExcelPut(range.Get(), u"HorizontalAlignment", AutoArg(int(kAlignRight)));
        break;
    default:
        break;
    }
    if (cell.kind == reports::CK_NUMBER) {
        // A NaN value means that the number has to be read from the cell's text.
        ExcelPut(range.Get(), u"NumberFormat", AutoArg(ReportNumberFormat(cell.decimals)));
        const double value =
            std::isnan(cell.value) ? reports::TextToDoubleA(cell.GetText(), 0.0) : cell.value;
        ExcelPut(range.Get(), u"FormulaR1C1", AutoArg(value));
    } else {
        // The text format goes in before the value: otherwise Excel would turn "007" into 7 and
        // take text that begins with "=" for a formula.
        ExcelPut(range.Get(), u"NumberFormat", AutoArg(std::u16string(u"@")));
        ExcelPut(range.Get(), u"FormulaR1C1", AutoArg(TrimSpacesAndLineFeeds(kv::FromAnsi(cell.GetText()))));
    }
    ExcelPut(range.Get(), u"WrapText", AutoArg(true));
    const reports::BorderMap borders = cell.GetBorders();
    if (!borders.empty()) {
        kv::ComPtr<IDispatch> all = ExcelObject(range.Get(), u"Borders");
        for (const auto& [edge, weight] : borders) {
            kv::ComPtr<IDispatch> border = ExcelObject(all.Get(), u"Item", {AutoArg(int(edge))});
            // Weight 0 leaves this edge as it was.
            if (weight == 0)
                continue;
            ExcelPut(border.Get(), u"Weight", AutoArg(int(weight)));
            ExcelPut(border.Get(), u"LineStyle", AutoArg(int(kLineContinuous)));
            ExcelPut(border.Get(), u"ColorIndex", AutoArg(int(kColorAutomatic)));
        }
    }
}

int TestExcelStart() noexcept
{
    kv::ComPtr<IDispatch> application;
    CreateExcelApplication(application);
    if (!application)
        return ER_NO_EXCEL;
    try {
        kv::ComPtr<IDispatch> books = ExcelObject(application.Get(), u"Workbooks");
        kv::ComPtr<IDispatch> book = ExcelCall(books.Get(), u"Add").Object();
        if (!book)
            return ER_NO_WORKBOOK;
        kv::ComPtr<IDispatch> active = ExcelObject(application.Get(), u"ActiveWorkbook");
        // Set before Close, so that closing asks nothing.
        ExcelPut(active.Get(), u"Saved", AutoArg(true));
        ExcelCall(book.Get(), u"Close");
        ExcelCall(application.Get(), u"Quit");
        return ER_DONE;
    } catch (...) {
        // The screen isn't restored, because quiet mode was not switched on here.
        QuitAfterFailure(application.Get(), false);
        return ER_FAILED;
    }
}

}  // namespace osgard
