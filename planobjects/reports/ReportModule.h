// The report module object (class QMPlanReports): the report state and
// builder of CGenerateReport with the user's template list, driven without a
// dialog through IReportBatch by programs such as the command-line host.
#pragma once

#include "GenerateReport.h"
#include "TemplateFile.h"

#include <kvcom/object.h>

namespace reports {

inline constexpr char kReportModuleScript[] = R"(
HKCR
{
    KVT.PlanObj.CreateReportModule = s 'KVT Create Report Module'
    {
        CLSID = s '{3F2C6D1E-0222-4021-B511-94C8A326A600}'
    }
    NoRemove CLSID
    {
        ForceRemove {3F2C6D1E-0222-4021-B511-94C8A326A600} = s 'KVT Create Report Module'
        {
            ProgID = s 'KVT.PlanObj.CreateReportModule'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
            'TypeLib' = s '{698D1D23-65CF-495C-87F3-7C5C68CC95C5}'
        }
    }
}
)";

class CReportModule : public kv::ComImpl<CReportModule, IReportBatch> {
public:
    HRESULT SetForm(IForm* form, IFormViewWindow* view) noexcept override;
    HRESULT GetTemplateNames(BSTR* names) noexcept override;
    HRESULT SelectTemplate(BSTR name) noexcept override;
    HRESULT SetPeriod(SYSTEMTIME start, SYSTEMTIME end) noexcept override;
    HRESULT SetOutputKind(int kind) noexcept override;
    HRESULT Build() noexcept override;
    HRESULT DumpTable(BSTR* dump) noexcept override;
    HRESULT ExportToExcel(LONG* result) noexcept override;
    HRESULT PrintTable() noexcept override;

    CGenerateReport& Report() noexcept { return m_report; }

protected:
    ~CReportModule() override = default;

private:
    CTemplateKeeper m_templates;
    CGenerateReport m_report;
};

HRESULT GetReportModuleClassObject(REFIID riid, void** ppv) noexcept;

}  // namespace reports
