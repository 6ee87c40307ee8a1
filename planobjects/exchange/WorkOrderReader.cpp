/*
 * Pulls a work order's header or its task rows out of a workbook through Excel automation. Both
 * public readers hand a callback to ReadWorkOrder, which opens the file, checks the marker in the
 * first cell, runs the callback on the first sheet and closes the book. Cell positions and prefix
 * lengths mirror the layout that WorkOrderWriter.cpp produces, so the two must change together.
 * Rows from several workbooks can be gathered in one vector, where equal jobs are summed.
 */
#include "exchange/WorkOrderReader.h"

#include "exchange/PerformerData.h"
#include "exchange/WorkOrderWriter.h"
#include "exchange/excel/ExcelAddress.h"
#include "exchange/excel/ExcelRoad.h"

#include <kvcom/text.h>

#include <charconv>
#include <cmath>
#include <functional>

namespace osgard {

namespace {

// Only the lengths of these prefixes are used: the text in the cell is cut, not compared with
// them. They must stay as long as the texts the writer puts before the values.
constexpr char16_t kOrderNumberPrefix[] = u"Наряд - задание №";
constexpr char16_t kPerformerPrefix[] = u"Исполнитель: ";
constexpr char16_t kPeriodPrefix[] = u"Период: с ";
constexpr char16_t kPeriodJoin[] = u" по ";
constexpr size_t kDateLength = 10;
constexpr unsigned kFirstTaskRow = 9;  // row 10, counted from 0

// Thrown for a header text too short for its prefix.
struct SShortWorkOrderText {};

// Column and row count from 0. FormulaR1C1 yields the formula itself, not its result, for a cell
// that holds one.
std::u16string WorkOrderCell(IDispatch* sheet, CExcelAddress& address, unsigned column, unsigned row)
{
    kv::ComPtr<IDispatch> range = ExcelObject(sheet, u"Range", {AutoArg(kv::FromAnsi(address.Cell(column, row)))});
    return ExcelGet(range.Get(), u"FormulaR1C1").Text();
}

// The text after its first `skip` characters.
std::u16string AfterPrefix(const std::u16string& text, size_t skip)
{
    // A text exactly as long as the prefix passes and gives an empty value.
    if (text.size() < skip)
        throw SShortWorkOrderText{};
    return text.substr(skip);
}

// Opens the workbook and runs `read` over its first sheet when it carries
// the marker; the workbook is closed and Excel released.
int ReadWorkOrder(const std::u16string& file, const std::function<void(IDispatch*, CExcelAddress&)>& read)
{
    return RunExcelRoad(ExcelEnding::Release, false, [&](IDispatch* application) {
        if (file.empty())
            return int(ER_NO_WORKBOOK);
        kv::ComPtr<IDispatch> books = ExcelObject(application, u"Workbooks");
        kv::ComPtr<IDispatch> book = ExcelCall(books.Get(), u"Open", {AutoArg(file)}).Object();
        if (!book)
            throw AutomationFailure{E_POINTER, u"no workbook"};
        kv::ComPtr<IDispatch> sheet = ExcelObject(ExcelObject(book.Get(), u"Sheets").Get(), u"Item", {AutoArg(1)});
        CExcelAddress address;
        // A foreign workbook is closed again and answered with ER_FAILED before the callback sees
        // it.
        if (WorkOrderCell(sheet.Get(), address, 0, 0) != kWorkOrderMarker) {
            ExcelCall(book.Get(), u"Close");
            return int(ER_FAILED);
        }
        try {
            read(sheet.Get(), address);
        } catch (const SShortWorkOrderText&) {
            throw AutomationFailure{E_FAIL, u"a header text too short"};
        }
        ExcelCall(book.Get(), u"Close");
        return int(ER_DONE);
    });
}

// The shortest text that reads back as the same double, written with a point in any locale, so
// ReadPerformedVolume can take it again when a third equal row arrives.
std::string ShortestNumberText(double value)
{
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : std::string();
}

}  // namespace

const std::string& SWorkOrderHeader::Column(int column) const
{
    switch (column) {
    case 1: return performer;
    case 2: return start;
    case 3: return finish;
    default: return number;
    }
}

bool ReadPerformedVolume(const std::string& text, double& value)
{
    const char* first = text.data();
    const char* last = first + text.size();
    // std::from_chars does not accept a leading plus sign, so it is stepped over here.
    if (first != last && *first == '+')
        ++first;
    if (first == last || *first == '+' || *first == ' ')
        return false;
    double read = 0;
    const auto [at, error] = std::from_chars(first, last, read);
    // The whole text must be consumed: "1,5" stops at the comma and fails. "inf" and "nan" parse
    // without error, hence the finite check. On failure `value` keeps what it had.
    if (error != std::errc() || at != last || !std::isfinite(read))
        return false;
    value = read;
    return true;
}

int ReadWorkOrderHeader(const std::u16string& file, std::vector<SWorkOrderHeader>& records)
{
    SWorkOrderHeader record;
    const int result = ReadWorkOrder(file, [&](IDispatch* sheet, CExcelAddress& address) {
        record.file = file;
        record.number = kv::ToAnsi(AfterPrefix(WorkOrderCell(sheet, address, 1, 0), std::size(kOrderNumberPrefix) - 1));
        record.performer = kv::ToAnsi(AfterPrefix(WorkOrderCell(sheet, address, 1, 6), std::size(kPerformerPrefix) - 1));
        const std::u16string period = WorkOrderCell(sheet, address, 1, 4);
        const size_t startAt = std::size(kPeriodPrefix) - 1;
        // For "Период: с 01.03.2011 по 31.03.2011" the start date begins at 10 and the finish date
        // at 10 + 10 + 4 = 24. The finish takes all that remains of the text.
        const size_t finishAt = startAt + kDateLength + std::size(kPeriodJoin) - 1;
        if (period.size() < finishAt)
            throw SShortWorkOrderText{};
        record.start = kv::ToAnsi(period.substr(startAt, kDateLength));
        record.finish = kv::ToAnsi(period.substr(finishAt));
    });
    // The record may be half filled when a later cell fails, so it joins the list only after the
    // whole header was read.
    if (result == ER_DONE)
        records.push_back(std::move(record));
    return result;
}

int ReadWorkOrderRows(const std::u16string& file, std::vector<SWorkOrderRow>& rows)
{
    return ReadWorkOrder(file, [&](IDispatch* sheet, CExcelAddress& address) {
        std::string performer =
            kv::ToAnsi(AfterPrefix(WorkOrderCell(sheet, address, 1, 6), std::size(kPerformerPrefix) - 1));
        // Jobs without a performer are written under a placeholder name; here it turns back into
        // an empty performer.
        if (performer == WithoutPerformerItem())
            performer.clear();
        for (unsigned r = kFirstTaskRow;; ++r) {
            SWorkOrderRow row;
            row.performer = performer;
            // The job number comes from column A, which the writer hides, not from the visible
            // number in column B.
            row.number = kv::ToAnsi(WorkOrderCell(sheet, address, 0, r));
            if (row.number.empty())
                return;
            row.name = kv::ToAnsi(WorkOrderCell(sheet, address, 2, r));
            row.unit = kv::ToAnsi(WorkOrderCell(sheet, address, 3, r));
            row.performed = kv::ToAnsi(WorkOrderCell(sheet, address, 5, r));
            row.file = file;
            row.row = int(r + 1);
            // The search covers all of `rows`, including those of workbooks read earlier. A
            // repeated job with "1.5" and then "2" ends as one row with "3.5", keeping the file
            // and row number of its first appearance.
            auto same = std::find_if(rows.begin(), rows.end(), [&](const SWorkOrderRow& o) {
                return o.performer == row.performer && o.number == row.number && o.name == row.name &&
                       o.unit == row.unit;
            });
            if (same == rows.end()) {
                rows.push_back(std::move(row));
                continue;
            }
            double mine = 0, theirs = 0;
            // Volumes are checked as numbers only when two rows merge; a single row keeps its text
            // as read. Rows added before this failure remain in `rows`, so the result code decides
            // whether they may be used.
            if (!ReadPerformedVolume(same->performed, theirs) || !ReadPerformedVolume(row.performed, mine))
                throw AutomationFailure{E_FAIL, u"a performed volume that is no number"};
            same->performed = ShortestNumberText(theirs + mine);
        }
    });
}

}  // namespace osgard
