// The stream form of a report template and of each of its parts, record by
// record as FORMATS.md gives it. Every function takes a stream positioned at
// the record and answers S_OK, or E_FAIL when the stream fails, ends inside
// the record or holds a count or length that cannot be right (negative, or
// more than the rest of the stream could hold).
#pragma once

#include "model/ReportTemplate.h"

#include <kvstorage/storage.h>

namespace reports {

HRESULT SaveReportTemplate(IStream* stream, const CReportTemplate& t) noexcept;
// Overwrites every field the record holds; a version-1 record leaves
// RowTotals as it was.
HRESULT LoadReportTemplate(IStream* stream, CReportTemplate& t) noexcept;

HRESULT SaveReportColumn(IStream* stream, const ReportColumn& c) noexcept;
HRESULT LoadReportColumn(IStream* stream, ReportColumn& c) noexcept;
HRESULT SavePageDesign(IStream* stream, const PageDesign& d) noexcept;
HRESULT LoadPageDesign(IStream* stream, PageDesign& d) noexcept;
HRESULT SaveReportFilter(IStream* stream, const ReportFilter& f) noexcept;
// A version-1 filter record holds no FilterKind: it stays as it was.
HRESULT LoadReportFilter(IStream* stream, ReportFilter& f) noexcept;
HRESULT SaveFilterCondition(IStream* stream, const FilterCondition& c) noexcept;
HRESULT LoadFilterCondition(IStream* stream, FilterCondition& c) noexcept;
HRESULT SaveFilterField(IStream* stream, const FilterField& f) noexcept;
HRESULT LoadFilterField(IStream* stream, FilterField& f) noexcept;
HRESULT SaveCompareOption(IStream* stream, const CompareOption& c) noexcept;
HRESULT LoadCompareOption(IStream* stream, CompareOption& c) noexcept;

// The whole stream of the template file: the count, then the records. On a
// failure the list holds the templates read so far and default templates
// for the rest of the count; a count that is refused leaves the list as it
// was.
HRESULT SaveTemplateList(IStream* stream, const std::vector<CReportTemplate>& list) noexcept;
HRESULT LoadTemplateList(IStream* stream, std::vector<CReportTemplate>& list) noexcept;

}  // namespace reports
