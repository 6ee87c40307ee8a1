/*
 * Writes the workbook model through libxlsxwriter into a temporary file that replaces the target
 * only when everything went well. SaveXlsx goes through the sheets one by one: columns, rows,
 * merged ranges, cells, then header, footer and protection. Formats belong to the library's
 * workbook, so one FormatCache serves all the sheets and must not be used after workbook_close.
 * The first steps of a sheet set defaults that later ones refine, so their order is part of the
 * result.
 */
#include "XlsxFile.h"

#include "common/files/SafeFile.h"

#include <xlsxwriter.h>

#include <map>

namespace excel {

namespace {

std::string DoubledAmpersands(const std::string& text)
{
    // "R&D" becomes "R&&D", which is shown as "R&D"; a single '&' would make the D a code for the
    // date.
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '&')
            out += '&';
    }
    return out;
}

uint8_t BorderStyle(const Border& border)
{
    // The line style is tested first because a Border that was never set still has the weight
    // XL_THIN; going by weight alone would draw lines round each formatted cell.
    if (border.lineStyle == XL_LINE_NONE)
        return LXW_BORDER_NONE;
    switch (border.weight) {
    case XL_HAIRLINE:
        return LXW_BORDER_HAIR;
    case XL_MEDIUM:
        return LXW_BORDER_MEDIUM;
    case XL_THICK:
        return LXW_BORDER_THICK;
    default:
        return LXW_BORDER_THIN;
    }
}

uint8_t Horizontal(int value)
{
    switch (value) {
    case XL_LEFT:
        return LXW_ALIGN_LEFT;
    case XL_CENTER:
        return LXW_ALIGN_CENTER;
    case XL_RIGHT:
        return LXW_ALIGN_RIGHT;
    // XL_GENERAL ends here: with no alignment written, Excel aligns by content, numbers to the
    // right and texts to the left.
    default:
        return LXW_ALIGN_NONE;
    }
}

uint8_t Vertical(int value)
{
    switch (value) {
    case XL_TOP:
        return LXW_ALIGN_VERTICAL_TOP;
    case XL_VCENTER:
        return LXW_ALIGN_VERTICAL_CENTER;
    default:
        return LXW_ALIGN_NONE;  // bottom, Excel's default
    }
}

// One format per distinct style of the workbook.
class FormatCache {
public:
    explicit FormatCache(lxw_workbook* book) : m_book(book) {}
    lxw_format* Of(const CellStyle& style)
    {
        // A null format means the default one to the library, so plain cells cost no format, and
        // an empty cell with the default style is not written at all.
        if (style == CellStyle{})
            return nullptr;
        auto it = m_formats.find(style);
        if (it != m_formats.end())
            return it->second;
        // The library's workbook owns the format and frees it on closing; the map holds only
        // borrowed pointers.
        lxw_format* format = workbook_add_format(m_book);
        if (style.numberFormat != "General")
            format_set_num_format(format, style.numberFormat.c_str());
        if (uint8_t h = Horizontal(style.horizontal); h != LXW_ALIGN_NONE)
            format_set_align(format, h);
        if (uint8_t v = Vertical(style.vertical); v != LXW_ALIGN_NONE)
            format_set_align(format, v);
        if (style.wrap)
            format_set_text_wrap(format);
        if (!style.locked)
            format_set_unlocked(format);
        // The indexes follow the order of CellStyle::borders: left, top, bottom, right.
        format_set_left(format, BorderStyle(style.borders[0]));
        format_set_top(format, BorderStyle(style.borders[1]));
        format_set_bottom(format, BorderStyle(style.borders[2]));
        format_set_right(format, BorderStyle(style.borders[3]));
        m_formats.emplace(style, format);
        return format;
    }

private:
    lxw_workbook* m_book;
    std::map<CellStyle, lxw_format*> m_formats;
};

}  // namespace

std::string HeaderFooterText(const std::string& left, const std::string& center, const std::string& right)
{
    // Left "A&B" and right "x" give "&LA&&B&Rx". With all three parts empty the result is empty,
    // which SaveXlsx takes as no header or footer to set.
    std::string text;
    if (!left.empty())
        text += "&L" + DoubledAmpersands(left);
    if (!center.empty())
        text += "&C" + DoubledAmpersands(center);
    if (!right.empty())
        text += "&R" + DoubledAmpersands(right);
    return text;
}

std::string SaveXlsx(const Workbook& book, const std::string& path)
{
    // The library writes the file it is given by name: it writes the private
    // temporary file, which then replaces the target whole.
    common::OutputFile output(path);
    if (!output.Ok())
        return output.Fault().Text();
    lxw_workbook* file = workbook_new(output.WritePath().c_str());
    if (!file)
        return "cannot create " + path;
    FormatCache formats(file);
    std::string failure;
    for (const auto& sheetPtr : book.sheets) {
        const Sheet& sheet = *sheetPtr;
        lxw_worksheet* out = workbook_add_worksheet(file, sheet.name.c_str());
        if (!out) {
            failure = "bad sheet name " + sheet.name;
            break;
        }
        for (const auto& [column, width] : sheet.columnWidths)
            worksheet_set_column(out, lxw_col_t(column), lxw_col_t(column), width, nullptr);
        // A second call for a column replaces the settings of the first, so the width set above
        // has to be passed again along with the hidden flag.
        for (int column : sheet.hiddenColumns) {
            lxw_row_col_options hidden{};
            hidden.hidden = 1;
            const auto width = sheet.columnWidths.find(column);
            worksheet_set_column_opt(out, lxw_col_t(column), lxw_col_t(column),
                                     width == sheet.columnWidths.end() ? LXW_DEF_COL_WIDTH : width->second, nullptr,
                                     &hidden);
        }
        for (const auto& [row, style] : sheet.rowStyles)
            if (!sheet.hiddenRows.count(row))
                worksheet_set_row(out, lxw_row_t(row), LXW_DEF_ROW_HEIGHT, formats.Of(style));
        // Hidden rows were left out of the loop above and get their style here, so that one call
        // carries both the style and the hidden flag.
        for (int row : sheet.hiddenRows) {
            lxw_row_col_options hidden{};
            hidden.hidden = 1;
            const auto style = sheet.rowStyles.find(row);
            worksheet_set_row_opt(out, lxw_row_t(row), LXW_DEF_ROW_HEIGHT,
                                  style == sheet.rowStyles.end() ? nullptr : formats.Of(style->second), &hidden);
        }
        // Merged ranges come before the cells: merging writes the empty string into the first cell
        // and blanks into the rest, and the cell loop then puts the real value over the first one.
        // Merging last would wipe that value.
        for (const CellRange& merge : sheet.merges) {
            const Cell* first = sheet.Find(merge.top, merge.left);
            worksheet_merge_range(out, lxw_row_t(merge.top), lxw_col_t(merge.left), lxw_row_t(merge.bottom),
                                  lxw_col_t(merge.right), "", first ? formats.Of(first->style) : nullptr);
        }
        for (const auto& [at, cell] : sheet.cells) {
            const lxw_row_t row = lxw_row_t(at.first);
            const lxw_col_t column = lxw_col_t(at.second);
            lxw_format* format = formats.Of(cell.style);
            switch (cell.kind) {
            case Cell::Number:
                worksheet_write_number(out, row, column, cell.number, format);
                break;
            case Cell::Text:
                worksheet_write_string(out, row, column, cell.text.c_str(), format);
                break;
            case Cell::Formula:
                // The model keeps references relative to the cell, so the cell's own position is
                // needed to turn them into the A1 form that the file stores.
                worksheet_write_formula_num(out, row, column,
                                            FormulaR1C1ToA1(cell.text, at.first, at.second).c_str(), format, 0.0);
                break;
            default:
                if (format)
                    worksheet_write_blank(out, row, column, format);
                break;
            }
        }
        const PageTexts& page = sheet.page;
        const std::string header = HeaderFooterText(page.leftHeader, page.centerHeader, page.rightHeader);
        const std::string footer = HeaderFooterText(page.leftFooter, page.centerFooter, page.rightFooter);
        if (!header.empty() && worksheet_set_header(out, header.c_str()) != LXW_NO_ERROR)
            failure = "header too long";
        if (!footer.empty() && worksheet_set_footer(out, footer.c_str()) != LXW_NO_ERROR)
            failure = "footer too long";
        if (sheet.isProtected)
            worksheet_protect(out, sheet.password.empty() ? nullptr : sheet.password.c_str(), nullptr);
    }
    // Closing also frees the library's workbook, so it runs after a failure too. It is closing
    // that writes the file, which is why Commit must come after it, and an earlier failure keeps
    // its own message.
    const lxw_error closed = workbook_close(file);
    if (failure.empty() && closed != LXW_NO_ERROR)
        failure = lxw_strerror(closed);
    if (failure.empty() && !output.Commit())
        failure = output.Fault().Text();
    return failure;
}

}  // namespace excel
