// The material and machine reports: one row per line of the plan's material
// or machine list, its own cells or amounts worked out over every job that
// uses the resource.
#include "ReportRun.h"

#include "recalc/CellAccess.h"

#include "idl/Host.h"
#include "idl/QMJobLineLibrary.h"

namespace reports {

// Fills the report column by column, with the machines flag choosing captions, options and amounts
// for one of the two resource kinds. BuildResources takes each column's options from
// ResourceColumnOptions, then adds one cell per resource that passes the filter: LineCell reads
// plain columns from the resource line, while computed columns gather a day map over the jobs and
// turn it into a cell. Totals come last, since they sum the rows already added.
SColumnOptions CReportRun::ResourceColumnOptions(uint16_t id, bool machines)
{
    SColumnOptions o;
    switch (id) {
    case 0:
        o.width = kCodeWidth;
        break;
    case 1:
        o.width = kNameWidth;
        break;
    case 22:
    case 24:
    case 25:
    case 26:
    case 32:
        if (machines) {
            o.decimals = 6;
            o.total = true;
        }
        break;
    case 27:
    case 29:
    case 37:
        o.total = true;
        break;
    case CC_MACHINE_SPENDING:
    case CC_MATERIAL_SPENDING:
        // True only for the spending column of the report's own kind. CC_MATERIAL_SPENDING in a
        // machine report gives false == true, so it keeps the default 2 decimals and is not split.
        if ((id == CC_MACHINE_SPENDING) == machines) {
            o.decimals = 6;
            o.split = true;
        }
        break;
    case CC_QUANTITY:
    case CC_PERFORMED_QUANTITY:
        o.decimals = 6;
        o.total = machines;
        o.split = o.periodTotal = true;
        break;
    case CC_TOTAL_COST:
    case CC_PERFORMED_COST:
        o.total = o.split = o.periodTotal = true;
        break;
    default:
        break;
    }
    return o;
}

HRESULT CReportRun::BuildResources(bool machines)
{
    IViewColumnCaptions* captions = machines ? m_machineCaptions.Get() : m_materialCaptions.Get();
    // Chosen for the whole report, so in a split report a column that is not split itself also
    // gets the 36 high caption instead of 18.
    const int32_t captionHeight = m_splitting ? kTallHeight : kRowHeight;
    for (const ReportColumn& column : m_t.Columns) {
        Step();
        const uint16_t id = column.ColumnID;
        const SColumnOptions options = ResourceColumnOptions(id, machines);
        const bool split = options.split && m_splitting;
        const size_t index = AddColumn(column, captions, options, split, captionHeight);
        if (m_resources.empty())
            return E_INVALIDARG;
        size_t rows = 0;
        for (size_t position = 0; position < m_resources.size(); ++position) {
            ILine* resource = m_resources[position].Get();
            // The filter receives the position in the full resource list, not the number of rows
            // reported so far.
            if (!resource || !Passes(resource, position))
                continue;
            ++rows;
            CReportCell& target = m_report.m_columns[index];
            if (id < kFirstComputedColumn) {
                target.children.push_back(LineCell(id, resource, options, id == 1 ? kFormatLeft : kFormatCenter));
                continue;
            }
            // A fresh map for each row, to which every matching job adds its days. The jobs are
            // not filtered; only the resources are.
            DayMap map;
            for (const auto& job : m_jobs) {
                kv::ComPtr<IPlanJobLine> jobLine;
                // The list may hold lines that are not jobs; the interface is queried only to skip
                // them.
                if (!job || job->QueryInterface(IPlanJobLine::iid, jobLine.PutVoid()) != S_OK)
                    continue;
                kv::ComPtr<ILine> sub = FindMatchingSubLine(job.Get(), resource);
                if (!sub)
                    continue;
                switch (id) {
                case CC_MACHINE_SPENDING:
                case CC_MATERIAL_SPENDING:
                    if ((id == CC_MACHINE_SPENDING) == machines)
                        DaysDistributionByDay(job.Get(), sub.Get(), map, true);
                    break;
                case CC_QUANTITY:
                case CC_PERFORMED_QUANTITY:
                    ResourceQuantityByDay(map, job.Get(), m_context, sub.Get(), id == CC_QUANTITY);
                    break;
                case CC_TOTAL_COST:
                case CC_PERFORMED_COST:
                    ResourceCostByDay(m_context, job.Get(), sub.Get(), map, id == CC_TOTAL_COST);
                    break;
                default:
                    break;
                }
            }
            // Pushed even when no job uses the resource or the column has no case above, so each
            // column keeps one cell per reported row and the rows stay aligned. Group flag 0 marks
            // an ordinary row, which the totals count.
            target.children.push_back(ComputedCell(map, options, split, 0));
        }
        // A filter that rejects every resource ends the build with the same error as an empty
        // resource list.
        if (rows == 0)
            return E_INVALIDARG;
        if (m_t.ColumnTotals)
            AddTotals(m_report.m_columns[index], options, split, id, 1);
    }
    return S_OK;
}

CReportCell CReportRun::LineCell(uint16_t id, ILine* line, const SColumnOptions& options, uint32_t align) const
{
    kv::ComPtr<_IData> data;
    int type = 0;
    // A missing or unreadable cell still yields a bordered empty one, so the row keeps its place
    // in the column.
    if (FAILED(osgard::GetCellDataByID(line, id, data.GetAddressOf())) || !data || FAILED(data->get_type(&type)))
        return CReportCell(std::string(), align, options.width, kRowHeight, AllThinBorders(), m_scaleX, m_scaleY);
    // The type stored in the line decides the format, not the column ID, so one column can mix
    // numbers and texts.
    if (type == DT_INTEGER || type == DT_DOUBLE) {
        double value = 0;
        data->get_Double(&value);
        CReportCell cell(align, options.decimals, options.width, kRowHeight, value, AllThinBorders(), m_scaleX,
                         m_scaleY);
        cell.decimals = options.decimals;
        return cell;
    }
    kv::Bstr text;
    data->get_String(&text);
    return CReportCell(Ansi(text.View()), align, options.width, kRowHeight, AllThinBorders(), m_scaleX, m_scaleY);
}

}  // namespace reports
