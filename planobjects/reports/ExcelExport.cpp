/*
 * Writes a generated report into a new Excel workbook, column by column. ExportReportToExcel
 * prepares the page texts, then walks the report's table: a flat column fills one sheet column, a
 * column with periods fills one for each period. CWorkbookWriter holds the current sheet and its
 * next free column, and the export opens a new sheet whenever that column reaches the sheet's
 * limit. Rows and columns count from 0 here, with headings in rows 0 and 1 and data from row 2.
 */
#include "ExcelExport.h"

#include "exchange/excel/ExcelAddress.h"
#include "exchange/excel/ExcelLayer.h"
#include "exchange/excel/ExcelRoad.h"
#include "model/PagePlaceholders.h"

#include <kvcom/text.h>
#include <kvcom/variant.h>
#include <kvwin/commctrl.h>
#include <kvwin/windows.h>

#include <array>
#include <cmath>
#include <cstdio>

namespace reports {

using namespace osgard;

namespace {

constexpr unsigned kSheetColumns = CExcelAddress::kColumns;
constexpr unsigned kFirstDataRow = 2;  // row 3

// The sheets of one export: the current sheet, its next free column and the
// page texts every sheet gets.
class CWorkbookWriter {
public:
    CWorkbookWriter(IDispatch* book, std::array<std::u16string, 6> pageTexts)
        : m_sheets(ExcelObject(book, u"Sheets")), m_pageTexts(std::move(pageTexts))
    {
    }

    // Must run before the other methods, since there is no current sheet until then. Sheets are
    // deleted from the end until one is left, because a workbook cannot be without a sheet.
    void FirstSheet()
    {
        while (ExcelGet(m_sheets.Get(), u"Count").Int() >= 2) {
            const int last = ExcelGet(m_sheets.Get(), u"Count").Int();
            ExcelCall(ExcelObject(m_sheets.Get(), u"Item", {AutoArg(last)}).Get(), u"Delete");
        }
        m_sheet = ExcelObject(m_sheets.Get(), u"Item", {AutoArg(1)});
        Name();
        SetUpPage();
    }

    void NewSheet()
    {
        // The first argument, the sheet to insert before, is left out and the second names the
        // current sheet, so the new one follows it.
        m_sheet = ExcelObject(m_sheets.Get(), u"Add", {AutoArg::Missing(), AutoArg(m_sheet.Get())});
        SetUpPage();
        Name();
        column = 0;
    }

    kv::ComPtr<IDispatch> Range(const char* address)
    {
        return ExcelObject(m_sheet.Get(), u"Range", {AutoArg(kv::FromAnsi(address))});
    }

    void Width(unsigned left, unsigned top, unsigned bottom, const CReportCell& sized)
    {
        // The scaled width is cut to a whole number: 12.5 * 1.5 = 18.75 gives 18.
        const int width = int(std::trunc(sized.width * sized.scaleX));
        ExcelPut(Range(m_address.Range(left, top, left, bottom)).Get(), u"ColumnWidth", AutoArg(width));
    }

    CExcelAddress m_address;
    unsigned column = 0;

private:
    void Name()
    {
        char name[32];
        std::snprintf(name, sizeof name, " %d", m_counter++);
        ExcelPut(m_sheet.Get(), u"Name", AutoArg(u"Лист" + kv::FromAnsi(name)));
    }
    void SetUpPage()
    {
        static constexpr const char16_t* kMembers[6] = {u"LeftHeader", u"CenterHeader", u"RightHeader",
                                                        u"LeftFooter", u"CenterFooter", u"RightFooter"};
        kv::ComPtr<IDispatch> page = ExcelObject(m_sheet.Get(), u"PageSetup");
        for (size_t i = 0; i < 6; ++i)
            ExcelPut(page.Get(), kMembers[i], AutoArg(m_pageTexts[i]));
    }

    kv::ComPtr<IDispatch> m_sheets;
    kv::ComPtr<IDispatch> m_sheet;
    std::array<std::u16string, 6> m_pageTexts;
    int m_counter = 1;
};

void Step(HWND progress)
{
    if (progress)
        SendMessageW(progress, PBM_STEPIT, 0, 0);
}

}  // namespace

std::string ProcessDesignText(const std::string& text, const CReportTemplate& t, const SYSTEMTIME& today)
{
    std::string out = ReplacePagePlaceholders(text, t, today);
    // Without carriage returns a line break is a single newline, which the trimming below can
    // strip: "  Plan\r\n" becomes "Plan". Tabs are not trimmed, and a text of only spaces and
    // newlines becomes empty.
    std::erase(out, '\r');
    const size_t begin = out.find_first_not_of(" \n");
    if (begin == std::string::npos)
        return {};
    const size_t end = out.find_last_not_of(" \n");
    return out.substr(begin, end - begin + 1);
}

int ExportReportToExcel(CGenerateReport& report) noexcept
{
    return RunExcelRoad(ExcelEnding::Show, true, [&](IDispatch* application) {
        kv::ComPtr<IDispatch> books = ExcelObject(application, u"Workbooks");
        kv::ComPtr<IDispatch> book = ExcelCall(books.Get(), u"Add", {AutoArg::Missing()}).Object();
        if (!book)
            return int(ER_NO_WORKBOOK);
        const CReportTemplate& t = report.m_template;
        // Read once, so all the page texts are built from the same date.
        SYSTEMTIME today{};
        GetLocalTime(&today);
        const std::array<std::u16string, 6> texts = {
            kv::FromAnsi(ProcessDesignText(t.Header.LeftText, t, today)),
            kv::FromAnsi(ProcessDesignText(t.Header.CenterText, t, today)),
            kv::FromAnsi(ProcessDesignText(t.Header.RightText, t, today)),
            kv::FromAnsi(ProcessDesignText(t.Footer.LeftText, t, today)),
            kv::FromAnsi(ProcessDesignText(t.Footer.CenterText, t, today)),
            kv::FromAnsi(ProcessDesignText(t.Footer.RightText, t, today))};
        CWorkbookWriter sheet(book.Get(), texts);
        sheet.FirstSheet();
        CExcelAddress& address = sheet.m_address;

        for (const CReportCell& column : report.Table()) {
            Step(report.m_progress);
            // Checked before each column, so a heading below starts inside the sheet.
            if (sheet.column == kSheetColumns)
                sheet.NewSheet();
            if (IsFlatColumn(column)) {
                const unsigned c = sheet.column;
                WriteReportCell(sheet.Range(address.Range(c, 0, c, 1)), true, column);
                unsigned row = kFirstDataRow;
                for (const CReportCell& cell : column.children)
                    WriteReportCell(sheet.Range(address.Cell(c, row++)), false, cell);
                // The maximum keeps the range from ending above its start: with no cells row is
                // still 2 and the range is row 2 alone, while five cells leave row at 7 and the
                // range ends at row 6.
                sheet.Width(c, kFirstDataRow, std::max(row, kFirstDataRow + 1) - 1, column);
                ++sheet.column;
            } else {
                // The first child holds the periods and the later ones the rows of values, so a
                // column that is not flat must have at least one child.
                const CReportCell& periods = column.children.front();
                const unsigned count = unsigned(periods.children.size());
                // Receives the number of heading columns that did not fit on the sheet. With 10
                // columns left and 25 periods it is 15.
                unsigned overflow = 0;
                if (count > 0)
                    WriteReportCell(sheet.Range(address.Range(sheet.column, 0, sheet.column + count - 1, 0, &overflow)),
                                    true, column);
                for (unsigned i = 0; i < count; ++i) {
                    if (sheet.column == kSheetColumns) {
                        sheet.NewSheet();
                        // The rest of the heading is repeated on the new sheet from column 0: an
                        // overflow of 15 covers columns 0 to 14. The call sets overflow anew, so a
                        // heading can run on over several sheets.
                        const unsigned spill = overflow;
                        WriteReportCell(sheet.Range(address.Range(0, 0, spill - 1, 0, &overflow)), true, column);
                    }
                    const unsigned c = sheet.column;
                    WriteReportCell(sheet.Range(address.Cell(c, 1)), false, periods.children[i]);
                    unsigned row = kFirstDataRow;
                    for (size_t r = 1; r < column.children.size(); ++r) {
                        const auto& cells = column.children[r].children;
                        // A row with fewer values than periods leaves its cell unwritten, but row
                        // still advances so that the later rows keep their places.
                        if (i < cells.size())
                            WriteReportCell(sheet.Range(address.Cell(c, row)), false, cells[i]);
                        ++row;
                    }
                    // The range starts at the row of period names, so it is valid even when there
                    // are no rows of values.
                    sheet.Width(c, 1, std::max(row, kFirstDataRow) - 1, periods.children.front());
                    ++sheet.column;
                }
            }
            // The second step for this column: the progress bar moves two steps per table column.
            Step(report.m_progress);
        }
        return int(ER_DONE);
    });
}

}  // namespace reports
