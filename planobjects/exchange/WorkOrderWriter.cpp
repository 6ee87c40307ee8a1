/*
 * Builds work-order workbooks by driving Excel through late-bound calls. WriteWorkOrders walks the
 * chosen performers inside one Excel run, fetches the tasks of each and passes those who have some
 * to WriteOneWorkOrder. That function clears away an older file, lays out header, table and
 * borders, then protects and saves the sheet. The hidden column A, the header rows and the first
 * task row form a contract with WorkOrderReader.cpp, which finds its data by position.
 */
#include "exchange/WorkOrderWriter.h"

#include "exchange/excel/ExcelAddress.h"
#include "exchange/excel/ExcelLayer.h"
#include "exchange/excel/ExcelRoad.h"

#include <kvcom/text.h>
#include <kvwin/commctrl.h>
#include <kvwin/user.h>

#include <filesystem>

namespace osgard {

namespace {

// Values from Excel's own enumerations. WOX_CONTINUOUS and WOX_NO_CHANGE are both 1 because they
// belong to different ones.
enum WorkOrderExcel : int {
    WOX_CENTER = -4108,
    WOX_MEDIUM = -4138,
    WOX_CONTINUOUS = 1,
    WOX_AUTOMATIC_COLOR = -4105,
    WOX_WORKBOOK_NORMAL = -4143,
    WOX_NO_CHANGE = 1,
};

// Left, right, top, bottom edges, inside horizontal, inside vertical.
constexpr int kWorkOrderBorders[] = {7, 10, 8, 9, 12, 11};

// Entry i of the table below goes to column i + 1, since column A is hidden. The width is in
// Excel's column units, roughly characters.
struct SWorkOrderColumn {
    const char16_t* header;
    double width;
};
constexpr SWorkOrderColumn kWorkOrderColumns[] = {
    {u"№ п/п", 9},           {u"Наименование работ", 70}, {u"Ед. измерения", 12},
    {u"Плановый объем", 12}, {u"Выполненный объем", 12},  {u"% завершения", 12},
};

void StepWorkOrderProgress(HWND progress)
{
    if (progress)
        SendMessageW(progress, PBM_STEPIT, 0, 0);
}

kv::ComPtr<IDispatch> WorkOrderRange(IDispatch* sheet, const char* address)
{
    return ExcelObject(sheet, u"Range", {AutoArg(kv::FromAnsi(address))});
}

// Excel parses what is written through FormulaR1C1: a text starting with '=' becomes a formula and
// "0" a number, unless the cell was formatted as text beforehand.
void PutWorkOrderText(IDispatch* range, const std::u16string& text)
{
    ExcelPut(range, u"FormulaR1C1", AutoArg(text));
}

// A text cell: formatted as text before its value, so that a job number
// such as 1.10 stays as it is and a text starting with '=' stays a text.
kv::ComPtr<IDispatch> PutWorkOrderTextCell(IDispatch* sheet, CExcelAddress& address, unsigned column, unsigned row,
                                  const std::string& text)
{
    kv::ComPtr<IDispatch> cell = WorkOrderRange(sheet, address.Cell(column, row));
    ExcelPut(cell.Get(), u"NumberFormat", AutoArg(std::u16string(u"@")));
    PutWorkOrderText(cell.Get(), kv::FromAnsi(text));
    return cell;
}

// False when Excel gives no new workbook.
bool WriteOneWorkOrder(IDispatch* application, const PerformerData& data, const std::string& performer,
                       const std::vector<WorkOrderTask>& tasks, const std::u16string& path, HWND progress,
                       bool quitWhenDone)
{
    // An older work order of that name goes first; failures are ignored.
    try {
        // A failing Open, as for a file that does not exist yet, ends in the catch and the writing
        // goes on.
        kv::ComPtr<IDispatch> books = ExcelObject(application, u"Workbooks");
        kv::ComPtr<IDispatch> old = ExcelCall(books.Get(), u"Open", {AutoArg(path)}).Object();
        if (old)
            ExcelCall(old.Get(), u"Close");
    } catch (...) {
    }
    // Only a workbook, or a link standing at its name (the link itself, never
    // what it leads to), is removed: a pipe, a device or a folder stays, and
    // saving the new workbook refuses it.
    const std::filesystem::path file(kv::ToUtf8(path));
    // The overloads taking an error code do not throw. A missing file counts as neither a regular
    // file nor a link, so nothing is removed then.
    std::error_code ignored;
    const std::filesystem::file_status there = std::filesystem::symlink_status(file, ignored);
    if (std::filesystem::is_regular_file(there) || std::filesystem::is_symlink(there))
        std::filesystem::remove(file, ignored);

    kv::ComPtr<IDispatch> books = ExcelObject(application, u"Workbooks");
    kv::ComPtr<IDispatch> book = ExcelCall(books.Get(), u"Add").Object();
    if (!book)
        return false;
    kv::ComPtr<IDispatch> sheets = ExcelObject(book.Get(), u"Worksheets");
    // Deleting from the end keeps the remaining indexes valid: with three sheets, 3 goes and then
    // 2. One sheet has to stay because Excel does not allow a workbook without any.
    for (int count = ExcelGet(sheets.Get(), u"Count").Int(); count > 1; --count)
        ExcelCall(ExcelObject(sheets.Get(), u"Item", {AutoArg(count)}).Get(), u"Delete");
    kv::ComPtr<IDispatch> sheet = ExcelObject(sheets.Get(), u"Item", {AutoArg(1)});
    ExcelPut(sheet.Get(), u"Name", AutoArg(std::u16string(kWorkOrderSheet)));

    CExcelAddress address;
    // Column A carries the marker and the job numbers that the reader looks up, out of the user's
    // sight.
    ExcelPut(ExcelObject(WorkOrderRange(sheet.Get(), address.FirstColumn()).Get(), u"EntireColumn").Get(), u"Hidden",
             AutoArg(true));

    const std::u16string from = MinutesToDateText(data.GetPeriodStart());
    const std::u16string to = MinutesToDateText(data.GetPeriodFinish());
    // Each pair is a row counted from 0 and its text. The first entry goes to column A and the
    // others to column B, which is why two of them can share row 0. The reader cuts the order
    // number, period and performer by prefix length, so a changed wording here needs the same
    // change there.
    const std::pair<unsigned, std::u16string> header[] = {
        {0, kWorkOrderMarker},
        {0, u"Наряд - задание №" + kv::FromAnsi(data.orderNumber)},
        {2, u"Дата составления: " + MinutesToDateText(GetCurrentMinutes())},
        {4, u"Период: с " + from + u" по " + to},
        {6, u"Исполнитель: " + kv::FromAnsi(performer)},
    };
    for (size_t i = 0; i < std::size(header); ++i)
        PutWorkOrderText(WorkOrderRange(sheet.Get(), address.Cell(i == 0 ? 0 : 1, header[i].first)).Get(), header[i].second);

    for (unsigned i = 0; i < std::size(kWorkOrderColumns); ++i) {
        kv::ComPtr<IDispatch> cell = WorkOrderRange(sheet.Get(), address.Cell(i + 1, 8));
        PutWorkOrderText(cell.Get(), kWorkOrderColumns[i].header);
        // ColumnWidth set on one cell applies to its whole column.
        ExcelPut(cell.Get(), u"ColumnWidth", AutoArg(kWorkOrderColumns[i].width));
    }
    kv::ComPtr<IDispatch> headerRow = ExcelObject(WorkOrderRange(sheet.Get(), address.Cell(0, 8)).Get(), u"EntireRow");
    ExcelPut(headerRow.Get(), u"HorizontalAlignment", AutoArg(int(WOX_CENTER)));
    ExcelPut(headerRow.Get(), u"WrapText", AutoArg(true));

    // Row 10 of the sheet, the same start as kFirstTaskRow in the reader.
    unsigned row = 9;
    for (const WorkOrderTask& task : tasks) {
        StepWorkOrderProgress(progress);
        // A task with fewer fields than expected yields empty texts instead of an access past its
        // end.
        auto text = [&](size_t i) { return i < task.size() ? task[i] : std::string(); };
        // The reader takes this cell as the job number and ends the table at the first empty one.
        PutWorkOrderTextCell(sheet.Get(), address, 0, row, text(0));
        kv::ComPtr<IDispatch> number = PutWorkOrderTextCell(sheet.Get(), address, 1, row, text(1));
        ExcelPut(number.Get(), u"HorizontalAlignment", AutoArg(int(WOX_CENTER)));
        kv::ComPtr<IDispatch> name = PutWorkOrderTextCell(sheet.Get(), address, 2, row, text(2));
        ExcelPut(name.Get(), u"WrapText", AutoArg(true));
        kv::ComPtr<IDispatch> unit = PutWorkOrderTextCell(sheet.Get(), address, 3, row, text(3));
        ExcelPut(unit.Get(), u"HorizontalAlignment", AutoArg(int(WOX_CENTER)));
        ExcelPut(unit.Get(), u"WrapText", AutoArg(true));
        // The planned and performed volumes are left without the text format, so that Excel stores
        // numbers the percentage can be computed from.
        PutWorkOrderText(WorkOrderRange(sheet.Get(), address.Cell(4, row)).Get(), kv::FromAnsi(text(4)));
        kv::ComPtr<IDispatch> performed = WorkOrderRange(sheet.Get(), address.Cell(5, row));
        PutWorkOrderText(performed.Get(), u"0");
        // Cells are locked by default, so once the sheet is protected this is the one column of
        // the table that can be filled in.
        ExcelPut(performed.Get(), u"Locked", AutoArg(false));
        kv::ComPtr<IDispatch> percent = WorkOrderRange(sheet.Get(), address.Cell(6, row));
        // Seen from column G, RC[-2] is the planned volume in E and RC[-1] the performed one in F:
        // 50 of 200 shows as 25%. A planned volume of 0 gives 0 instead of a division error.
        PutWorkOrderText(percent.Get(), u"=IF(RC[-2] <> 0, RC[-1]/RC[-2], 0)");
        ExcelPut(percent.Get(), u"NumberFormat", AutoArg(std::u16string(u"0%")));
        ++row;
    }

    // The frame runs from the header row to the last task, as `row` already points one past it:
    // three tasks leave it at 12, so the last framed index is 11, row 12 of the sheet.
    kv::ComPtr<IDispatch> frame = WorkOrderRange(sheet.Get(), address.Range(0, 8, 6, row - 1));
    kv::ComPtr<IDispatch> borders = ExcelObject(frame.Get(), u"Borders");
    for (int edge : kWorkOrderBorders) {
        kv::ComPtr<IDispatch> border = ExcelObject(borders.Get(), u"Item", {AutoArg(edge)});
        ExcelPut(border.Get(), u"Weight", AutoArg(int(WOX_MEDIUM)));
        ExcelPut(border.Get(), u"LineStyle", AutoArg(int(WOX_CONTINUOUS)));
        ExcelPut(border.Get(), u"ColorIndex", AutoArg(int(WOX_AUTOMATIC_COLOR)));
    }
    StepWorkOrderProgress(progress);

    // Protection has to follow all the cell writes, since Excel refuses changes to locked cells
    // afterwards, and precede SaveAs so that the file carries it.
    ExcelCall(sheet.Get(), u"Protect", {AutoArg(std::u16string()), AutoArg(true), AutoArg(true), AutoArg(true)});
    ExcelCall(book.Get(), u"SaveAs",
              {AutoArg(path), AutoArg(int(WOX_WORKBOOK_NORMAL)), AutoArg(std::u16string()),
               AutoArg(std::u16string()), AutoArg(false), AutoArg(false), AutoArg(int(WOX_NO_CHANGE))});
    // Without quitting, the workbook stays open for the user to see.
    if (quitWhenDone)
        ExcelCall(book.Get(), u"Close");
    return true;
}

}  // namespace

// A performer "Бригада 1/2" appears in the name as "Бригада 1_2". Only the performer's part needs
// this replacement.
std::u16string WorkOrderFileName(const std::string& performer, PlanMinutes start, PlanMinutes finish)
{
    std::u16string name = kv::FromAnsi(performer);
    for (char16_t& c : name)
        if (std::u16string_view(u"\\/:*?\"<>|").find(c) != std::u16string_view::npos)
            c = u'_';
    return u"Наряд " + name + u" с " + MinutesToDateText(start) + u" по " + MinutesToDateText(finish) + u".xlsx";
}

int WriteWorkOrders(const PerformerData& data, const std::u16string& folder, HWND progress, bool quitWhenDone)
{
    return RunExcelRoad(quitWhenDone ? ExcelEnding::Quit : ExcelEnding::Show, false, [&](IDispatch* application) {
        // A copy, because the item for jobs without a performer may be appended and `data` is
        // const.
        std::vector<std::string> performers = data.selected;
        if (data.IsChecked(WithoutPerformerItem()))
            performers.push_back(WithoutPerformerItem());
        for (const std::string& performer : performers) {
            // Stepped before the task check, so a performer who gets no file still moves the bar.
            StepWorkOrderProgress(progress);
            const std::vector<WorkOrderTask> tasks = data.GetTasks(performer);
            if (tasks.empty())
                continue;
            const std::u16string path =
                folder + u"/" + WorkOrderFileName(performer, data.GetPeriodStart(), data.GetPeriodFinish());
            // The run stops at the first workbook Excel does not provide; files saved for earlier
            // performers stay in the folder.
            if (!WriteOneWorkOrder(application, data, performer, tasks, path, progress, quitWhenDone))
                return int(ER_NO_WORKBOOK);
        }
        return int(ER_DONE);
    });
}

}  // namespace osgard
