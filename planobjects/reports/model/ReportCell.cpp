/*
 * Holds a report cell's text, number, size and borders, and the number format and border sets that
 * cells are made with. A NaN value marks a cell without a number of its own: GetValue then reads
 * the text, and AddValue starts a new sum. Whenever AddValue changes the number it rewrites the
 * text, so the two stay in step.
 */
#include "model/ReportCell.h"

#include "common/NumberText.h"
#include "processors/filter/FilterConditions.h"

#include <kvcom/text.h>

#include <algorithm>
#include <cmath>

namespace reports {

CReportCell::CReportCell(const std::string& text, uint32_t format, int32_t width, int32_t height,
                         const BorderMap& borders, double scaleX, double scaleY)
{
    Set(text, format, 2, width, height, borders, scaleX, scaleY);
}

CReportCell::CReportCell(uint32_t format, int32_t decimals, int32_t width, int32_t height, double value,
                         const BorderMap& borders, double scaleX, double scaleY)
    : value(value), kind(CK_NUMBER)
{
    // The argument shapes only this first text; the cell itself stores 2 decimals, which AddValue
    // uses later.
    Set(FormatReportNumber(decimals, value), format, 2, width, height, borders, scaleX, scaleY);
}

// Drops the children but leaves value and kind alone, which lets the number constructor set them
// beforehand.
void CReportCell::Set(const std::string& text, uint32_t format, int32_t decimals, int32_t width, int32_t height,
                      const BorderMap& borders, double scaleX, double scaleY)
{
    m_text = text;
    this->format = format;
    this->decimals = decimals;
    this->width = width;
    this->height = height;
    m_borders = borders;
    this->scaleX = scaleX;
    this->scaleY = scaleY;
    children.clear();
}

// Unlike Set, this keeps the format, decimals and children, and takes the value anew from the
// text.
void CReportCell::SetContent(const std::string& text, int32_t width, int32_t height, const BorderMap& borders,
                             double scaleX, double scaleY)
{
    m_text = text;
    this->width = width;
    this->height = height;
    m_borders = borders;
    this->scaleX = scaleX;
    this->scaleY = scaleY;
    value = common::LocaleTextToDoubleA(text, kNoNumber);
}

double CReportCell::GetValue() const { return std::isnan(value) ? TextToDoubleA(m_text, 0.0) : value; }

void CReportCell::AddValue(double amount)
{
    // NaN plus an amount would stay NaN, so the first amount replaces it. A number found only in
    // the text is not added in: text "5" without a value, plus 3, gives 3.
    value = std::isnan(value) ? amount : value + amount;
    m_text = FormatReportNumber(decimals, value);
}

SCellRect CReportCell::GetRect(int32_t x, int32_t y) const
{
    // The scaled size is cut, not rounded: width 33 at scale 1.5 is 49.5 and gives 49.
    return {x, y, x + int32_t(std::trunc(width * scaleX)), y + int32_t(std::trunc(height * scaleY))};
}

bool IsFlatColumn(const CReportCell& column)
{
    // Only the first child is looked at; a caption row with captions there makes the column not
    // flat.
    return column.children.empty() || column.children.front().children.empty();
}

std::string FormatReportNumber(int decimals, double value)
{
    const char16_t separator = kv::UserNumberLocale().decimalSeparator;
    std::u16string text = kv::FormatDouble(value, std::max(decimals, 2), separator);
    const size_t mark = text.find(separator);
    if (mark != std::u16string::npos && text.size() - mark > 2) {
        size_t end = text.size();
        // Drops trailing zeros but keeps the separator and two digits: "1.5000" becomes "1.50" and
        // "1.2340" becomes "1.234".
        while (end > mark + 3 && text[end - 1] == u'0')
            --end;
        text.resize(end);
    }
    return kv::ToAnsi(text);
}

double TextToDoubleA(const std::string& text, double fallback)
{
    return osgard::TextToDouble(kv::FromAnsi(text), fallback);
}

BorderMap AllThinBorders() { return {{BE_LEFT, BW_THIN}, {BE_TOP, BW_THIN}, {BE_BOTTOM, BW_THIN}, {BE_RIGHT, BW_THIN}}; }

BorderMap CaptionBorders()
{
    return {{BE_LEFT, BW_THIN}, {BE_TOP, BW_THIN}, {BE_BOTTOM, BW_THICK}, {BE_RIGHT, BW_THIN}};
}

BorderMap NoBorders() { return {{BE_LEFT, 0}, {BE_TOP, 0}, {BE_BOTTOM, 0}, {BE_RIGHT, 0}}; }

BorderMap TotalBorders()
{
    return {{BE_LEFT, BW_THIN}, {BE_TOP, BW_THICK}, {BE_BOTTOM, BW_THIN}, {BE_RIGHT, BW_THIN}};
}

// Left, middle and right cells set side by side look like one box, as their inner edges are 0 and
// the top and bottom lines run through.
BorderMap BandLeftBorders() { return {{BE_LEFT, BW_THIN}, {BE_TOP, BW_THIN}, {BE_BOTTOM, BW_THIN}, {BE_RIGHT, 0}}; }

BorderMap BandMiddleBorders() { return {{BE_LEFT, 0}, {BE_TOP, BW_THIN}, {BE_BOTTOM, BW_THIN}, {BE_RIGHT, 0}}; }

BorderMap BandRightBorders() { return {{BE_LEFT, 0}, {BE_TOP, BW_THIN}, {BE_BOTTOM, BW_THIN}, {BE_RIGHT, BW_THIN}}; }

}  // namespace reports
