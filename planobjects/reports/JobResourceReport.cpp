// The jobs with their resources: each job's row, then bands of its labour,
// machine and material sub-lines with a row each.
#include "ReportRun.h"

#include "recalc/CellAccess.h"

#include "idl/QMJobLineLibrary.h"

#include <cstdio>

namespace reports {

using namespace common;

namespace {

// Which band a sub-line belongs to.
enum SubLineKind { SK_LABOUR, SK_MACHINE, SK_MATERIAL };

std::string BstrText(HRESULT hr, const kv::Bstr& text) { return SUCCEEDED(hr) ? Ansi(text.View()) : std::string(); }

// The date getter runs inside the same call that passes st. It is taken by reference, so it is
// read here only after the getter has filled it; a copy made for the argument could be taken
// before that. BstrText relies on the same thing for its kv::Bstr. A failed getter or an unset
// date gives an empty text.
std::string JobDate(HRESULT hr, const SYSTEMTIME& st)
{
    return SUCCEEDED(hr) && SystemTimeIsSet(&st) ? DateText(st) : std::string();
}

}  // namespace

// Fills the table one column at a time, walking the whole job list and its sub-lines again for
// each column. Rows line up across columns only because each pass skips the same jobs and bands
// and each branch pushes exactly one cell per row. A new case must therefore push one cell too,
// even an empty one.
HRESULT CReportRun::BuildJobResources()
{
    const size_t columnCount = m_t.Columns.size();
    for (size_t c = 0; c < columnCount; ++c) {
        Step();
        const uint16_t id = m_t.Columns[c].ColumnID;
        const bool first = c == 0, last = c + 1 == columnCount;
        const int32_t width = id == CC_JR_CODE ? kCodeWidth : id == CC_JR_NAME ? kNameWidth : kDefaultWidth;
        const int32_t decimals = id == CC_JR_VOLUME ? 6 : 2;
        const uint32_t align = id == CC_JR_NAME ? kFormatLeft : kFormatCenter;
        m_report.m_columns.emplace_back(m_t.Columns[c].Caption, kFormatCenter, width, kTallHeight, CaptionBorders(),
                                        m_scaleX, m_scaleY);
        // The column is reached by its index and not by a reference kept from emplace_back,
        // because a later emplace_back may move the vector's elements.
        const size_t index = m_report.m_columns.size() - 1;
        m_report.m_columns[index].decimals = decimals;

        auto text = [&](const std::string& value, const BorderMap& borders) {
            return CReportCell(value, align, width, kTallHeight, borders, m_scaleX, m_scaleY);
        };
        auto number = [&](double value, const BorderMap& borders) {
            CReportCell cell(align, decimals, width, kTallHeight, value, borders, m_scaleX, m_scaleY);
            cell.decimals = decimals;
            return cell;
        };
        // The result of the read is not checked; value starts at 0, so a cell that yields nothing
        // prints as "0 дн" and a cell holding 5 as "5 дн".
        auto days = [&](ILine* line, int cellID) {
            int value = 0;
            osgard::GetCellIntByID(line, cellID, &value);
            char out[32];
            std::snprintf(out, sizeof out, "%d ", value);
            return out + Ansi(u"дн");
        };
        auto date = [&](ILine* line, int cellID) {
            SYSTEMTIME st{};
            return JobDate(osgard::GetCellDateByID(line, cellID, &st), st);
        };
        auto string = [&](ILine* line, int cellID) {
            std::u16string value;
            return SUCCEEDED(osgard::GetCellTextByID(line, cellID, value)) ? Ansi(value) : std::string();
        };
        auto doubleCell = [&](ILine* line, int cellID) {
            double value = 0;
            osgard::GetCellDoubleByID(line, cellID, &value);
            return value;
        };

        // Counts the jobs that got a row in this column, not the sub-line or band rows. Position
        // runs over the whole job list, skipped jobs included.
        size_t rows = 0;
        for (size_t position = 0; position < m_jobs.size(); ++position) {
            ILine* job = m_jobs[position].Get();
            kv::ComPtr<IPlanJobLine> jobLine = ReportedJob(position);
            if (!jobLine)
                continue;
            ++rows;
            auto& cells = m_report.m_columns[index].children;
            const BorderMap totalSet = TotalBorders();
            kv::Bstr value;
            SYSTEMTIME st{};
            switch (id) {
            case CC_JR_NUMBER:
                cells.push_back(text(BstrText(jobLine->GetNumber(&value), value), totalSet));
                break;
            case CC_JR_CODE:
                cells.push_back(text(BstrText(jobLine->GetCode(&value), value), totalSet));
                break;
            case CC_JR_NAME:
                cells.push_back(text(BstrText(jobLine->GetName(&value), value), totalSet));
                break;
            case CC_JR_VOLUME: {
                double volume = 0;
                jobLine->GetVolume(&volume);
                cells.push_back(number(volume, totalSet));
                break;
            }
            case CC_JR_UNIT:
                cells.push_back(text(BstrText(jobLine->GetUnit(&value), value), totalSet));
                break;
            case CC_JR_DURATION:
                cells.push_back(text(BstrText(jobLine->GetDuration(&value), value), totalSet));
                break;
            case CC_JR_START:
                cells.push_back(text(JobDate(jobLine->GetStartDate(&st), st), totalSet));
                break;
            case CC_JR_FINISH:
                cells.push_back(text(JobDate(jobLine->GetFinishDate(&st), st), totalSet));
                break;
            case CC_JR_PERFORMER:
                cells.push_back(text(BstrText(jobLine->GetPerformer(&value), value), totalSet));
                break;
            case CC_JR_COMPLETION: {
                double completion = 0;
                jobLine->GetCompletionPer(&completion);
                char percent[32];
                // The cast cuts the fraction instead of rounding, so 99.9 prints as "99%" and a
                // job shows "100%" only once it reaches 100.
                std::snprintf(percent, sizeof percent, "%d%%", int(completion));
                cells.push_back(text(percent, totalSet));
                break;
            }
            default:
                cells.push_back(text(std::string(), totalSet));
                break;
            }

            // The bands appear in this order under each job. The kind also indexes titles below,
            // so the enum's order and the order of the titles must stay the same.
            const std::pair<SubLineKind, const GUID*> bands[] = {{SK_LABOUR, &m_report.m_costType},
                                                                 {SK_MACHINE, &m_report.m_machineType},
                                                                 {SK_MATERIAL, &m_report.m_materialType}};
            const char16_t* titles[] = {u"Трудозатраты", u"Машины", u"Материалы"};
            for (const auto& [kind, type] : bands) {
                LineList subs;
                osgard::ListSubLines(job, *type, 1, subs);
                // A job without sub-lines of this type gets neither a title row nor detail rows.
                // The test gives the same answer in each column, which keeps the rows level.
                if (subs.empty())
                    continue;
                // The title row is made to look like one wide cell: the text stands in the first
                // column only, and the borders close the row at its two ends. With five columns,
                // column 0 takes the left set, columns 1 to 3 the middle set and column 4 the
                // right set; a single column takes a full frame.
                const BorderMap bandBorders = first && last ? AllThinBorders()
                                              : first       ? BandLeftBorders()
                                              : last        ? BandRightBorders()
                                                            : BandMiddleBorders();
                cells.push_back(text(first ? Ansi(titles[kind]) : std::string(), bandBorders));
                const BorderMap grid = AllThinBorders();
                for (const auto& subLine : subs) {
                    ILine* sub = subLine.Get();
                    // A null sub-line ends the build by an exception instead of being skipped.
                    if (!sub)
                        throw SRunFailure{E_FAIL};
                    switch (id) {
                    case CC_JR_CODE:
                        cells.push_back(text(string(sub, 0), grid));
                        break;
                    case CC_JR_NAME:
                        cells.push_back(text(string(sub, 1), grid));
                        break;
                    case CC_JR_VOLUME:
                        // The labour volume is the job's own number of workers, not a cell of the
                        // sub-line, so the labour rows of one job show the same whole number.
                        // Machines and materials show their cell 4 with the six decimals of this
                        // column.
                        if (kind == SK_LABOUR) {
                            int workers = 0;
                            jobLine->GetBrigadesQuantity(&workers);
                            cells.push_back(text(std::to_string(workers), grid));
                        } else {
                            cells.push_back(number(doubleCell(sub, 4), grid));
                        }
                        break;
                    case CC_JR_UNIT:
                        cells.push_back(text(kind == SK_LABOUR ? Ansi(u"чел.") : string(sub, 2), grid));
                        break;
                    case CC_JR_DURATION:
                        // Cell numbers depend on the type of the line. Cell 12 is the duration of
                        // a labour line here, but the finish of a machine line and the start of a
                        // material line in the cases below, so a number must not be carried over
                        // from one kind to another.
                        cells.push_back(text(days(sub, kind == SK_LABOUR ? 12 : 7), grid));
                        break;
                    case CC_JR_START:
                        cells.push_back(text(date(sub, kind == SK_LABOUR ? 8 : kind == SK_MACHINE ? 11 : 12), grid));
                        break;
                    case CC_JR_FINISH:
                        cells.push_back(text(date(sub, kind == SK_LABOUR ? 9 : kind == SK_MACHINE ? 12 : 14), grid));
                        break;
                    // Columns with no figure for a sub-line, such as the job number, the performer
                    // or the completion, still take an empty cell to hold the row.
                    default:
                        cells.push_back(text(std::string(), grid));
                        break;
                    }
                }
            }
        }
        // The job list is the same for each column, so when no job can be reported the first
        // column already ends the build, with its caption in the table.
        if (rows == 0)
            return E_INVALIDARG;
    }
    return S_OK;
}

}  // namespace reports
