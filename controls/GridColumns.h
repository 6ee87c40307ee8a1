// The grid's columns as the column messages keep and report them: a record
// per column with its title, name, size and unit, computed width, text format,
// read-only flag and colours.
#pragma once

#include "idl/QMCommonControlsLibrary.h"

#include <string>
#include <vector>

namespace hestrum {

struct GridColumn {
    std::u16string title;
    std::u16string name;
    int size = 100;
    int sizeUnit = CGCU_PIXELS;
    int width = -1;  // computed by the layout; -1 after a new size
    UINT format = 0;
    bool readOnly = true;
    COLORREF textColor = 0;
    COLORREF bkColor = 0;
};

// How the texts of a CGCOLUMN are encoded.
enum class ColumnTextForm { Wide, Ansi };

class CGridColumns {
public:
    int Count() const noexcept { return int(m_columns.size()); }
    const GridColumn& operator[](int index) const { return m_columns[size_t(index)]; }
    GridColumn& operator[](int index) { return m_columns[size_t(index)]; }
    bool Has(int index) const noexcept { return index >= 0 && index < Count(); }

    // Inserts a column made of `defaults` (whose title becomes the name when
    // no title is given) and the fields of the record's mask; a negative
    // position inserts first, one beyond the end appends. The position used.
    int Insert(int position, const CGCOLUMN& record, ColumnTextForm form, const GridColumn& defaults);
    // Fills the fields of the record's mask (texts cut to the caller's
    // buffers); false for an index out of range.
    bool Get(int index, CGCOLUMN& record, ColumnTextForm form) const;
    // Stores the fields of the record's mask; false for an index out of range.
    bool Set(int index, const CGCOLUMN& record, ColumnTextForm form);
    bool Delete(int index);
    void Clear() noexcept { m_columns.clear(); }

private:
    static void Store(GridColumn& column, const CGCOLUMN& record, ColumnTextForm form);
    std::vector<GridColumn> m_columns;
};

}  // namespace hestrum
