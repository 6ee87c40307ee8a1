// One run of the report builder: what it looks up before the columns (line
// types, the job and resource lists, the views that give column captions, the
// scale of the output, the periods of a split), the column frame that every
// row kind shares (captions, options, split cells, totals) and the four row
// kinds. A failure that ends the run is thrown as SRunFailure and answered by
// CGenerateReport::BuildReport.
#pragma once

#include "GenerateReport.h"
#include "LineFilter.h"
#include "model/Distribution.h"
#include "model/ReportPeriods.h"
#include "recalc/PlanRecalcEngine.h"

#include "idl/QMJobLineLibrary.h"

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace reports {

struct SRunFailure {
    HRESULT hr;
};

// Computed report columns, from 0xFF00 up.
enum ComputedColumn : uint16_t {
    CC_MACHINE_SPENDING = 0xFF01,
    CC_MATERIAL_SPENDING = 0xFF03,
    CC_SECTION_DATES = 0xFF04,
    CC_SECTION_DURATION = 0xFF05,
    CC_SECTION_COST = 0xFF06,
    CC_SECTION_JOBS = 0xFF07,
    CC_COST = 0xFF08,
    CC_MATERIALS_COST = 0xFF09,
    CC_MACHINES_COST = 0xFF0A,
    CC_WAGES = 0xFF0B,
    CC_LABOUR = 0xFF0C,
    CC_MACHINE_HOURS = 0xFF0D,
    CC_ADDITIONAL_COST = 0xFF0E,
    CC_BASE_COST = 0xFF0F,
    CC_JR_NUMBER = 0xFF11,
    CC_JR_CODE = 0xFF12,
    CC_JR_NAME = 0xFF13,
    CC_JR_VOLUME = 0xFF14,
    CC_JR_UNIT = 0xFF15,
    CC_JR_DURATION = 0xFF16,
    CC_JR_START = 0xFF17,
    CC_JR_FINISH = 0xFF18,
    CC_JR_PERFORMER = 0xFF19,
    CC_JR_COMPLETION = 0xFF1A,
    CC_QUANTITY = 0xFF1B,
    CC_PERFORMED_QUANTITY = 0xFF1C,
    CC_TOTAL_COST = 0xFF1D,
    CC_PERFORMED_COST = 0xFF1E,
    CC_PERFORMED_WORKS_COST = 0xFF1F,
    CC_VOLUME = 0xFF20,
    CC_PERFORMED_VOLUME = 0xFF21,
    CC_BASE_VOLUME = 0xFF22,
};

inline constexpr uint16_t kFirstComputedColumn = 0xFF00;
inline constexpr int32_t kDefaultWidth = 110;
inline constexpr int32_t kCodeWidth = 145;
inline constexpr int32_t kNameWidth = 355;
inline constexpr int32_t kRowHeight = 18;
inline constexpr int32_t kTallHeight = 36;

// What a column's ID gives it.
struct SColumnOptions {
    int32_t width = kDefaultWidth;
    int32_t decimals = 2;
    bool total = false;        // a total under the column when the template asks
    bool split = false;        // split by time when the template has a breakdown
    bool periodTotal = false;  // a period-total cell when the template asks
};

using LineList = std::vector<kv::ComPtr<ILine>>;

class CReportRun {
public:
    explicit CReportRun(CGenerateReport& report);

    // Throws SRunFailure for the failures that end a build.
    HRESULT Run();

    // The options of a column of the job report and of the material and
    // machine reports (tables of the builder).
    static SColumnOptions JobColumnOptions(uint16_t id);
    static SColumnOptions ResourceColumnOptions(uint16_t id, bool machines);

private:
    void LookUpLineTypes();
    LineList ListDataSet(const char16_t* dataSet, const GUID& type) const;
    void FindCaptionSources();
    void Step() const;

    // Appends a column cell with the caption and options of the column and,
    // when split, its period caption row; answers its index.
    size_t AddColumn(const ReportColumn& column, IViewColumnCaptions* captions, const SColumnOptions& options,
                     bool split, int32_t captionHeight);
    // A computed cell: the sum over the report period, or a container of the
    // period sums (and their total) in a split column.
    CReportCell ComputedCell(const DayMap& map, const SColumnOptions& options, bool split, uint8_t groupFlag) const;
    // The totals row under a column, summing the data rows that are no group.
    void AddTotals(CReportCell& column, const SColumnOptions& options, bool split, uint16_t id, uint16_t nameID);
    bool Passes(ILine* line, size_t position) const;
    // The job at the position when it is a job line that passes the filter.
    kv::ComPtr<IPlanJobLine> ReportedJob(size_t position) const;

    HRESULT BuildJobs();
    void FillJobDayMap(uint16_t id, ILine* job, IPlanJobLine* jobLine, DayMap& map);
    // The workers or machines per shift of a job, as "%d".
    CReportCell CountCell(uint16_t id, ILine* job, const SColumnOptions& options, uint32_t align) const;
    // A cell of the line read by cell ID: a number with the column's
    // decimals for the host's integer and real data types, text otherwise;
    // an empty text when the line has no such cell.
    CReportCell LineCell(uint16_t id, ILine* line, const SColumnOptions& options, uint32_t align) const;
    ILine* BasePlan();

    HRESULT BuildResources(bool machines);
    HRESULT BuildStatistics();
    HRESULT BuildJobResources();

    CGenerateReport& m_report;
    const CReportTemplate& m_t;
    SReportContext m_context;
    LineList m_jobs;
    LineList m_resources;
    kv::ComPtr<IViewColumnCaptions> m_jobCaptions, m_materialCaptions, m_machineCaptions;
    double m_scaleX = 25.0;
    double m_scaleY = 25.0;
    std::vector<SReportPeriod> m_periods;
    bool m_splitting = false;
    bool m_basePlanRead = false;
    kv::ComPtr<ILine> m_basePlan;
};

// Texts of the report: the UTF-16 literal in the ANSI code page.
std::string Ansi(std::u16string_view text);
std::string DateText(const SYSTEMTIME& st);

}  // namespace reports
