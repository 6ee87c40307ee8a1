// ReportSource: hands the report module and its template editor the filters
// of a data form. Element 0 of a list is the filter in force, made from the
// form's filter lines ("Filters") and its filter settings; the others are
// named filters that the user made through CreateFilter and EditFilter in a
// small dialog, kept for the life of the process, one set for job rows and
// one for resource rows. A list stays valid while the source lives.
#pragma once

#include "idl/Host.h"
#include "idl/PlanDatabase.h"

#include <kvcom/object.h>
#include <kvcom/ptr.h>

namespace kvhost {

class CReportSource : public kv::ComImpl<CReportSource, IReportSource> {
public:
    HRESULT SetForm(IForm* form, int rowKind) noexcept override;
    HRESULT GetFilters(BOOL jobFilters, ReportFilterList** list) noexcept override;
    HRESULT CreateFilter(BOOL jobFilters, ReportFilterList** list, int* index) noexcept override;
    HRESULT EditFilter(BOOL jobFilters, ReportFilterList** list, int* index) noexcept override;

protected:
    ~CReportSource() override = default;

private:
    ReportFilterList& Refresh(bool jobFilters);

    kv::ComPtr<IForm> m_form;
    int m_rowKind = 0;
    ReportFilterList m_jobList;
    ReportFilterList m_resourceList;
};

// The filter in force of a form: its filter lines by level into the two
// condition groups, joined by "FilterAnd", "FilterLevel1And" and
// "FilterLevel2And"; captioned "[Примененный фильтр]".
ReportFilter FormFilterInForce(IForm* form);

}  // namespace kvhost
