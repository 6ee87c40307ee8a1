// The report template: which rows a report lists, its columns, its period and
// time breakdown, its filter and the look of its printed pages; with the
// copy and equality rules the templates dialog and the editor rely on, and
// the nine templates a new template file starts with.
#pragma once

#include "idl/ReportFilter.h"

#include <kvcom/types.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace reports {

// The 60-byte font record of the printed table, header and footer, kept as
// the bytes it is stored as: five 32-bit integers, eight bytes, then a face
// name of 32 ANSI bytes.
struct SFontRecord {
    int32_t lfHeight = 0;
    int32_t lfWidth = 0;
    int32_t lfEscapement = 0;
    int32_t lfOrientation = 0;
    int32_t lfWeight = 0;
    uint8_t lfItalic = 0;
    uint8_t lfUnderline = 0;
    uint8_t lfStrikeOut = 0;
    uint8_t lfCharSet = 0;
    uint8_t lfOutPrecision = 0;
    uint8_t lfClipPrecision = 0;
    uint8_t lfQuality = 0;
    uint8_t lfPitchAndFamily = 0;
    std::array<char, 32> lfFaceName{};

    bool operator==(const SFontRecord&) const = default;
};

// Tahoma, 11 pixels, Cyrillic: the default of every font of a template.
SFontRecord DefaultReportFont();

// What a row of the report is.
enum RowKind : int32_t {
    RK_PROJECT = 0,
    RK_JOBS_WITH_RESOURCES = 1,
    RK_JOBS = 2,
    RK_MATERIALS = 3,
    RK_MACHINES = 4,
};

// The breakdown of the value columns by time.
enum TimeInterval : int32_t {
    TI_NONE = 0,
    TI_DAYS = 1,
    TI_WEEKS = 2,
    TI_MONTHS = 3,
    TI_QUARTERS = 4,
    TI_YEARS = 5,
};

// A column: a cell ID of the row's line type, a resource column (0 to 3) or,
// from 0xFF00 up, a value the report builder computes. Held unsigned so that
// the computed IDs compare as the numbers they are.
struct ReportColumn {
    uint16_t ColumnID = 0;
    std::string Caption;  // ANSI code page
};

struct PageDesign {
    std::string LeftText;
    std::string RightText;
    std::string CenterText;
    SFontRecord LeftFont = DefaultReportFont();
    SFontRecord RightFont = DefaultReportFont();
    SFontRecord CenterFont = DefaultReportFont();
};

class CReportTemplate {
public:
    CReportTemplate();

    int32_t RowKind = RK_PROJECT;
    std::vector<ReportColumn> Columns;
    std::string Name;
    PageDesign Header;
    PageDesign Footer;
    SYSTEMTIME PeriodStart{};  // all zero: not set
    SYSTEMTIME PeriodEnd{};
    int32_t TimeInterval = TI_NONE;
    ReportFilter Filter;
    SFontRecord Font = DefaultReportFont();
    uint8_t FilterOn = 0;
    uint8_t FirstParamEachPage = 0;
    uint8_t WholeProject = 1;
    uint8_t ColumnTotals = 0;
    uint8_t RowTotals = 0;
};

// Equality: texts byte for byte, except a column's caption, which ignores
// letter case. A template's period and table font take no part; a field's
// ValueList takes no part.
bool operator==(const ReportColumn& a, const ReportColumn& b);
bool operator==(const PageDesign& a, const PageDesign& b);
bool operator==(const CReportTemplate& a, const CReportTemplate& b);

// The nine templates of a new template file, in their file order.
std::vector<CReportTemplate> BuiltInTemplates();

}  // namespace reports

// The filter's parts are plain values of idl/; their equality is the
// templates'.
bool operator==(const CompareOption& a, const CompareOption& b);
bool operator==(const FilterField& a, const FilterField& b);
bool operator==(const FilterCondition& a, const FilterCondition& b);
bool operator==(const ReportFilter& a, const ReportFilter& b);
