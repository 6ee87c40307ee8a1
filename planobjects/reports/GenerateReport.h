// The report module's state and its report builder: the data form, its view
// and first master, the project's dates, the current template, the line types
// looked up by name and the report table that BuildReport fills from the
// template, one row per job, per material or machine, per job with bands of
// its resources, or the sections of the project statistics. The builder reads
// the plan and writes nothing into it.
#pragma once

#include "Distributions.h"
#include "model/ReportCell.h"
#include "model/ReportTemplate.h"

#include "idl/FormView.h"
#include "idl/Host.h"
#include "idl/Reports.h"

#include <kvcom/ptr.h>

#include <vector>

namespace reports {

class CGenerateReport {
public:
    CGenerateReport() = default;
    CGenerateReport(const CGenerateReport&) = delete;
    CGenerateReport& operator=(const CGenerateReport&) = delete;

    // 1 to print, 2 for Excel: the scale of the cells follows it.
    int GetOutputKind() const noexcept { return m_outputKind; }
    void SetOutputKind(int kind) noexcept { m_outputKind = kind; }

    // Fills the report table from the current template: S_OK; 1 when the form
    // has no master (the table stays empty); E_FAIL when the plan cannot be
    // reached; E_INVALIDARG when the report has no data row.
    HRESULT BuildReport() noexcept;

    const std::vector<CReportCell>& Table() const noexcept { return m_columns; }
    std::vector<CReportCell>& Table() noexcept { return m_columns; }
    // The line types of the last build, for the spreads by day.
    SReportContext Context() const;

    SYSTEMTIME m_projectStart{};
    SYSTEMTIME m_projectFinish{};
    kv::ComPtr<IForm> m_form;
    kv::ComPtr<IFormViewWindow> m_view;  // may be null
    kv::ComPtr<IMaster> m_master;
    CReportTemplate m_template;  // the current template, its period completed
    HWND m_progress = nullptr;   // may be null

    // "Работа", "Материал", "Машина", "Затраты", "Доп_затраты", "Базовый план работы"
    GUID m_jobType{};
    GUID m_materialType{};
    GUID m_machineType{};
    GUID m_costType{};
    GUID m_additionalCostType{};
    GUID m_baseJobType{};

private:
    friend class CReportRun;
    std::vector<CReportCell> m_columns;
    int m_outputKind = ROK_PRINT;
};

}  // namespace reports
