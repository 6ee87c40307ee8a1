// Reading and writing line cells: line -> cell -> data object -> value, or
// for reads by cell ID straight from a line that offers its values
// (ICellValues), with no cell or data object made.
// Every member answers the HRESULT of the step that failed, so callers can
// tell a missing cell from a cell of the wrong type.
#pragma once

#include "idl/CellValues.h"
#include "idl/QMDataSetLibrary.h"

#include <kvcom/ptr.h>

#include <string>
#include <string_view>

struct IForm;

namespace osgard {

HRESULT GetCellData(ILine* line, const char16_t* name, _IData** out);
HRESULT GetCellDataByID(ILine* line, int id, _IData** out);
HRESULT GetCellDate(ILine* line, const char16_t* name, SYSTEMTIME* out);
HRESULT GetCellDateByID(ILine* line, int id, SYSTEMTIME* out);
HRESULT PutCellDate(ILine* line, const char16_t* name, const SYSTEMTIME* value);
HRESULT PutCellDateByID(ILine* line, int id, const SYSTEMTIME* value);
HRESULT GetCellInt(ILine* line, const char16_t* name, int* out);
HRESULT GetCellIntByID(ILine* line, int id, int* out);
HRESULT PutCellInt(ILine* line, const char16_t* name, int value);
HRESULT PutCellIntByID(ILine* line, int id, int value);
// The same writes, skipped when the line tells (ICellValues) that the cell
// already holds the value: a data object ignores such a write anyway, and the
// check makes no cell object. For the date and integer cells the schedule
// writes over and over, most of them unchanged.
HRESULT UpdateCellDateByID(ILine* line, int id, const SYSTEMTIME* value);
HRESULT UpdateCellIntByID(ILine* line, int id, int value);
HRESULT GetCellString(ILine* line, const char16_t* name, BSTR* out);
HRESULT GetCellStringByID(ILine* line, int id, BSTR* out);
HRESULT PutCellString(ILine* line, const char16_t* name, BSTR value);
HRESULT PutCellStringByID(ILine* line, int id, BSTR value);
HRESULT GetCellText(ILine* line, const char16_t* name, std::u16string& out);
HRESULT GetCellTextByID(ILine* line, int id, std::u16string& out);
HRESULT PutCellText(ILine* line, const char16_t* name, const std::u16string& value);
HRESULT PutCellTextByID(ILine* line, int id, const std::u16string& value);
HRESULT GetCellDouble(ILine* line, const char16_t* name, double* out);
HRESULT GetCellDoubleByID(ILine* line, int id, double* out);
HRESULT GetCellDoubleRoundedByID(ILine* line, int id, double* out, int decimals);
HRESULT PutCellDouble(ILine* line, const char16_t* name, double value);
HRESULT PutCellDoubleByID(ILine* line, int id, double value);
HRESULT GetCellGuid(ILine* line, const char16_t* name, GUID* out);
HRESULT GetCellGuidByID(ILine* line, int id, GUID* out);
HRESULT PutCellGuid(ILine* line, const char16_t* name, const GUID* value);

// A named cell's text and real number as plain values, for writers that take
// an unreadable cell as empty: "" and 0 when the read fails.
std::u16string CellText(ILine* line, const char16_t* name);
double CellReal(ILine* line, const char16_t* name);

// The reads and updates by cell ID above for several cells of one line: the
// line is asked for its values (ICellValues) once instead of once per cell.
// Each member answers what the function of the same name answers; the line
// must outlive the object.
class CLineCells {
public:
    explicit CLineCells(ILine* line) noexcept;

    HRESULT GetDate(int id, SYSTEMTIME* out) const;
    HRESULT GetInt(int id, int* out) const;
    HRESULT GetDouble(int id, double* out) const;
    HRESULT GetString(int id, BSTR* out) const;
    HRESULT GetGuid(int id, GUID* out) const;
    // GetCellDataByID of the cell.
    HRESULT GetData(int id, _IData** out) const;
    HRESULT GetText(int id, std::u16string& out) const;
    // The text GetText would read, seen where the line holds it with no copy:
    // valid until a cell of the line is written or made an object, so it is
    // compared at once and not kept. False (nothing seen) where it must be
    // read with GetText or GetString.
    bool ViewText(int id, std::u16string_view& out) const noexcept;
    HRESULT UpdateDate(int id, const SYSTEMTIME* value) const;
    HRESULT UpdateInt(int id, int value) const;
    // PutCellIntByID.
    HRESULT PutInt(int id, int value) const;
    // PutCellDoubleByID.
    HRESULT PutDouble(int id, double value) const;
    // The line's stamp and the counters of `count` cells' objects
    // (ICellValues::ReadCellStamps): true only when the line answers them,
    // for a value worked out of these cells to be kept with the stamp and the
    // counts and trusted while the line and the counters answer the same.
    bool ReadStamps(const int* ids, unsigned count, uint64_t& line,
                    kv::ComPtr<IDataChangeCount>* counters) const noexcept;
    // The line's stamp alone.
    bool ReadStamp(uint64_t& line) const noexcept { return ReadStamps(nullptr, 0, line, nullptr); }

private:
    ILine* m_pLine;
    kv::ComPtr<ICellValues> m_pValues;
};

// The data object of a form property's data cell; false when the form lacks
// the property or the property holds no data.
bool GetFormPropertyData(IForm* form, const char16_t* name, _IData** out);

// The date a form property holds, read through IDateTimeData: true and *out
// filled (when out is not null) only when the property is there and its date
// is set.
bool FormDate(IForm* form, const char16_t* name, SYSTEMTIME* out);
// The project's dates, the form properties "StartDate" and "FinishDate": 1
// when both hold a set date, else 0. Each date that is set is written, so
// `start` may be filled when the answer is 0; any exception answers 0.
int GetProjectDates(IForm* form, SYSTEMTIME* start, SYSTEMTIME* finish);

// The integer at the start of a text: leading blanks, an optional sign and
// decimal digits; 0 when there are none.
int LeadingInt(std::u16string_view text) noexcept;

}  // namespace osgard
