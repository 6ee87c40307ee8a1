/*
 * Reads one "ExpenseTable" into job lines under a section job, together with their labour,
 * resource, cost and link lines. ReadExchangeExpenseTable first loads the price conversion tables
 * if the options ask for them, then hands the selected positions, in document order, to the reader
 * for expenses, resources or freight. ReaderState is shared by these readers: they look up factors
 * in its tables and add to its job lists. Linking the jobs and adding the document's extra costs
 * come last, because they work from those finished lists. ExchangeError ends the read; lines
 * inserted by then are not taken back here.
 */
#include "exchange/ravix/ExpenseTableReader.h"

#include "common/NumberText.h"
#include "exchange/ModuleServices.h"
#include "exchange/ravix/ExchangeWriter.h"
#include "helpers/Numeric.h"
#include "idl/QMJobLineLibrary.h"
#include "recalc/CellAccess.h"

#include <kvcom/module.h>
#include <kvcom/text.h>

#include <map>
#include <vector>

namespace osgard {

namespace {

// Options are compared with this text exactly; any other spelling counts as no.
constexpr const char16_t* kYesText = u"Да";

// Insertion flags of the three kinds of line.
constexpr int kListLineFlags = ISS_CREATE | ISS_INIT | ISS_INSERT | ISS_RETURN_LINE | ISS_RETURN_ID;
constexpr int kSubLineFlags = kListLineFlags | ISS_NOTIFY;
constexpr int kLinkFlags = ISS_CREATE | ISS_INIT | ISS_INSERT | ISS_NOTIFY | ISS_RETURN_LINE;

// The values index PriceTables::prices, so a new kind also needs a larger array there.
enum class PriceKind { Salary, Machine, Material };

// The factor multiplies a base, so 0.15 stands for 15 percent of it. The description becomes the
// name of the cost line that is added.
struct TableRow {
    double factor = 0;
    std::u16string description;
};

// Rows of a conversion table, held either by definer number or by work type. Two maps are needed
// because a row is filed under one kind of key only.
template <class Value>
struct KeyedRows {
    std::map<int, Value> byDefiner;
    std::map<std::u16string, Value> byWorkType;

    // The first match: definer 0, the work type, the definer number.
    const Value* Find(const std::u16string& workType, int definer) const
    {
        // ReadRowOptions gives definer 0 to a row bound to neither key, so a general row wins over
        // specific ones. With 1.1 under 0 and 1.3 under 5, a position with definer 5 gets 1.1.
        if (auto it = byDefiner.find(0); it != byDefiner.end())
            return &it->second;
        if (!workType.empty())
            if (auto it = byWorkType.find(workType); it != byWorkType.end())
                return &it->second;
        // Definer 0 means that the position names none, and key 0 has already been tried above.
        if (definer != 0)
            if (auto it = byDefiner.find(definer); it != byDefiner.end())
                return &it->second;
        return nullptr;
    }
    void Put(bool keyedByWorkType, const std::u16string& workType, int definer, const Value& value)
    {
        // The work type takes precedence: a row marked for both keys is filed under its work type
        // and its definer is dropped. A later row with the same key replaces the earlier one.
        if (keyedByWorkType)
            byWorkType[workType] = value;
        else
            byDefiner[definer] = value;
    }
};

// The price conversion tables of one call.
struct PriceTables {
    KeyedRows<double> prices[3];
    KeyedRows<TableRow> profit, overhead;
    std::vector<TableRow> extraCosts;

    // No matching row gives 1, which leaves the price as it is. This also holds when no table was
    // read at all.
    double Factor(PriceKind kind, const std::u16string& workType, int definer) const
    {
        const double* found = prices[int(kind)].Find(workType, definer);
        return found ? *found : 1.0;
    }
};

struct PositionKey {
    std::u16string workType;
    int definer = 0;
};

// Uses the writer's exception type, so both directions of the exchange report a bare code in the
// same way.
void Raise(HRESULT hr) { throw ExchangeError{hr}; }

// The next (or previous) sibling that is an element, past blank text and
// comments; an empty wrapper when there is none.
CXmlNode ElementBeside(const CXmlNode& node, bool forward)
{
    CXmlNode out;
    if (!node.IsValid())
        return out;
    kv::ComPtr<IXMLDOMNode> at(node.Node());
    for (;;) {
        kv::ComPtr<IXMLDOMNode> next;
        if ((forward ? at->get_nextSibling(next.GetAddressOf()) : at->get_previousSibling(next.GetAddressOf())) !=
                S_OK ||
            !next)
            return out;
        DOMNodeType type = NODE_INVALID;
        next->get_nodeType(&type);
        if (type == NODE_ELEMENT) {
            out.Attach(next.Get());
            return out;
        }
        at = next;
    }
}

// Needed because the last child may be blank text or a comment. GetLastChild then succeeds with an
// invalid wrapper, and the search goes back over the raw DOM nodes until Attach accepts one. No
// element at all gives an empty wrapper.
CXmlNode LastElementChild(const CXmlNode& node)
{
    CXmlNode last;
    if (node.GetLastChild(&last) != S_OK)
        return CXmlNode();
    if (last.IsValid())
        return last;
    // The last child is blank text or a comment: step back from it.
    kv::ComPtr<IXMLDOMNode> at;
    node.Node()->get_lastChild(at.GetAddressOf());
    while (at) {
        kv::ComPtr<IXMLDOMNode> previous;
        if (at->get_previousSibling(previous.GetAddressOf()) != S_OK || !previous)
            break;
        CXmlNode candidate;
        if (candidate.Attach(previous.Get()) == S_OK)
            return candidate;
        at = previous;
    }
    return CXmlNode();
}

// Missing elements leave an empty work type and definer 0. Such a position can match only rows
// filed under definer 0.
PositionKey ReadPositionKey(const CXmlNode& position)
{
    PositionKey key;
    CXmlNode common = ChildNamed(position, u"Common");
    if (!common.IsValid())
        return key;
    if (CXmlNode workType = ChildNamed(common, u"WorkType"); workType.IsValid())
        key.workType = AttrText(workType, u"value");
    if (CXmlNode definer = ChildNamed(common, u"Definer"); definer.IsValid())
        key.definer = AttrInt(definer, u"value");
    return key;
}

struct TableRowOptions {
    std::u16string source, type, workType;
    bool byWorkType = false, byDefiner = false;
    int definer = 0;
    double factor = 0;
};

// Collects the options of one table row. If a name occurs twice, the later value stays.
TableRowOptions ReadRowOptions(const CXmlNode& row)
{
    TableRowOptions o;
    for (const ExchangeOption& option : ReadExchangeOptions(row)) {
        const std::u16string& v = option.value;
        if (option.name == u"source")
            o.source = v;
        else if (option.name == u"type")
            o.type = v;
        else if (option.name == u"worktype")
            o.workType = v;
        else if (option.name == u"byworktype")
            o.byWorkType = v == kYesText;
        else if (option.name == u"bydefiner")
            o.byDefiner = v == kYesText;
        else if (option.name == u"definer")
            o.definer = LeadingInt(v);
        else if (option.name == u"factor")
            o.factor = ExchangeReal(v);
    }
    // The keys are cleared after the loop because the options may come in any order: "definer" can
    // be read before "bydefiner" says whether it counts. A row with neither flag ends up as the
    // general row, definer 0.
    if (!o.byDefiner)
        o.definer = 0;
    if (!o.byWorkType)
        o.workType.clear();
    return o;
}

// Rows of any type other than "factor" are passed over before their options are read.
template <class F>
void ForEachFactorRow(const CXmlNode& table, F&& visit)
{
    CXmlNode positions = ChildNamed(table, u"Positions");
    ForEachChildNamed(positions, u"Position", [&](const CXmlNode& row) {
        if (AttrText(row, u"type") == u"factor")
            visit(row, ReadRowOptions(row));
    });
}

// Two different tables feed this: the one right after the expense table gives prices, profit and
// overhead, and the document's own table gives the extra costs. Either may be missing without an
// error.
void ReadPriceTables(const CXmlNode& expenseTable, const ExpenseTableOptions& options, PriceTables& tables)
{
    // Only the very next element is looked at. If it is not a "PriceConvertTable", the section has
    // no table, even if one follows later.
    CXmlNode sectionTable = ElementBeside(expenseTable, true);
    BSTR name = nullptr;
    // The name is compared before it is freed below, and a failing GetName stops the test before
    // the pointer is used.
    const bool isTable = sectionTable.GetName(&name) == S_OK &&
                         std::u16string_view(name, kv::StrLen(name)) == u"PriceConvertTable";
    SysFreeString(name);
    if (isTable)
        ForEachFactorRow(sectionTable, [&](const CXmlNode& row, const TableRowOptions& o) {
            // Price rows count only with source "source"; the profit and overhead rows below are
            // taken whatever their source.
            if (o.source == u"source") {
                const PriceKind kinds[] = {PriceKind::Salary, PriceKind::Machine, PriceKind::Material};
                const char16_t* names[] = {u"salary", u"machine", u"material"};
                for (int i = 0; i < 3; ++i)
                    if (o.type == names[i])
                        tables.prices[int(kinds[i])].Put(o.byWorkType, o.workType, o.definer, o.factor);
            }
            if (options.overheadFromTable && (o.type == u"profit" || o.type == u"overhead"))
                (o.type == u"profit" ? tables.profit : tables.overhead)
                    .Put(o.byWorkType, o.workType, o.definer, TableRow{o.factor, AttrText(row, u"description")});
        });

    if (!options.extraCostsFromTable)
        return;
    // The document's table is sought among the children of "Sections", two levels above the
    // expense table.
    CXmlNode section, sections;
    if (expenseTable.GetParent(&section) != S_OK || section.GetParent(&sections) != S_OK || !sections.IsValid())
        return;
    // The document's table: backwards from the last child of "Sections",
    // that child itself not taken.
    CXmlNode last = LastElementChild(sections), table;
    if (!last.IsValid() || last.FindPrevSibling(u"PriceConvertTable", &table) != S_OK || !table.IsValid())
        return;
    // The rows keep their document order, which matters because AddDocumentCosts applies them one
    // after another. Work type and definer play no part here.
    ForEachFactorRow(table, [&](const CXmlNode& row, const TableRowOptions& o) {
        if (o.type == u"winterrise" || o.type == u"temporarybuilding" || o.type == u"vat")
            tables.extraCosts.push_back({o.factor, AttrText(row, u"description")});
    });
}

// JobOf and LineOf switch between the two interfaces of the same line. Null in gives null out, so
// their results can go straight into InsertExchangeLine, which accepts a null parent.
kv::ComPtr<IPlanJobLine> JobOf(ILine* line)
{
    kv::ComPtr<IPlanJobLine> job;
    if (!line || line->QueryInterface(IPlanJobLine::iid, job.PutVoid()) != S_OK)
        job = nullptr;
    return job;
}

kv::ComPtr<ILine> LineOf(IPlanJobLine* job)
{
    kv::ComPtr<ILine> line;
    if (!job || job->QueryInterface(ILine::iid, line.PutVoid()) != S_OK)
        line = nullptr;
    return line;
}

struct PositionTexts {
    std::u16string code, name, unit, modelGuid, binding, ifcGuid;
};

// The first three texts come from the inner element, the last three from the position itself. The
// order must follow the fields of PositionTexts, since they are filled by place.
PositionTexts ReadTexts(const CXmlNode& position, const CXmlNode& element)
{
    return {AttrText(element, u"code"),        AttrText(element, u"name"),    AttrText(element, u"unit"),
            AttrText(position, u"modelguid"), AttrText(position, u"binding"), AttrText(position, u"ifcguid")};
}

// A "Работа" line under the section job with the position's texts, volume,
// one brigade and machine, its own identifier as GUID and the report date.
kv::ComPtr<IPlanJobLine> NewJob(const ExchangeTargets& targets, ILine* sectionJob, const PositionTexts& texts,
                                double volume, IForm* form)
{
    kv::ComPtr<ILine> line = InsertExchangeLine(sectionJob, targets.types, u"Работа", ExchangeLineKind::ListLine);
    kv::ComPtr<IPlanJobLine> job = JobOf(line.Get());
    // A job that cannot be created ends the whole read, because the other lines of the position
    // hang on it. Lines below a job are merely skipped when their insertion fails.
    if (!job)
        Raise(E_FAIL);
    job->SetText1(kv::Bstr(texts.modelGuid));
    job->SetText2(kv::Bstr(texts.binding));
    job->SetText3(kv::Bstr(texts.ifcGuid));
    job->SetCode(kv::Bstr(texts.code));
    job->SetName(kv::Bstr(texts.name));
    job->SetUnit(kv::Bstr(texts.unit));
    job->SetVolume(volume);
    job->SetBrigadesQuantity(1);
    job->SetMachinesQuantity(1);
    GUID id{};
    line->GetID(&id);
    job->SetGUID(id);
    return job;
}

// Gives a job without labour rows a workers' line with zero rate and price. It is inserted ahead
// of the job's other sub-lines.
void AddDefaultWorkersLine(IPlanJobLine* job, ITypeManager2* types)
{
    kv::ComPtr<ILine> line =
        InsertExchangeLine(LineOf(job).Get(), types, u"Затраты", ExchangeLineKind::SubLine, true);
    if (!line)
        return;
    PutCellText(line.Get(), u"Code", u"1");
    PutCellText(line.Get(), u"Name", u"Трудозатраты рабочих");
    PutCellText(line.Get(), u"Unit", u"чел.-ч");
    PutCellDouble(line.Get(), u"Rate", 0);
    PutCellDouble(line.Get(), u"Price", 0);
}

// The cost is meant for one unit of the job's volume; callers have done any division before they
// call.
void AddExtraCost(IPlanJobLine* job, ITypeManager2* types, const std::u16string& name, double cost)
{
    kv::ComPtr<ILine> line = InsertExchangeLine(LineOf(job).Get(), types, u"Доп_затраты", ExchangeLineKind::SubLine);
    if (!line)
        return;
    PutCellText(line.Get(), u"Name", name);
    PutCellDouble(line.Get(), u"LinkVolume", 1);
    PutCellDouble(line.Get(), u"Cost", cost);
}

double JobValue(IPlanJobLine* job, HRESULT (IPlanJobLine::*get)(double*))
{
    double value = 0;
    if (FAILED((job->*get)(&value)))
        value = 0;
    return value;
}

// The model texts are left out for a line below a resource's own job, because NewJob has already
// put them on that job.
void PutTexts(ILine* line, const PositionTexts& texts, bool withModelTexts)
{
    if (withModelTexts) {
        PutCellText(line, u"Text1", texts.modelGuid);
        PutCellText(line, u"Text2", texts.binding);
        PutCellText(line, u"Text3", texts.ifcGuid);
    }
    PutCellText(line, u"Code", texts.code);
    PutCellText(line, u"Name", texts.name);
    PutCellText(line, u"Unit", texts.unit);
}

// Other types, a missing one included, count as ordinary materials.
bool IsSpecialMaterial(const std::u16string& type)
{
    return type == u"unaccounted" || type == u"equipment" || type == u"unaccountedinbase" ||
           type == u"equipmentinbase";
}

// Holds references and bare pointers to the caller's arguments, so it must not outlive the call.
// It is initialised by place, so the order of the fields matters.
struct ReaderState {
    const ExchangeTargets& targets;
    const ExpenseTableOptions& options;
    ILine* sectionJob;
    IForm* form;
    PriceTables tables;
    // Identifiers of the jobs in reading order, whatever their kind, for LinkJobs. The list below
    // holds only expense jobs, the ones that get the document's extra costs.
    std::vector<GUID> jobIds;
    std::vector<kv::ComPtr<IPlanJobLine>> expenseJobs;
};

// The order of steps counts here. The factor set must be complete before labour and resource rows
// are written, and costs taken as a share of the job's cost are worked out only after those rows
// are in place.
void ReadExpensePosition(ReaderState& r, const CXmlNode& position, const PositionKey& key)
{
    const ExpenseTableOptions& o = r.options;
    CXmlNode expense = ChildNamed(position, u"Expense");
    if (!expense.IsValid())
        Raise(E_FAIL);
    const PositionTexts texts = ReadTexts(position, expense);
    const double amount = AttrReal(expense, u"amount");
    const double wageRate = AttrReal(expense, u"salaryworkpeople");

    kv::ComPtr<IPlanJobLine> job = NewJob(r.targets, r.sectionJob, texts, amount, r.form);
    job->SetPerformer(kv::Bstr(o.performer));
    ApplyReportDate(r.form, job.Get());
    GUID id{};
    job->GetID(&id);
    r.jobIds.push_back(id);

    // Wages of workers and machinists for one unit: totals of 8000 and 2000 over an amount of 10
    // give 1000. It stays 0 without factors or with a zero amount, and then costs based on it are
    // 0 too.
    double wagePerUnit = 0;
    if (o.applyFactors && !IsNearlyEqual(amount, 0))
        wagePerUnit = (AttrReal(expense, u"salarymachinisttotal") + AttrReal(expense, u"salaryworkpeopletotal")) /
                      amount;

    CExchangeFactorSet set;
    set.spellOut = o.decodeFactors;
    set.flag1 = o.factorsOnSpecialMaterials;
    set.flag4 = o.indexSpecialMaterials;
    CXmlNode factors = ChildNamed(expense, u"Factors");
    // The table's factors are applied only to a position that has a "Factors" element. A salary
    // factor of 1.2 takes wageIndex from 1 to 1.2 and a wage of 1000 to 1200.
    if (o.applyFactors && factors.IsValid()) {
        if (const double* f = r.tables.prices[int(PriceKind::Salary)].Find(key.workType, key.definer)) {
            set.wageIndex *= *f;
            wagePerUnit *= *f;
        }
        if (const double* f = r.tables.prices[int(PriceKind::Machine)].Find(key.workType, key.definer))
            set.machineIndex *= *f;
        if (const double* f = r.tables.prices[int(PriceKind::Material)].Find(key.workType, key.definer))
            set.materialIndex *= *f;
        ReadExchangeFactors(set, factors);
    }
    job->SetComment(kv::Bstr(set.comment));
    job->SetCostWageMach(wagePerUnit);

    kv::ComPtr<ILine> jobLine = LineOf(job.Get());
    double labourTotal = 0;
    bool workersRow = false;
    ForEachChildNamed(ChildNamed(expense, u"LabourCosts"), u"LabourCost", [&](const CXmlNode& row) {
        if (AttrText(row, u"code") == u"2")
            return;  // the machinists' row
        kv::ComPtr<ILine> line =
            InsertExchangeLine(jobLine.Get(), r.targets.types, u"Затраты", ExchangeLineKind::SubLine);
        double rowAmount = AttrReal(row, u"amount");
        if (rowAmount < 0)
            rowAmount = 0;
        // The hourly price is worked out from the hours before labourFactor changes them, so the
        // factor raises the pay as well as the hours. With a wage of 600 and 4 hours it is 150;
        // labourFactor 1.1 and wageIndex 2 then give 4.4 hours at 300.
        double hourly = IsNearlyEqual(rowAmount, 0) ? 0.0 : wageRate / rowAmount;
        if (o.applyFactors) {
            rowAmount *= set.labourFactor;
            hourly *= set.wageIndex;
        }
        // The total is for the whole job: amount 10 with 4.4 hours adds 44. It is counted before
        // the line is checked, so the job's labour does not depend on the insertion.
        labourTotal += amount * rowAmount;
        workersRow = true;
        if (!line)
            return;
        PutCellText(line.Get(), u"Name",
                    AttrText(row, u"name") + u" разряд " + common::DoubleToText(AttrReal(row, u"grade"), 6));
        PutCellText(line.Get(), u"Unit", AttrText(row, u"unit"));
        PutCellText(line.Get(), u"Code", AttrText(row, u"code"));
        PutCellDouble(line.Get(), u"Rate", rowAmount);
        PutCellDouble(line.Get(), u"Price", RoundTo(hourly, 2));
    });
    job->SetLabour(labourTotal);
    job->SetLabourMach(0);
    job->SetProduction(1);
    job->SetDurationCalcType(3);
    job->SetDuration(kv::Bstr(u"1 дн"));
    // Reached when there are no labour rows or only the machinists' row, so the job still gets a
    // workers' line.
    if (!workersRow)
        AddDefaultWorkersLine(job.Get(), r.targets.types);

    // Machines, then materials; the first of the largest amount is the main one.
    double largest = 0;
    kv::ComPtr<ILine> main;
    // One lambda serves both lists, so largest and main run on from machines to materials. The
    // amounts are compared after the factor and without regard to their units.
    auto addResources = [&](const char16_t* listName, const char16_t* itemName) {
        ForEachChildNamed(ChildNamed(expense, listName), itemName, [&](const CXmlNode& element) {
            double rate = 0;
            kv::ComPtr<ILine> line;
            // The line is tested as well, because AddPositionResource answers true for a known
            // element even when the insertion failed.
            if (AddPositionResource(job.Get(), element, set, r.targets.types, &rate, line.GetAddressOf()) &&
                rate > largest && line) {
                largest = rate;
                main = line;
            }
        });
    };
    addResources(u"Machines", u"Machine");
    addResources(u"Materials", u"Material");
    // The search starts at 0 and asks for more, so a job whose resources all have a zero amount
    // gets no main line.
    if (main && largest > 0)
        PutCellInt(main.Get(), u"Main", 1);

    // Adds one cost line for each profit or overhead factor of the position. It uses the
    // corrections in the set, so it has to follow ReadExchangeFactors.
    if (o.applyFactors && o.overheadFromFactors)
        ForEachChildNamed(factors, u"Factor", [&](const CXmlNode& factor) {
            // A factor without a "type" option keeps this value and is skipped below.
            std::u16string kind = u"none";
            bool byWageFund = false;
            for (const ExchangeOption& option : ReadExchangeOptions(factor)) {
                if (option.name == u"type")
                    kind = option.value;
                else if (option.name == u"byfot")
                    byWageFund = option.value == kYesText;
            }
            if (kind != u"profit" && kind != u"overhead")
                return;
            // On the wage fund, a correction of 0.9, a direct value of 0.8 and a wage of 1000 give
            // 720. Otherwise the base is the job's cost: 50000 at 0.1 with correction 1 over an
            // amount of 10 gives 500. With a zero amount the line is still added, at cost 0.
            const double direct = AttrReal(factor, u"direct");
            const double correction = kind == u"profit" ? set.profitCorrection : set.overheadCorrection;
            double cost = 0;
            if (byWageFund)
                cost = correction * direct * wagePerUnit;
            else if (!IsNearlyEqual(amount, 0))
                cost = JobValue(job.Get(), &IPlanJobLine::GetCost) * direct * correction / amount;
            AddExtraCost(job.Get(), r.targets.types, AttrText(factor, u"name"), cost);
        });

    // These rows exist only if overheadFromTable was set when the tables were read. The base is
    // the wage for one unit: factor 0.15 on 1200 adds 180.
    for (const KeyedRows<TableRow>* rows : {&r.tables.profit, &r.tables.overhead})
        if (const TableRow* row = rows->Find(key.workType, key.definer))
            AddExtraCost(job.Get(), r.targets.types, row->description, RoundTo(row->factor * wagePerUnit, 2));

    r.expenseJobs.push_back(job);
}

// The job of a material, machine or freight position: no duration, the
// report date, the default workers' line; its identifier in the job list.
kv::ComPtr<IPlanJobLine> NewResourceJob(ReaderState& r, const PositionTexts& texts, double amount)
{
    // The job joins jobIds and so takes part in the links, but not expenseJobs, so the document's
    // extra costs pass it by.
    kv::ComPtr<IPlanJobLine> job = NewJob(r.targets, r.sectionJob, texts, amount, r.form);
    job->SetDuration(kv::Bstr(u"0 дн"));
    ApplyReportDate(r.form, job.Get());
    GUID id{};
    job->GetID(&id);
    r.jobIds.push_back(id);
    AddDefaultWorkersLine(job.Get(), r.targets.types);
    return job;
}

// A material or machine position: optionally a job of its own, always a
// line of the calculation's list.
void ReadResourcePosition(ReaderState& r, const CXmlNode& position, const PositionKey& key, bool machine)
{
    const ExpenseTableOptions& o = r.options;
    CXmlNode element = ChildNamed(position, machine ? u"Machine" : u"Material");
    if (!element.IsValid())
        Raise(E_FAIL);
    const PositionTexts texts = ReadTexts(position, element);
    const double amount = AttrReal(element, u"amount");
    double price = AttrReal(element, u"price");
    const std::u16string type = AttrText(element, u"type", u"accounted");
    // Decides whether the price is converted. Ordinary materials are, ordinary machines are not,
    // and a missing type counts as "accounted". Types ending in "inbase" are converted without an
    // option where listed here; "unaccounted" and "equipment" need the option for special items.
    const bool indexed =
        machine ? (type == u"unaccountedinbase" || (o.indexSpecialMachines && type == u"unaccounted"))
                : (type == u"equipmentinbase" || type == u"unaccountedinbase" || type == u"accounted" ||
                   (o.indexSpecialMaterials && (type == u"unaccounted" || type == u"equipment")));
    // A price of 100 with a matching factor of 1.3 becomes 130.
    if (indexed)
        price *= r.tables.Factor(machine ? PriceKind::Machine : PriceKind::Material, key.workType, key.definer);
    const char16_t* lineType = machine ? u"Машина" : u"Материал";

    if (o.jobsForResources) {
        kv::ComPtr<IPlanJobLine> job = NewResourceJob(r, texts, amount);
        if (kv::ComPtr<ILine> line =
                InsertExchangeLine(LineOf(job.Get()).Get(), r.targets.types, lineType, ExchangeLineKind::SubLine)) {
            PutTexts(line.Get(), texts, false);
            // The job's volume already carries the amount, so the line below it has rate 1. The
            // line in the calculation's list has no such job above it and takes the amount itself
            // as its rate.
            PutCellDouble(line.Get(), u"Rate", 1);
            PutCellDouble(line.Get(), u"Price", price);
            const SYSTEMTIME zero{};
            PutCellDate(line.Get(), u"StartDate", &zero);
            PutCellDate(line.Get(), u"FinishDate", &zero);
        }
    }
    ILine* list = machine ? r.targets.machines : r.targets.materials;
    if (kv::ComPtr<ILine> line = InsertExchangeLine(list, r.targets.types, lineType, ExchangeLineKind::ListLine)) {
        PutTexts(line.Get(), texts, true);
        PutCellDouble(line.Get(), u"Rate", amount);
        PutCellDouble(line.Get(), u"Price", price);
        GUID id{};
        line->GetID(&id);
        line->SetID(id);
    }
}

void ReadFreightPosition(ReaderState& r, const CXmlNode& position, const PositionKey& key, const std::u16string& kind)
{
    const ExpenseTableOptions& o = r.options;
    std::u16string elementName = kind;
    // The element is named after the kind with a capital first letter, so "lading" becomes
    // "Lading". The subtraction works only for lower-case Latin letters, which holds for the three
    // kinds the caller passes.
    elementName[0] = char16_t(elementName[0] - (u'a' - u'A'));
    CXmlNode element = ChildNamed(position, elementName.c_str());
    if (!element.IsValid())
        Raise(E_FAIL);
    const PositionTexts texts = ReadTexts(position, element);
    const double amount = AttrReal(element, u"amount");
    double price = AttrReal(element, u"price");
    // Names the cost group whose factor converts the price. The default "transport" matches no
    // branch and leaves the price alone, and the unaccounted groups are converted only with their
    // option.
    const std::u16string accountedIn = AttrText(element, u"accountedin", u"transport");
    if (accountedIn == u"salaryworkpeople")
        price *= r.tables.Factor(PriceKind::Salary, key.workType, key.definer);
    else if (accountedIn == u"accountedmachine" || (accountedIn == u"unaccountedmachine" && o.indexSpecialMachines))
        price *= r.tables.Factor(PriceKind::Machine, key.workType, key.definer);
    else if (accountedIn == u"accountedmaterial" ||
             (accountedIn == u"unaccountedmaterial" && o.indexSpecialMaterials))
        price *= r.tables.Factor(PriceKind::Material, key.workType, key.definer);

    // Freight gets a job of its own whatever jobsForResources says, and its price becomes an extra
    // cost line named like the position.
    kv::ComPtr<IPlanJobLine> job = NewResourceJob(r, texts, amount);
    AddExtraCost(job.Get(), r.targets.types, texts.name, price);
}

// Chains the jobs in reading order: three jobs give two links, first to second and second to
// third. A link that cannot be inserted is left out and the rest go on.
void LinkJobs(const ReaderState& r)
{
    if (!r.options.createLinks || r.jobIds.size() < 2)
        return;
    for (size_t i = 0; i + 1 < r.jobIds.size(); ++i) {
        kv::ComPtr<ILine> link = InsertExchangeLine(r.targets.links, r.targets.types, u"Связь", ExchangeLineKind::Link);
        if (!link)
            continue;
        PutCellGuid(link.Get(), u"StartJobID", &r.jobIds[i]);
        PutCellGuid(link.Get(), u"FinishJobID", &r.jobIds[i + 1]);
        PutCellInt(link.Get(), u"Type", 2);  // finish to start
    }
}

// Each row of the document's table on each expense job, each figured on the
// cost that includes the rows before it.
void AddDocumentCosts(const ReaderState& r)
{
    if (r.expenseJobs.empty())
        return;
    // Commit runs before the costs are read and again after the new lines are in. If the service
    // cannot be created, the costs are added without it.
    kv::ComPtr<IEventService> events;
    if (FAILED(CoCreateInstance(CLSID_EventService, nullptr, CLSCTX_INPROC_SERVER, IEventService::iid,
                                events.PutVoid())))
        events = nullptr;
    if (events)
        events->Commit();
    for (const kv::ComPtr<IPlanJobLine>& job : r.expenseJobs) {
        double cost = JobValue(job.Get(), &IPlanJobLine::GetCost);
        const double volume = JobValue(job.Get(), &IPlanJobLine::GetVolume);
        for (const TableRow& row : r.tables.extraCosts) {
            // The job's cost is a total and the line wants a value for one unit. A cost of 10000,
            // a factor of 0.02 and a volume of 10 give 20 for the first row; a zero volume gives
            // 0.
            const double rowCost = IsNearlyEqual(volume, 0) ? 0.0 : RoundTo(cost * row.factor / volume, 2);
            AddExtraCost(job.Get(), r.targets.types, row.description, rowCost);
            cost += rowCost;
        }
    }
    if (events)
        events->Commit();
}

// Without a selection nothing is read; it does not stand for all positions.
bool Selected(const ExchangeTargets& targets, int number)
{
    return targets.selection && targets.selection->count(number) != 0;
}

}  // namespace

kv::ComPtr<ILine> InsertExchangeLine(ILine* parent, ITypeManager2* types, const char16_t* type, ExchangeLineKind kind,
                                     bool first)
{
    // A null parent or a failed insertion gives an empty pointer and no exception. The caller
    // decides whether it can do without the line.
    kv::ComPtr<ILine> line;
    if (!parent)
        return line;
    INSERT_SUBLINE_STRUCT s{};
    s.iFlags = kind == ExchangeLineKind::ListLine ? kListLineFlags
               : kind == ExchangeLineKind::SubLine ? kSubLineFlags
                                                   : kLinkFlags;
    s.pwcLineTypeName = type;
    s.pTypeMgr = types;
    // ISP_FIRST is used only on request, so lines otherwise keep the order in which the document
    // lists them.
    s.iPos = first ? ISP_FIRST : ISP_LAST;
    s.ppRetLine = line.GetAddressOf();
    if (FAILED(parent->InsertSubLine(&s)))
        line = nullptr;
    return line;
}

// Counts positions of any type, selected or not. These are the same elements that
// ReadExchangeExpenseTable numbers with its counter.
int CountExchangePositions(const CXmlNode& element)
{
    int count = 0;
    ForEachChildNamed(ChildNamed(element, u"Positions"), u"Position", [&](const CXmlNode&) { ++count; });
    return count;
}

// False means that the element is neither a machine nor a material; rate and line are then left
// untouched.
bool AddPositionResource(IPlanJobLine* job, const CXmlNode& element, const CExchangeFactorSet& set,
                         ITypeManager2* types, double* rate, ILine** line)
{
    BSTR nameText = nullptr;
    element.GetName(&nameText);
    // The name is copied before the BSTR it came from is freed.
    const std::u16string name(nameText ? nameText : u"", kv::StrLen(nameText));
    SysFreeString(nameText);
    const char16_t* lineType = nullptr;
    std::u16string comment;
    double factor = 1, index = 1;
    if (name == u"Machine") {
        lineType = u"Машина";
        comment = set.machineSlot;
        factor = set.machineFactor;
        index = set.machineIndex;
    } else if (name == u"Material") {
        lineType = u"Материал";
        const bool special = IsSpecialMaterial(AttrText(element, u"type"));
        // A special material takes the factor only with flag1 and flag4 together, but the index
        // with flag4 alone. With just flag4 and an index of 1.5, a price of 100 becomes 150 while
        // the amount stays as read. What is not taken stays at 1, and without the factor the
        // comment stays empty.
        const bool takeFactor = !special || (set.flag1 && set.flag4);
        const bool takeIndex = !special || set.flag4;
        if (takeFactor) {
            comment = set.materialSlot;
            factor = set.materialFactor;
        }
        if (takeIndex)
            index = set.materialIndex;
    } else {
        return false;
    }
    double price = AttrReal(element, u"price"), amount = AttrReal(element, u"amount");
    // Negative prices and amounts are written as 0.
    if (price < 0)
        price = 0;
    if (amount < 0)
        amount = 0;
    const double written = amount * factor;
    // Reported even if the insertion below fails, and including the factor: amount 2 with factor
    // 1.25 gives 2.5.
    if (rate)
        *rate = written;
    kv::ComPtr<ILine> added = InsertExchangeLine(LineOf(job).Get(), types, lineType, ExchangeLineKind::SubLine);
    if (added) {
        PutCellText(added.Get(), u"Code", AttrText(element, u"code"));
        PutCellText(added.Get(), u"Name", AttrText(element, u"name"));
        PutCellText(added.Get(), u"Unit", AttrText(element, u"unit"));
        PutCellDouble(added.Get(), u"Rate", written);
        PutCellDouble(added.Get(), u"Price", RoundTo(price * index, 2));
        PutCellText(added.Get(), u"Comment", comment);
    }
    // Detach passes the reference on, so the caller has to release the line. If no pointer was
    // passed, the reference is dropped on return.
    if (line)
        *line = added.Detach();
    return true;
}

void ReadExchangeExpenseTable(const ExchangeTargets& targets, const CXmlNode& expenseTable, ILine* sectionJob,
                              const ExpenseTableOptions& options, int& counter, IForm* form)
{
    // Checked before any line is inserted, so a bad call changes nothing. A null selection is not
    // refused here, because Selected deals with it.
    if (!targets.links || !targets.machines || !targets.types || !expenseTable.IsValid() || !sectionJob ||
        !targets.materials || !form)
        Raise(E_POINTER);
    ReaderState r{targets, options, sectionJob, form, {}, {}, {}};
    // Loaded once for the whole table. Without both options the tables stay empty and prices keep
    // their values.
    if (options.applyFactors && options.useConvertTable)
        ReadPriceTables(expenseTable, options, r.tables);

    ForEachChildNamed(ChildNamed(expenseTable, u"Positions"), u"Position", [&](const CXmlNode& position) {
        const std::u16string kind = AttrText(position, u"type", u"expense");
        const PositionKey key = ReadPositionKey(position);
        // The counter goes up for positions that are not selected too, otherwise the numbers would
        // no longer fit the selection. It belongs to the caller, so numbering can run on from one
        // table to the next.
        if (!Selected(targets, ++counter))
            return;
        // A position of an unknown type uses up its number but adds no lines.
        if (kind == u"expense")
            ReadExpensePosition(r, position, key);
        else if (kind == u"material" || kind == u"machine")
            ReadResourcePosition(r, position, key, kind == u"machine");
        else if (kind == u"transport" || kind == u"lading" || kind == u"unloading")
            ReadFreightPosition(r, position, key, kind);
    });
    LinkJobs(r);
    AddDocumentCosts(r);
}

}  // namespace osgard
