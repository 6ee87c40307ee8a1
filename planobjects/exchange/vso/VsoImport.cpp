/*
 * Imports a Vessora document into the open plan. The file is first turned into an XML document by
 * a COM converter; the root, the plan's line sets and the line type are then checked, and only
 * after that may existing lines be cleared. One group line is added, under it a line for each
 * fitting master, and under that a job per expense with its resources and a chain of links.
 * Helpers below the entry point report failure by throwing an HRESULT, which ImportVsoFile turns
 * into the message the user sees. Nothing is rolled back: lines made before a failure stay in the
 * plan.
 */
#include "exchange/vso/VsoImport.h"

#include "exchange/ImportCommon.h"
#include "exchange/ModuleServices.h"
#include "exchange/StatusText.h"
#include "exchange/XmlDocument.h"
#include "exchange/ravix/ExchangeFactorSet.h"
#include "exchange/ravix/ExchangeWriter.h"
#include "exchange/ravix/ExpenseTableReader.h"
#include "idl/QMJobLineLibrary.h"
#include "idl/QMVso2XmlLibrary.h"
#include "recalc/CellAccess.h"

#include <kvcom/module.h>
#include <kvcom/text.h>

#include <vector>

namespace osgard {

namespace {

// Throwing lets a failure deep inside the nested callbacks leave them all at once; the catch in
// ImportVsoFile receives the code.
void VsoFail(HRESULT hr) { throw ExchangeError{hr}; }

// Fails on a missing attribute, not on bad text: GetAttributeAsDouble gives 0 with success for
// "abc". Values that may be absent are read with AttrReal instead.
double RequiredReal(const CXmlNode& node, const char16_t* name)
{
    double value = 0;
    if (FAILED(node.GetAttributeAsDouble(name, &value)))
        VsoFail(E_FAIL);
    return value;
}

// Never returns null, so callers use the line without a check. With first set, the new line goes
// ahead of those already under the parent.
kv::ComPtr<ILine> InsertVsoLine(ILine* parent, ITypeManager2* types, const char16_t* type, ExchangeLineKind kind,
                                bool first = false)
{
    kv::ComPtr<ILine> line = InsertExchangeLine(parent, types, type, kind, first);
    if (!line)
        VsoFail(E_FAIL);
    return line;
}

// A labour line of the job: 1 workers, 2 machine operators.
enum class LabourKind { Other = 0, Workers = 1, Operators = 2 };

// Turns the expenses of one master into jobs under masterLine, then joins them in document order
// by lines added to links. Each job ends up with a labour line for workers and one for operators,
// taken from the document or made with zero values.
void ImportVsoExpenses(ITypeManager2* types, const CXmlNode& master, ILine* masterLine, ILine* links)
{
    if (!master.IsValid() || !masterLine || !links)
        VsoFail(E_POINTER);
    // Ids are gathered in document order while the jobs are made; the links need both ends and are
    // therefore added after the loop.
    std::vector<GUID> jobIds;
    ForEachChildNamed(ChildNamed(master, u"Expenses"), u"Expense", [&](const CXmlNode& expense) {
        // The expense's own attributes are read before its line is inserted, so a missing one
        // leaves no half-made job. A fault among the resources is found later, when the job
        // already stands in the plan.
        const std::u16string code = RequiredAttributeText(expense, u"Code", E_FAIL), name = RequiredAttributeText(expense, u"Name", E_FAIL),
                             unit = RequiredAttributeText(expense, u"Unit", E_FAIL);
        const double quantity = RequiredReal(expense, u"Quantity");
        const double salary = AttrReal(expense, u"Salary"), machSalary = AttrReal(expense, u"MachSalary");

        kv::ComPtr<ILine> line = InsertVsoLine(masterLine, types, u"Работа", ExchangeLineKind::ListLine);
        kv::ComPtr<IPlanJobLine> job;
        if (line->QueryInterface(IPlanJobLine::iid, job.PutVoid()) != S_OK || !job)
            VsoFail(E_FAIL);
        job->SetCode(kv::Bstr(code));
        job->SetName(kv::Bstr(name));
        job->SetUnit(kv::Bstr(unit));
        job->SetVolume(quantity);
        job->SetBrigadesQuantity(1);
        job->SetMachinesQuantity(1);
        // The job takes the id of its own line as its GUID, and the links below refer to it by
        // that same id.
        GUID id{};
        line->GetID(&id);
        job->SetGUID(id);
        jobIds.push_back(id);

        // The rate to beat starts below zero, so the first machine is picked even at rate 0; the
        // test after the loop then rules that case out.
        double workers = 0, operators = 0, bestRate = -1;
        bool hasWorkers = false, hasOperators = false;
        kv::ComPtr<ILine> workersLine, bestMachine;
        CXmlNode resource;
        CXmlNode resources = ChildNamed(expense, u"Resources");
        // An expense without Resources starts the loop with a failure code, so the body is skipped
        // and both default labour lines are made further down. Otherwise the walk goes from
        // sibling to sibling until a step fails or the wrapper comes back empty.
        for (HRESULT step = resources.IsValid() ? resources.GetFirstChild(&resource) : E_INVALIDARG;
             step == S_OK && resource.IsValid(); step = resource.GetNextSibling(&resource)) {
            BSTR kindText = nullptr;
            resource.GetName(&kindText);
            const std::u16string kind(kindText ? kindText : u"", kv::StrLen(kindText));
            SysFreeString(kindText);
            const bool labour = kind == u"Labour", machine = kind == u"Machine";
            // An element of another kind ends the whole import, not just this resource.
            if (!labour && !machine && kind != u"Material")
                VsoFail(E_FAIL);
            LabourKind labourKind = LabourKind::Other;
            double amount = 0;
            if (labour) {
                // Codes other than 1 and 2 are let through: such a labour line keeps its own
                // price, gets no Quantity and leaves the job's two totals alone.
                labourKind = LabourKind(AttrInt(resource, u"Code"));
                amount = RequiredReal(resource, u"Cost");
                // A negative cost counts as zero, both in the line's Rate and in the total. Cost
                // is per unit of the expense: 2.5 with a quantity of 10 gives 25.
                if (amount < 0)
                    amount = 0;
                if (labourKind == LabourKind::Workers)
                    workers = amount * quantity;
                else if (labourKind == LabourKind::Operators)
                    operators = amount * quantity;
            }
            const std::u16string rCode = RequiredAttributeText(resource, u"Code", E_FAIL), rName = RequiredAttributeText(resource, u"Name", E_FAIL),
                                 rUnit = RequiredAttributeText(resource, u"Unit", E_FAIL);
            const double price = RequiredReal(resource, u"Price");
            // Labour took its amount from Cost above; machines and materials carry theirs in Rate.
            if (!labour)
                amount = RequiredReal(resource, u"Rate");
            kv::ComPtr<ILine> sub = InsertVsoLine(line.Get(), types,
                                                  labour ? u"Затраты" : machine ? u"Машина" : u"Материал",
                                                  ExchangeLineKind::SubLine);
            PutCellText(sub.Get(), u"Code", rCode);
            PutCellText(sub.Get(), u"Name", rName);
            PutCellText(sub.Get(), u"Unit", rUnit);
            PutCellDouble(sub.Get(), u"Rate", amount);
            PutCellDouble(sub.Get(), u"Price", price);
            // The expense's Salary replaces the resource's own Price, written just before: with
            // Price 9 and Salary 120 the cell ends as 120. Operators get MachSalary in the same
            // way.
            if (labourKind == LabourKind::Workers) {
                PutCellDouble(sub.Get(), u"Price", salary);
                PutCellDouble(sub.Get(), u"Quantity", workers);
                workersLine = sub;
                hasWorkers = true;
            } else if (labourKind == LabourKind::Operators) {
                PutCellDouble(sub.Get(), u"Price", machSalary);
                PutCellDouble(sub.Get(), u"Quantity", operators);
                hasOperators = true;
            }
            if (machine) {
                // Every machine starts as not main. The comparison is strict, so of two machines
                // with rate 3 the first one stays the best.
                PutCellInt(sub.Get(), u"Main", 0);
                if (amount > bestRate) {
                    bestRate = amount;
                    bestMachine = sub;
                }
            }
        }
        // At most one machine per job becomes main, and none when no rate is above zero.
        if (bestRate > 0 && bestMachine)
            PutCellInt(bestMachine.Get(), u"Main", 1);
        job->SetLabour(workers);
        job->SetLabourMach(operators);
        job->SetProduction(1.0);
        job->SetDurationCalcType(1);
        // Fills a line with zero rate and price and hands it back, so the workers' line can be
        // kept as the anchor for the operators' line.
        auto defaultLabour = [&](kv::ComPtr<ILine> sub, const char16_t* code, const char16_t* name) {
            PutCellText(sub.Get(), u"Code", code);
            PutCellText(sub.Get(), u"Name", name);
            PutCellDouble(sub.Get(), u"Rate", 0);
            PutCellDouble(sub.Get(), u"Price", 0);
            return sub;
        };
        // Inserted as the first line, ahead of machines and materials already there. This must
        // come before the operators' block, which needs workersLine to be set.
        if (!hasWorkers)
            workersLine = defaultLabour(InsertVsoLine(line.Get(), types, u"Затраты", ExchangeLineKind::SubLine, true),
                                        u"1", u"Трудозатраты рабочих");
        if (!hasOperators) {
            // Right after the workers' line.
            kv::ComPtr<ILine> after;
            INSERT_SUBLINE_STRUCT s{};
            s.iFlags = ISS_CREATE | ISS_INIT | ISS_INSERT | ISS_NOTIFY | ISS_RETURN_LINE | ISS_RETURN_ID;
            s.pwcLineTypeName = u"Затраты";
            s.pTypeMgr = types;
            // The new line is placed by the id of the workers' line, which exists by now whether
            // the document gave it or the block above made it.
            workersLine->GetID(&s.guidPosLineID);
            s.iPos = ISP_AFTER;
            s.ppRetLine = after.GetAddressOf();
            if (FAILED(line->InsertSubLine(&s)) || !after)
                VsoFail(E_FAIL);
            defaultLabour(after, u"2", u"Трудозатраты машинистов");
        }
    });
    // Writing the bound as i + 1 keeps it right for an empty list, where size() - 1 would wrap
    // around. Three jobs give two links, 1 to 2 and 2 to 3; one job gives none. Each call links
    // its own master's jobs, so chains do not run from one master into the next.
    for (size_t i = 0; i + 1 < jobIds.size(); ++i) {
        kv::ComPtr<ILine> link = InsertVsoLine(links, types, u"Связь", ExchangeLineKind::Link);
        PutCellGuid(link.Get(), u"StartJobID", &jobIds[i]);
        PutCellGuid(link.Get(), u"FinishJobID", &jobIds[i + 1]);
        PutCellInt(link.Get(), u"Type", 2);  // finish to start
    }
}

}  // namespace

// Throws finished message texts rather than codes. ImportVsoFile calls it outside its try block,
// so these texts reach the user without the wording added there.
kv::ComPtr<IXMLDOMDocument> ConvertVsoDocument(const std::u16string& path, const char16_t* progId)
{
    CLSID clsid{};
    kv::ComPtr<IVso2Xml> converter;
    HRESULT hr = CLSIDFromProgID(progId, &clsid);
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IVso2Xml::iid, converter.PutVoid());
    // A call that succeeds but hands back no object is shown as E_FAIL, so the message does not
    // carry a success code.
    if (FAILED(hr) || !converter)
        throw RaisedText(HresultMessage(u"Ошибка (", FAILED(hr) ? hr : E_FAIL,
                                        u") создания объекта " + std::u16string(progId) + u"."));
    kv::ComPtr<IUnknown> result;
    kv::Bstr message;
    // On failure the converter's own message is raised as it is.
    if (FAILED(converter->Convert(kv::Bstr(path), VSO2XML_RETURN_OBJECT, result.GetAddressOf(), &message)))
        throw RaisedText(message.Str());
    kv::ComPtr<IXMLDOMDocument> document;
    if (!result || result->QueryInterface(IXMLDOMDocument::iid, document.PutVoid()) != S_OK || !document)
        throw RaisedText(u"Ошибка получения интерфейса IXmlDOMDocument.");
    return document;
}

// The order protects the plan: conversion, root, version, line sets, line type and form are all
// checked before the first line is removed or added. With deleteExisting false the new group is
// added to what is there.
void ImportVsoFile(ImportExportState& module, IForm* form, const std::u16string& path, bool deleteExisting)
{
    TemporaryStatus status(u"Импорт...");
    WaitCursor wait;
    module.ConnectDocument(form);
    kv::ComPtr<IXMLDOMDocument> document = ConvertVsoDocument(path);
    kv::ComPtr<IMaster> master = FirstMaster(form);
    if (!master)
        throw RaisedText(kErrNoCalculation);
    try {
        CXmlDocument holder;
        holder.Attach(document.Get());
        CXmlNode root;
        if (HRESULT hr = holder.SelectNode(u"VsoDocument", &root); FAILED(hr))
            VsoFail(hr);
        int version = 0;
        // The attribute must be present; a root without it ends the import with the code of the
        // read.
        if (HRESULT hr = root.GetAttributeAsInt(u"DocVersion", &version); FAILED(hr))
            VsoFail(hr);
        kv::ComPtr<ILine> jobs = MasterDataSet(master.Get(), u"РаботыРесурсы");
        // The line type is looked up before the plan is touched, so a plan that lacks it fails
        // with its lines intact.
        GUID jobType{};
        if (!jobs || !LineTypeId(module.typeManager.Get(), u"Работа", &jobType))
            VsoFail(E_FAIL);
        kv::ComPtr<ILine> links = MasterDataSet(master.Get(), u"Связи");
        if (!links || !ChildNamed(root, u"Form").IsValid())
            VsoFail(E_FAIL);
        // The plan loses its lines only to a document found readable.
        if (deleteExisting)
            ClearPlanLineSets(master.Get());
        ITypeManager2* types = module.typeManager.Get();
        // One group holds everything from this file. It is made before the forms are searched, so
        // a document without a fitting master still leaves the named group behind.
        kv::ComPtr<ILine> group = InsertVsoLine(jobs.Get(), types, u"Работа", ExchangeLineKind::SubLine);
        PutCellText(group.Get(), u"Name", module.calculationName);
        // Forms other than Form4, and masters other than LS within them, are passed over without
        // an error.
        ForEachChildNamed(root, u"Form", [&](const CXmlNode& formElement) {
            if (AttrText(formElement, u"Type") != u"Form4")
                return;
            ForEachChildNamed(formElement, u"Master", [&](const CXmlNode& masterElement) {
                if (AttrText(masterElement, u"Type") != u"LS")
                    return;
                kv::ComPtr<ILine> masterLine = InsertVsoLine(group.Get(), types, u"Работа", ExchangeLineKind::SubLine);
                // A master without a name is named after its form's calculation.
                BSTR name = nullptr;
                const bool named = masterElement.GetAttribute(u"Name", &name) == S_OK;
                PutCellText(masterLine.Get(), u"Name",
                            named ? std::u16string(name, kv::StrLen(name)) : module.calculationName);
                // The text was copied above, so the string can go; freeing a null one, as for a
                // nameless master, does nothing.
                SysFreeString(name);
                GUID id{};
                masterLine->GetID(&id);
                PutCellGuid(masterLine.Get(), u"ID", &id);
                ImportVsoExpenses(types, masterElement, masterLine.Get(), links.Get());
            });
        });
    } catch (const ExchangeError& failed) {
        // Only the code survives into the message. Whatever was inserted up to the throw is left
        // in the plan.
        throw RaisedText(FillingFailureText(failed.hr));
    }
}

}  // namespace osgard
