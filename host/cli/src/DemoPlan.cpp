/*
 * Fills a new plan through the insert functions of Edits, either from the fixed tables below or
 * from a network drawn by a small pseudo-random generator. The tables name jobs by row and the
 * generated network by node index; both builders keep the inserted lines under that key and look
 * up parents and link ends there. So a group has to come before its members, and a link after both
 * of its jobs. The plan is recalculated once, after the last line is in.
 */
#include "DemoPlan.h"

#include "Edits.h"
#include "PlanSession.h"
#include "Progress.h"
#include "Text.h"

#include "idl/QMJobLineLibrary.h"

#include <kvcom/variant.h>

#include <map>

namespace korvelt {

// Clears the time of day and lets the DATE day count carry over month and year ends: 30 January
// plus 3 is 2 February. The result stands at midnight, and negative days go back.
SYSTEMTIME AddDays(const SYSTEMTIME& t, int days)
{
    DATE d = 0;
    SYSTEMTIME day = t;
    day.wHour = day.wMinute = day.wSecond = day.wMilliseconds = 0;
    SystemTimeToVariantTime(&day, &d);
    SYSTEMTIME out{};
    VariantTimeToSystemTime(d + days, &out);
    return out;
}

namespace {

// A group row leaves duration, volume and unit blank: BuildDemoPlan writes no unit or volume for
// it, and InsertJob skips an empty duration.
struct DemoJob {
    // The key that resources, constraints and links refer to; it has to be unique, as a repeated
    // row would replace the earlier line in the map.
    int row;
    int group;  // the row of its group; 0 for a group itself
    const char* name;
    const char* duration;
    double volume;
    const char* unit;
};

// Rows of the table; the plan numbers them by group ("1", "1.1", ...).
const DemoJob kJobs[] = {
    {1, 0, "Подготовка площадки", "", 0, ""},
    {2, 1, "Геодезическая разбивка", "2дн", 1, "объект"},
    {3, 1, "Расчистка и планировка площадки", "4дн", 2400, "м2"},
    {4, 1, "Устройство временных дорог", "3дн", 350, "м2"},
    {5, 1, "Временное ограждение и бытовой городок", "3дн", 220, "м"},
    {6, 0, "Фундаменты", "", 0, ""},
    {7, 6, "Разработка котлована", "6дн", 1800, "м3"},
    {8, 6, "Устройство песчаной подушки", "2дн", 160, "м3"},
    {9, 6, "Армирование фундаментов", "5дн", 18, "т"},
    {10, 6, "Бетонирование фундаментов", "4дн", 240, "м3"},
    {11, 6, "Гидроизоляция фундаментов", "3дн", 520, "м2"},
    {12, 6, "Обратная засыпка пазух", "2дн", 600, "м3"},
    {13, 0, "Каркас", "", 0, ""},
    {14, 13, "Монтаж колонн", "8дн", 64, "шт"},
    {15, 13, "Монтаж ригелей и плит перекрытия", "10дн", 210, "шт"},
    {16, 13, "Кладка наружных стен", "12дн", 380, "м3"},
    {17, 0, "Кровля", "", 0, ""},
    {18, 17, "Монтаж стропильной системы", "5дн", 14, "м3"},
    {19, 17, "Устройство кровельного покрытия", "6дн", 900, "м2"},
    {20, 0, "Инженерные сети", "", 0, ""},
    {21, 20, "Электромонтажные работы", "10дн", 2600, "м"},
    {22, 20, "Водопровод и канализация", "8дн", 640, "м"},
    {23, 20, "Отопление и вентиляция", "9дн", 48, "шт"},
    {24, 0, "Отделка", "", 0, ""},
    {25, 24, "Штукатурные работы", "8дн", 3100, "м2"},
    {26, 24, "Устройство полов", "6дн", 1450, "м2"},
    {27, 24, "Малярные работы", "7дн", 3100, "м2"},
    {28, 24, "Благоустройство территории", "5дн", 1200, "м2"},
};

// The ends are row keys, not the numbers the plan shows: row 7 is the job numbered 2.1.
struct DemoLink {
    int from, to;
    LinkKind kind;
    int lag;
};

// These go in through InsertLink, which does not look for cycles, groups or duplicates. Here from
// is lower than to in each row, which keeps the network free of cycles; a new row should keep that
// order and join jobs only.
const DemoLink kLinks[] = {
    {2, 3, LinkKind::FinishStart, 0},   {3, 4, LinkKind::FinishStart, 0},   {3, 5, LinkKind::StartStart, 1},
    {4, 7, LinkKind::FinishStart, 0},   {5, 7, LinkKind::FinishStart, 0},   {7, 8, LinkKind::FinishStart, 0},
    {8, 9, LinkKind::FinishStart, 0},   {9, 10, LinkKind::FinishStart, 0},  {10, 11, LinkKind::FinishStart, 2},
    {11, 12, LinkKind::FinishStart, 0}, {10, 14, LinkKind::FinishStart, 3}, {14, 15, LinkKind::StartStart, 3},
    {15, 16, LinkKind::StartStart, 4},  {15, 18, LinkKind::FinishStart, 0}, {18, 19, LinkKind::FinishStart, 0},
    {16, 21, LinkKind::FinishStart, 0}, {16, 22, LinkKind::StartStart, 2},  {22, 23, LinkKind::StartStart, 2},
    {19, 25, LinkKind::FinishStart, 0}, {21, 25, LinkKind::FinishStart, 0}, {23, 25, LinkKind::FinishStart, 0},
    {25, 26, LinkKind::FinishStart, 0}, {26, 27, LinkKind::FinishStart, 0}, {27, 28, LinkKind::StartStart, 2},
    {12, 28, LinkKind::FinishStart, 0},
};

// One resource line of a job; a job with several resources has a row for each.
struct DemoResource {
    int job;
    NewResource resource;
};

const DemoResource kResources[] = {
    {2, {u"Затраты", "1-100", "Геодезист", "чел.-ч", 16, 650}},
    {3, {u"Машина", "070149", "Бульдозер 79 кВт", "маш.-ч", 0.012, 2100}},
    {3, {u"Затраты", "1-200", "Рабочий-строитель", "чел.-ч", 0.02, 420}},
    {4, {u"Материал", "408-0122", "Щебень фракции 20-40", "м3", 0.25, 1450}},
    {4, {u"Машина", "120907", "Каток дорожный", "маш.-ч", 0.04, 1900}},
    {5, {u"Материал", "101-1530", "Профлист С8", "м2", 2.1, 480}},
    {7, {u"Машина", "060248", "Экскаватор 0,65 м3", "маш.-ч", 0.028, 2600}},
    {7, {u"Машина", "400001", "Автосамосвал 10 т", "маш.-ч", 0.045, 1700}},
    {8, {u"Материал", "408-0015", "Песок природный", "м3", 1.15, 620}},
    {9, {u"Материал", "204-0021", "Арматура А500С", "т", 1.02, 68000}},
    {9, {u"Затраты", "1-380", "Арматурщик", "чел.-ч", 28, 480}},
    {10, {u"Материал", "401-0066", "Бетон В25", "м3", 1.015, 5900}},
    {10, {u"Машина", "050102", "Автобетононасос", "маш.-ч", 0.05, 4200}},
    {10, {u"Затраты", "1-390", "Бетонщик", "чел.-ч", 1.6, 470}},
    {11, {u"Материал", "101-2478", "Мастика битумная", "т", 0.003, 52000}},
    {12, {u"Машина", "070149", "Бульдозер 79 кВт", "маш.-ч", 0.01, 2100}},
    {14, {u"Машина", "021141", "Кран автомобильный 25 т", "маш.-ч", 1.4, 3800}},
    {14, {u"Затраты", "1-400", "Монтажник", "чел.-ч", 6, 520}},
    {15, {u"Машина", "021141", "Кран автомобильный 25 т", "маш.-ч", 0.8, 3800}},
    {15, {u"Материал", "403-8010", "Плита перекрытия ПК", "шт", 1, 21500}},
    {16, {u"Материал", "404-0005", "Кирпич керамический", "тыс.шт", 0.394, 16500}},
    {16, {u"Затраты", "1-360", "Каменщик", "чел.-ч", 5.2, 500}},
    {18, {u"Материал", "102-0061", "Брус хвойный", "м3", 1.05, 14500}},
    {19, {u"Материал", "101-4471", "Металлочерепица", "м2", 1.12, 690}},
    {21, {u"Материал", "501-8210", "Кабель ВВГнг 3x2,5", "м", 1.02, 95}},
    {21, {u"Затраты", "1-410", "Электромонтажник", "чел.-ч", 0.35, 540}},
    {22, {u"Материал", "507-2201", "Труба ПП 110", "м", 1.01, 310}},
    {23, {u"Материал", "301-1101", "Радиатор биметаллический", "шт", 1, 7400}},
    {25, {u"Материал", "402-0004", "Штукатурная смесь", "т", 0.017, 9800}},
    {25, {u"Затраты", "1-320", "Штукатур", "чел.-ч", 0.55, 450}},
    {26, {u"Материал", "402-0010", "Стяжка цементная", "м3", 0.05, 6100}},
    {27, {u"Материал", "101-1811", "Краска водно-дисперсионная", "кг", 0.3, 210}},
    {28, {u"Материал", "016-0001", "Газонная смесь", "кг", 0.04, 380}},
    {28, {u"Машина", "030101", "Погрузчик фронтальный", "маш.-ч", 0.01, 2300}},
};

// Constraints: a date relative to the project start in calendar days.
struct DemoConstraint {
    int job;
    JobSide side;
    // 0 is the start itself; with a start on 1 March, 7 gives 8 March.
    int day;
};

const DemoConstraint kConstraints[] = {
    {4, JS_NOT_EARLIER, 7},    // the road waits for the permit of the road authority
    {22, JS_NOT_EARLIER, 59},  // the water company connects the site not before then
    {23, JS_NOT_LATER, 150},   // heating before the cold season
};

}  // namespace

void BuildDemoPlan(PlanSession& plan, const SYSTEMTIME& start)
{
    // Lines by row. at() throws for a row not inserted yet, so a table that names a member before
    // its group stops the build.
    std::map<int, kv::ComPtr<ILine>> jobs;
    int groups = 0, inGroup = 0;
    for (const DemoJob& j : kJobs) {
        ILine* parent = j.group ? jobs.at(j.group).Get() : plan.Jobs();
        // The counters follow the table order, so members have to stand right after their own
        // group: row 6 raises groups to 2 and clears inGroup, and row 7 then becomes 2.1.
        const std::string number =
            j.group ? std::to_string(groups) + "." + std::to_string(++inGroup) : std::to_string(++groups);
        if (!j.group)
            inGroup = 0;
        auto line = InsertJob(plan, parent, number, j.name, j.duration);
        if (j.group) {
            SetCell(line.Get(), "Unit", j.unit);
            // Replaces the one unit of volume that InsertJob wrote together with the duration.
            SetCell(line.Get(), "Volume", std::to_string(j.volume));
        }
        jobs[j.row] = line;
    }
    for (const DemoResource& r : kResources)
        AddResource(plan, jobs.at(r.job).Get(), r.resource);
    for (const DemoConstraint& c : kConstraints) {
        ILine* job = jobs.at(c.job).Get();
        SetCell(job, "ConstraintDate", FormatDate(AddDays(start, c.day)));
        SetCell(job, "Side", std::to_string(static_cast<int>(c.side)));
    }
    for (const DemoLink& l : kLinks)
        InsertLink(plan, jobs.at(l.from).Get(), jobs.at(l.to).Get(), l.kind, l.lag);
    plan.Recalculate();
}

// Works on plain data without a plan. Group nodes are opened as the job count reaches them, and a
// job links only to earlier jobs, so the network has no cycles. jobs has to be zero or more, as it
// is cast to an unsigned size.
GeneratedNetwork GenerateNetwork(long jobs, uint32_t seed, const GenerateShape& shape)
{
    // A small linear congruential generator: the same plan on every machine.
    uint32_t state = seed ? seed : 1;
    // The product wraps at 32 bits by the rule for unsigned numbers. The low 8 bits are shifted
    // out because in such a generator they repeat after short periods. bound must not be 0. The
    // order of the calls is part of the result: one more draw anywhere changes what follows.
    auto next = [&state](uint32_t bound) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    };
    constexpr long kGroupSize = 100;
    constexpr long kWindow = 20;
    GeneratedNetwork net;
    std::vector<int> leaves;
    leaves.reserve(static_cast<size_t>(jobs));
    int section = -1, group = -1;
    long groups = 0, sections = 0;
    std::string groupNumber;
    for (long i = 0; i < jobs; ++i) {
        // A group opens at jobs 0, 100, 200 and so on, so 250 jobs give groups of 100, 100 and 50.
        if (i % kGroupSize == 0) {
            std::string prefix;
            if (shape.groupsPerSection > 0) {
                if (groups % shape.groupsPerSection == 0) {
                    section = static_cast<int>(net.nodes.size());
                    ++sections;
                    net.nodes.push_back({-1, true, 0, std::to_string(sections), "Раздел " + std::to_string(sections)});
                }
                prefix = std::to_string(sections) + ".";
            }
            ++groups;
            // With two groups per section the first three groups are numbered 1.1, 1.2 and 2.1,
            // while the name of the third still counts 3.
            groupNumber = prefix + std::to_string(shape.groupsPerSection > 0 ? (groups - 1) % shape.groupsPerSection + 1
                                                                               : groups);
            group = static_cast<int>(net.nodes.size());
            net.nodes.push_back({shape.groupsPerSection > 0 ? section : -1, true, 0, groupNumber,
                                 "Этап " + std::to_string(groups)});
        }
        const int job = static_cast<int>(net.nodes.size());
        net.nodes.push_back({group, false, 1 + static_cast<int>(next(10)),
                             groupNumber + "." + std::to_string(i % kGroupSize + 1), "Работа " + std::to_string(i + 1)});
        if (i > 0) {
            const long links = 1 + static_cast<long>(next(2));
            long last = -1;
            for (long k = 0; k < links; ++k) {
                // Reaches back 1 to 20 jobs, less near the start: job 3 can only reach jobs 0 to
                // 2.
                const long back = 1 + static_cast<long>(next(static_cast<uint32_t>(std::min(i, kWindow))));
                // The second draw may hit the same job; it is skipped, so that a pair is linked
                // once. Comparing with the last one is enough for at most two links.
                if (i - back == last)
                    continue;
                last = i - back;
                const bool startStart = next(5) == 0;
                // leaves turns a job count into a node index, since groups and sections take up
                // nodes too.
                net.links.push_back({leaves[static_cast<size_t>(i - back)], job,
                                     startStart ? LinkKind::StartStart : LinkKind::FinishStart,
                                     startStart ? 1 + static_cast<int>(next(3)) : 0});
            }
        }
        leaves.push_back(job);
    }
    return net;
}

// Nodes and lines run in step, so a node index is also the index of its line. progress may be
// null.
void GeneratePlan(PlanSession& plan, long jobs, uint32_t seed, Progress* progress, const GenerateShape& shape)
{
    const GeneratedNetwork net = GenerateNetwork(jobs, seed, shape);
    // The new lines hold their values: the cells are written into them, not
    // into a data object each.
    BulkCells cells(plan.Types());
    std::vector<kv::ComPtr<ILine>> lines;
    lines.reserve(net.nodes.size());
    size_t nextLink = 0;
    long made = 0;
    if (progress)
        progress->Begin("Создание работ", jobs);
    for (size_t n = 0; n < net.nodes.size(); ++n) {
        const GeneratedNode& node = net.nodes[n];
        ILine* parent = node.parent < 0 ? plan.Jobs() : lines[static_cast<size_t>(node.parent)].Get();
        lines.push_back(InsertJob(plan, parent, node.number, node.name,
                                  node.group ? std::string() : std::to_string(node.days) + "дн", &cells));
        if (node.group)
            continue;
        ILine* job = lines.back().Get();
        if (shape.resources) {
            // Rates vary with the job but draw nothing from the generator, so
            // the network stays that of the plain shape.
            const double step = static_cast<double>(made % 7);
            AddResource(plan, job, {u"Материал", "401-0066", "Бетон В25", "м3", 1 + 0.25 * step, 5900}, &cells);
            AddResource(plan, job, {u"Машина", "021141", "Кран автомобильный 25 т", "маш.-ч", 0.5 + 0.1 * step, 3800},
                        &cells);
            AddResource(plan, job, {u"Затраты", "1-390", "Бетонщик", "чел.-ч", 4 + step, 470}, &cells);
        }
        // The links are sorted by their target job, so one pass over them serves the whole plan:
        // each job takes the links that end at it and stops at the first of a later one. A link
        // out of that order would hold up the rest.
        for (; nextLink < net.links.size() && net.links[nextLink].to == static_cast<int>(n); ++nextLink) {
            const GeneratedLink& l = net.links[nextLink];
            InsertLink(plan, lines[static_cast<size_t>(l.from)].Get(), job, l.kind, l.lagDays, &cells);
        }
        if (progress)
            progress->Step(++made);
    }
    if (progress)
        progress->End();
    plan.Recalculate();
}

}  // namespace korvelt
