// The grid's columns.
#include "GridColumns.h"

#include "common/ui/AnsiText.h"

#include <algorithm>
#include <cstring>

namespace hestrum {
namespace {

// Keeps the grid's columns in display order and moves data between them and the caller's records,
// where the mask says which fields count. Insert and Set both write through Store, and Get does
// the reverse; texts are held as UTF-16 and converted at this boundary when the caller uses ANSI.
// Columns are addressed by index, so inserting or deleting shifts those that follow.
std::u16string ReadText(const void* text, ColumnTextForm form)
{
    if (!text)
        return {};
    if (form == ColumnTextForm::Wide)
        return static_cast<const char16_t*>(text);
    return common::FromAnsi(static_cast<const char*>(text));
}

// Copies as much as the buffer holds, the terminator at the last place; a
// buffer of no size gets nothing.
void WriteText(const std::u16string& text, void* buffer, int size, ColumnTextForm form)
{
    if (!buffer || size <= 0)
        return;
    if (form == ColumnTextForm::Wide) {
        const size_t n = std::min(text.size(), size_t(size - 1));
        auto* out = static_cast<char16_t*>(buffer);
        std::copy_n(text.data(), n, out);
        out[n] = 0;
        return;
    }
    const std::string ansi = common::ToAnsi(text);
    // Here size counts bytes of the converted text: a buffer of 5 takes at most 4 and then the
    // terminator.
    const size_t n = std::min(ansi.size(), size_t(size - 1));
    auto* out = static_cast<char*>(buffer);
    std::memcpy(out, ansi.data(), n);
    out[n] = 0;
}

}  // namespace

// Fields outside the mask stay as they are, which lets the same code complete the defaults in
// Insert and change an existing column in Set.
void CGridColumns::Store(GridColumn& column, const CGCOLUMN& record, ColumnTextForm form)
{
    if (record.mask & CGCF_TEXT)
        column.title = ReadText(record.pszText, form);
    if (record.mask & CGCF_NAME)
        column.name = ReadText(record.pszName, form);
    if (record.mask & CGCF_SIZE) {
        // Size and unit share one flag, so a caller that sets it must fill in both.
        column.size = record.size;
        column.sizeUnit = record.sizeUnit;
        column.width = -1;
    }
    if (record.mask & CGCF_FORMAT)
        column.format = record.format;
    if (record.mask & CGCF_READONLY)
        column.readOnly = record.readOnly != FALSE;
    if (record.mask & CGCF_TEXTCOLOR)
        column.textColor = record.textColor;
    if (record.mask & CGCF_BKCOLOR)
        column.bkColor = record.bkColor;
}

int CGridColumns::Insert(int position, const CGCOLUMN& record, ColumnTextForm form, const GridColumn& defaults)
{
    GridColumn column = defaults;
    Store(column, record, form);
    // Runs after Store, so a name from the record is used as well as one from the defaults. With
    // CGCF_TEXT set and a null pointer the title stays empty.
    if (!(record.mask & CGCF_TEXT))
        column.title = column.name;
    // With three columns, 7 becomes 3 and -2 becomes 0.
    position = std::clamp(position, 0, Count());
    m_columns.insert(m_columns.begin() + position, std::move(column));
    return position;
}

bool CGridColumns::Get(int index, CGCOLUMN& record, ColumnTextForm form) const
{
    if (!Has(index))
        return false;
    const GridColumn& column = m_columns[size_t(index)];
    if (record.mask & CGCF_TEXT)
        WriteText(column.title, record.pszText, record.cchTextMax, form);
    if (record.mask & CGCF_NAME)
        WriteText(column.name, record.pszName, record.cchNameMax, form);
    // Reports the size as it was set; the width computed by the layout is not part of the answer.
    if (record.mask & CGCF_SIZE) {
        record.size = column.size;
        record.sizeUnit = column.sizeUnit;
    }
    if (record.mask & CGCF_FORMAT)
        record.format = column.format;
    if (record.mask & CGCF_READONLY)
        record.readOnly = column.readOnly ? TRUE : FALSE;
    if (record.mask & CGCF_TEXTCOLOR)
        record.textColor = column.textColor;
    if (record.mask & CGCF_BKCOLOR)
        record.bkColor = column.bkColor;
    return true;
}

bool CGridColumns::Set(int index, const CGCOLUMN& record, ColumnTextForm form)
{
    if (!Has(index))
        return false;
    Store(m_columns[size_t(index)], record, form);
    return true;
}

bool CGridColumns::Delete(int index)
{
    if (!Has(index))
        return false;
    // Later columns move down by one, so indexes and references held to them no longer fit.
    m_columns.erase(m_columns.begin() + index);
    return true;
}

}  // namespace hestrum
