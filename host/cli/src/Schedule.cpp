/*
 * Turns a plan into plain rows and prints them for people or for other programs. ReadSchedule
 * takes the values out of the plan's objects once; PrintTable and PrintCsv then work from that
 * Schedule alone. An unset date stays nullopt until printing, where it leaves its cell in the row
 * empty. The table indents and cuts names, aligns columns and adds totals, while the CSV keeps
 * names whole, gives the level as a number and ends with lines about the project.
 */
#include "Schedule.h"

#include "ComTools.h"
#include "PlanSession.h"
#include "Text.h"

#include <algorithm>
#include <charconv>
#include <climits>

namespace korvelt {

namespace {

std::string ShowDate(const std::optional<SYSTEMTIME>& t) { return t ? FormatDate(*t) : std::string(); }
std::string ShowDateTime(const std::optional<SYSTEMTIME>& t) { return t ? FormatDateTime(*t) : std::string(); }
std::string IsoDate(const std::optional<SYSTEMTIME>& t) { return t ? FormatIsoDateTime(*t) : std::string(); }

// The cells of a job the schedule shows, in the order of kCellNames.
enum Cell { kNumber, kName, kDuration, kStart, kFinish, kEarlyStart, kEarlyFinish, kLateStart, kLateFinish,
            kTotalFloat, kFreeFloat, kCritical, kCost, kCompletion, kPerformedVolume, kPerformedCost,
            kPerformedFinish };
// A Cell is the index into this list, so a cell added to one goes into the other at the same
// place: kTotalFloat is 9, and the tenth name is TotalSlack.
const std::vector<std::u16string> kCellNames = {
    u"Number",        u"Name",           u"Duration",       u"StartDate",       u"FinishDate",
    u"StartDateEarly", u"FinishDateEarly", u"StartDateLate",  u"FinishDateLate",  u"TotalSlack",
    u"Slack",         u"Critical",       u"Cost",           u"CompletionPer",   u"PerformedVolume",
    u"PerformedCost", u"PerformedFinishDate"};

std::optional<SYSTEMTIME> Date(const CellReader& cells, Cell cell)
{
    SYSTEMTIME t{};
    if (cells.Date(cell, t))
        return t;
    return std::nullopt;
}

}  // namespace

// The date is taken only when the property exists, holds date data, answers exactly 1 to IsSet and
// gives its value; a failure on the way reads as not set.
std::optional<SYSTEMTIME> PropertyDate(const PlanSession& plan, std::u16string_view name)
{
    auto data = plan.FormProperty(name);
    kv::ComPtr<IDateTimeData> date;
    SYSTEMTIME t{};
    if (data && SUCCEEDED(data.As(&date)) && date && date->IsSet() == 1 && SUCCEEDED(date->GetValue(&t)))
        return t;
    return std::nullopt;
}

Schedule ReadSchedule(const PlanSession& plan)
{
    Schedule s;
    const auto jobs = plan.JobLines();
    s.rows.reserve(jobs.size());
    int topLevel = INT_MAX;
    std::vector<int> levels;
    levels.reserve(jobs.size());
    // A first pass finds the smallest level, since rows count theirs from it: jobs at levels 1, 2
    // and 3 become rows at 0, 1 and 2. This also keeps r.level from going below 0, on which the
    // indent in PrintTable relies.
    for (const auto& job : jobs) {
        int level = 0;
        job->GetLevel(&level);
        levels.push_back(level);
        topLevel = std::min(topLevel, level);
    }
    CellReader cells(kCellNames);
    for (size_t i = 0; i < jobs.size(); ++i) {
        ILine* job = jobs[i].Get();
        ScheduleRow r;
        r.level = levels[i] - topLevel;
        r.group = PlanSession::IsGroup(job);
        // The reads below are of the job taken last, so this comes before them.
        cells.Take(job);
        r.number = cells.Text(kNumber);
        r.name = cells.Text(kName);
        r.duration = cells.Text(kDuration);
        r.start = Date(cells, kStart);
        r.finish = Date(cells, kFinish);
        r.earlyStart = Date(cells, kEarlyStart);
        r.earlyFinish = Date(cells, kEarlyFinish);
        r.lateStart = Date(cells, kLateStart);
        r.lateFinish = Date(cells, kLateFinish);
        r.totalFloat = cells.Text(kTotalFloat);
        r.freeFloat = cells.Text(kFreeFloat);
        r.critical = cells.Int(kCritical) != 0;
        r.cost = cells.Double(kCost);
        r.completion = cells.Double(kCompletion);
        r.performedVolume = cells.Double(kPerformedVolume);
        r.performedCost = cells.Double(kPerformedCost);
        r.performedFinish = Date(cells, kPerformedFinish);
        s.rows.push_back(std::move(r));
    }
    s.projectStart = PropertyDate(plan, u"StartDate");
    s.projectFinish = PropertyDate(plan, u"FinishDate");
    // Without the property the duration stays empty, which PrintTable shows as a dash.
    if (auto d = plan.FormProperty(u"Duration")) {
        kv::Bstr text;
        d->get_String(&text);
        s.projectDuration = text.Utf8();
    }
    s.links = plan.LinkLines().size();
    return s;
}

// Makes the texts of all rows before printing any, since a column's width is known only once its
// widest cell is.
void PrintTable(const Schedule& s, std::FILE* out)
{
    struct Column {
        const char* title;
        size_t width;
        bool right;
    };
    std::vector<Column> columns = {{"№", 0, true},          {"Наименование", 0, false}, {"Длит.", 0, true},
                                   {"Начало", 0, false},    {"Окончание", 0, false},    {"Ран.нач.", 0, false},
                                   {"Ран.оконч.", 0, false}, {"Позд.нач.", 0, false},    {"Позд.оконч.", 0, false},
                                   {"Общ.рез.", 0, true},    {"Своб.рез.", 0, true},     {"Кр", 0, false},
                                   {"Стоимость", 0, true}};
    std::vector<std::vector<std::string>> cells;
    cells.reserve(s.rows.size());
    double total = 0;
    size_t critical = 0, leaves = 0;
    for (const auto& r : s.rows) {
        // The indent is added after the cut, so a name at level 3 can take 6 + 40 = 46 columns.
        const std::string name = std::string(size_t(r.level) * 2, ' ') + Truncate(r.name, 40);
        cells.push_back({r.number, name, r.duration, ShowDateTime(r.start), ShowDateTime(r.finish),
                         ShowDate(r.earlyStart), ShowDate(r.earlyFinish), ShowDate(r.lateStart),
                         ShowDate(r.lateFinish), r.totalFloat, r.freeFloat, r.critical ? "*" : "",
                         FormatMoney(r.cost)});
        // Groups are printed but left out of the sums, so that a cost shown on a group is not
        // added to those of the jobs under it.
        if (!r.group) {
            ++leaves;
            total += r.cost;
            critical += r.critical ? 1 : 0;
        }
    }
    for (size_t c = 0; c < columns.size(); ++c) {
        // The title sets the least width. Widths are in code points, not bytes: "№" is three bytes
        // but one column.
        columns[c].width = DisplayWidth(columns[c].title);
        for (const auto& row : cells)
            columns[c].width = std::max(columns[c].width, DisplayWidth(row[c]));
    }
    auto printRow = [&](const std::vector<std::string>& row) {
        std::string line;
        for (size_t c = 0; c < columns.size(); ++c) {
            if (c)
                line += "  ";
            line += columns[c].right ? PadLeft(row[c], columns[c].width) : PadRight(row[c], columns[c].width);
        }
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        std::fprintf(out, "%s\n", line.c_str());
    };
    std::vector<std::string> header;
    size_t width = 0;
    for (const auto& c : columns) {
        header.push_back(c.title);
        width += c.width + 2;
    }
    printRow(header);
    std::string rule;
    // Starts at 2 because `width` counts a gap after the last column too: widths 3 and 5 give 12,
    // and the rule is 3 + 2 + 5 = 10 long.
    for (size_t i = 2; i < width; ++i)
        rule += "-";
    std::fprintf(out, "%s\n", rule.c_str());
    for (const auto& row : cells)
        printRow(row);
    std::fprintf(out, "%s\n", rule.c_str());
    std::fprintf(out, "Начало проекта:     %s\n", ShowDate(s.projectStart).c_str());
    std::fprintf(out, "Окончание проекта:  %s\n",
                 s.projectFinish ? ShowDateTime(s.projectFinish).c_str() : "план не рассчитан");
    std::fprintf(out, "Продолжительность:  %s дн\n", s.projectDuration.empty() ? "-" : s.projectDuration.c_str());
    std::fprintf(out, "Работ: %zu, связей: %zu, на критическом пути: %zu\n", leaves, s.links, critical);
    std::fprintf(out, "Стоимость работ:    %s\n", FormatMoney(total).c_str());
}

void PrintCsv(const Schedule& s, std::FILE* out)
{
    std::fprintf(out, "Number;Name;Level;Group;Duration;StartDate;FinishDate;StartDateEarly;FinishDateEarly;"
                      "StartDateLate;FinishDateLate;TotalSlack;Slack;Critical;Cost;"
                      "CompletionPer;PerformedVolume;PerformedCost;PerformedFinishDate\n");
    // As "%.2f" and "%.6g" write them in the C locale.
    auto number = [](double v, std::chars_format format, int precision) {
        // The largest double has 309 digits before the point, so with a sign, the point and two
        // decimals it takes 313 and always fits. to_chars ignores the locale: 1234.5 gives
        // 1234.50, and 1234567 in the general form gives 1.23457e+06.
        char text[400];
        const auto written = std::to_chars(text, text + sizeof text, v, format, precision);
        return std::string(text, written.ptr);
    };
    for (const auto& r : s.rows) {
        // Must keep the order of the header line above. Texts from the plan go through CsvField;
        // the numbers, flags and dates made here hold no separator, quote or line break.
        const std::string fields[] = {CsvField(r.number),
                                      CsvField(r.name),
                                      std::to_string(r.level),
                                      r.group ? "1" : "0",
                                      CsvField(r.duration),
                                      IsoDate(r.start),
                                      IsoDate(r.finish),
                                      IsoDate(r.earlyStart),
                                      IsoDate(r.earlyFinish),
                                      IsoDate(r.lateStart),
                                      IsoDate(r.lateFinish),
                                      CsvField(r.totalFloat),
                                      CsvField(r.freeFloat),
                                      r.critical ? "1" : "0",
                                      number(r.cost, std::chars_format::fixed, 2),
                                      number(r.completion, std::chars_format::fixed, 2),
                                      number(r.performedVolume, std::chars_format::general, 6),
                                      number(r.performedCost, std::chars_format::fixed, 2),
                                      IsoDate(r.performedFinish)};
        std::string line;
        for (const auto& f : fields) {
            // The first field is known by its address, which works because `f` is a reference into
            // the array and not a copy.
            if (&f != &fields[0])
                line += ';';
            line += f;
        }
        std::fprintf(out, "%s\n", line.c_str());
    }
    // These lines follow the rows and have two fields, so a program reading the table has to tell
    // them by the # in front. An unset date leaves nothing after the separator.
    std::fprintf(out, "#ProjectStart;%s\n#ProjectFinish;%s\n#ProjectDuration;%s\n", IsoDate(s.projectStart).c_str(),
                 IsoDate(s.projectFinish).c_str(), CsvField(s.projectDuration).c_str());
}

}  // namespace korvelt
