/*
 * Turns the first calculation of a plan form into an XML document and saves it.
 * WriteExchangeDocument creates the DOM, looks up the line types and builds the frame down to
 * "Sections". WriteExchangeSection then walks the job lines recursively: a job without jobs below
 * it becomes an expense position, a group becomes either a text heading or a section of its own.
 * ExchangeExport carries the document, the "Sections" element, the options and the type ids
 * through the walk, so it has to be filled before the walk starts. A DOM call that fails ends the
 * export with an ExchangeError.
 */
#include "exchange/ravix/ExchangeWriter.h"

#include "exchange/ImportExportModule.h"
#include "exchange/ModuleServices.h"
#include "exchange/StatusText.h"
#include "helpers/Numeric.h"
#include "idl/QMJobLineLibrary.h"
#include "recalc/CellAccess.h"
#include "recalc/PlanRecalcEngine.h"

#include <kvcom/module.h>
#include <kvcom/text.h>
#include <kvcom/variant.h>
#include <kvwin/user.h>

#include <vector>

namespace osgard {

namespace {

// Title of the section for jobs that fall under no group section. The angle brackets are plain
// attribute text, which the DOM escapes on saving.
constexpr const char16_t* kNoSection = u"<Нет раздела>";

// Only failure codes throw. A success code such as S_FALSE passes, so callers that need an object
// also test the pointer they got.
void CheckExchange(HRESULT hr)
{
    if (FAILED(hr))
        throw ExchangeError{hr};
}

// The new element belongs to the document but is not in its tree until AppendExchangeChild places
// it. Attributes and children can be added before that.
kv::ComPtr<IXMLDOMElement> NewExchangeElement(ExchangeExport& state, const char16_t* name)
{
    kv::ComPtr<IXMLDOMElement> element;
    CheckExchange(state.document->createElement(kv::Bstr(name), element.GetAddressOf()));
    if (!element)
        throw ExchangeError{E_FAIL};
    return element;
}

void SetText(IXMLDOMElement* element, const char16_t* name, std::u16string_view value)
{
    kv::Variant v(value);
    CheckExchange(element->setAttribute(kv::Bstr(name), v));
}

// The number is handed on unrounded; callers that want two decimals call RoundTo first.
void SetReal(IXMLDOMElement* element, const char16_t* name, double value)
{
    kv::Variant v(value);
    CheckExchange(element->setAttribute(kv::Bstr(name), v));
}

void SetWhole(IXMLDOMElement* element, const char16_t* name, LONG value)
{
    kv::Variant v(value);
    CheckExchange(element->setAttribute(kv::Bstr(name), v));
}

// A "Section" with its "ExpenseTable" and "Positions", appended to
// "Sections"; answers the "Section" and puts its "Positions" in positions.
kv::ComPtr<IXMLDOMElement> AppendSection(ExchangeExport& state, const std::u16string& title,
                                         kv::ComPtr<IXMLDOMElement>& positions)
{
    // The section goes straight under state.sections, whatever group it came from, so nested
    // groups come out as sibling sections. Each element is appended before its own children are,
    // and AppendExchangeChild swaps in the node that is really in the tree. The title is written
    // to both name attributes without shortening.
    kv::ComPtr<IXMLDOMElement> section = NewExchangeElement(state, u"Section");
    SetText(section.Get(), u"name", title);
    SetText(section.Get(), u"name40", title);
    AppendExchangeChild(state.sections.Get(), section);
    kv::ComPtr<IXMLDOMElement> table = NewExchangeElement(state, u"ExpenseTable");
    AppendExchangeChild(section.Get(), table);
    positions = NewExchangeElement(state, u"Positions");
    AppendExchangeChild(table.Get(), positions);
    return section;
}

// A first child of any node type counts. That is enough here because the writer puts only elements
// into "Positions". A failed call reads as no child.
bool HasChildElement(IXMLDOMElement* element)
{
    kv::ComPtr<IXMLDOMNode> child;
    return SUCCEEDED(element->get_firstChild(child.GetAddressOf())) && child;
}

std::u16string JobText(IPlanJobLine* job, HRESULT (IPlanJobLine::*get)(BSTR*))
{
    kv::Bstr text;
    (job->*get)(&text);
    return text.Str();
}

// A getter that fails counts as 0, which is why values from here are compared with 0 before
// anything is divided by them.
double JobReal(IPlanJobLine* job, HRESULT (IPlanJobLine::*get)(double*))
{
    double value = 0;
    if (FAILED((job->*get)(&value)))
        value = 0;
    return value;
}

// A listing that fails ends the export instead of yielding a shorter list, so jobs cannot drop out
// of the document unnoticed.
std::vector<kv::ComPtr<ILine>> SubLines(ILine* parent, const GUID& type)
{
    std::vector<kv::ComPtr<ILine>> lines;
    CheckExchange(ListSubLines(parent, type, 1, lines));
    return lines;
}

}  // namespace

// A null parent or child throws E_INVALIDARG. The caller's child is replaced only after the append
// and the interface query have both succeeded.
void AppendExchangeChild(IXMLDOMNode* parent, kv::ComPtr<IXMLDOMElement>& child)
{
    if (!parent || !child)
        throw ExchangeError{E_INVALIDARG};
    kv::ComPtr<IXMLDOMNode> appended;
    CheckExchange(parent->appendChild(child.Get(), appended.GetAddressOf()));
    kv::ComPtr<IXMLDOMElement> element;
    if (!appended || appended->QueryInterface(IXMLDOMElement::iid, element.PutVoid()) != S_OK)
        throw ExchangeError{E_FAIL};
    child = element;
}

// The heading is a "Position" of type "text" whose "Data" holds the title as a text node, not as
// an attribute.
void WriteExchangeTextPosition(ExchangeExport& state, IXMLDOMElement* positions, const std::u16string& title)
{
    kv::ComPtr<IXMLDOMElement> position = NewExchangeElement(state, u"Position");
    SetText(position.Get(), u"type", u"text");
    kv::ComPtr<IXMLDOMElement> data = NewExchangeElement(state, u"Data");
    kv::ComPtr<IXMLDOMNode> text, appended;
    CheckExchange(state.document->createTextNode(kv::Bstr(title), text.GetAddressOf()));
    CheckExchange(data->appendChild(text.Get(), appended.GetAddressOf()));
    AppendExchangeChild(position.Get(), data);
    AppendExchangeChild(positions, position);
}

// One pass over the job's lines fills three lists that are not yet in the tree and adds up the
// machine and material sums. The expense element needs those sums, so it is built afterwards and
// the lists are hung into it last, even when they are empty.
void WriteExchangePosition(IPlanJobLine* job, ExchangeExport& state, IXMLDOMElement* positions)
{
    kv::ComPtr<IXMLDOMElement> materials = NewExchangeElement(state, u"Materials");
    kv::ComPtr<IXMLDOMElement> machines = NewExchangeElement(state, u"Machines");
    kv::ComPtr<IXMLDOMElement> labourCosts = NewExchangeElement(state, u"LabourCosts");
    const double volume = JobReal(job, &IPlanJobLine::GetVolume);
    // Both sums are for one unit of the job: a line with rate 0.5 and price 200 adds 100.
    double machineSum = 0, materialSum = 0;

    kv::ComPtr<ILine> jobLine;
    job->QueryInterface(ILine::iid, jobLine.PutVoid());
    // The lines are listed with an empty type and sorted here by their own type. A line that is
    // neither cost, machine nor material is left out of the document.
    for (const kv::ComPtr<ILine>& line : SubLines(jobLine.Get(), GUID{})) {
        if (!line)
            continue;
        GUID type{};
        line->GetType(&type);
        const double price = CellReal(line.Get(), u"Price"), rate = CellReal(line.Get(), u"Rate");
        if (type == state.costType) {
            kv::ComPtr<IXMLDOMElement> row = NewExchangeElement(state, u"LabourCost");
            SetText(row.Get(), u"code", CellText(line.Get(), u"Code"));
            SetText(row.Get(), u"name", CellText(line.Get(), u"Name"));
            SetText(row.Get(), u"unit", CellText(line.Get(), u"Unit"));
            SetText(row.Get(), u"grade", u"6");
            // The row's price is the line's price divided by its rate: price 900 at rate 3 gives
            // 300. A zero rate writes 0 instead of dividing.
            SetReal(row.Get(), u"price", IsNearlyEqual(rate, 0) ? 0.0 : RoundTo(price / rate, 2));
            SetReal(row.Get(), u"amount", rate);
            AppendExchangeChild(labourCosts.Get(), row);
            // Every workers' row has the machinists' row beside it.
            kv::ComPtr<IXMLDOMElement> machinists = NewExchangeElement(state, u"LabourCost");
            // Code "2" marks the machinists' row. ReadExpensePosition passes over rows with this
            // code, so changing it here would bring the row back as a workers' line on import.
            SetText(machinists.Get(), u"code", u"2");
            SetText(machinists.Get(), u"name", u"Трудозатраты машинистов");
            SetText(machinists.Get(), u"unit", u"чел-ч");
            SetText(machinists.Get(), u"grade", u"6");
            SetReal(machinists.Get(), u"price", 0.0);
            const double labourMach = JobReal(job, &IPlanJobLine::GetLabourMach);
            // The job holds the machinists' labour for its whole volume, the row wants it for one
            // unit: 40 over a volume of 10 gives 4.
            SetReal(machinists.Get(), u"amount", IsNearlyEqual(volume, 0) ? 0.0 : labourMach / volume);
            AppendExchangeChild(labourCosts.Get(), machinists);
        } else if (type == state.machineType || type == state.materialType) {
            const bool machine = type == state.machineType;
            (machine ? machineSum : materialSum) += rate * price;
            kv::ComPtr<IXMLDOMElement> resource = NewExchangeElement(state, machine ? u"Machine" : u"Material");
            SetText(resource.Get(), u"code", CellText(line.Get(), u"Code"));
            SetText(resource.Get(), u"name", CellText(line.Get(), u"Name"));
            SetText(resource.Get(), u"unit", CellText(line.Get(), u"Unit"));
            SetReal(resource.Get(), u"price", price);
            SetReal(resource.Get(), u"amount", rate);
            // Type "accounted" makes the reader treat the line as an ordinary material, which
            // takes the material factor and index without the options for special materials.
            if (!machine) {
                SetWhole(resource.Get(), u"buyprice", 0);
                SetText(resource.Get(), u"type", u"accounted");
            }
            AppendExchangeChild(machine ? machines.Get() : materials.Get(), resource);
        }
    }

    // An act reports the volume performed, a local estimate the planned volume. The wage for one
    // unit is divided by the same amount that is written out.
    const double amount = state.options.documentKind == RavixDocumentKind::Act
                              ? JobReal(job, &IPlanJobLine::GetPerformedVolume)
                              : volume;
    // A wage cost of 5000 over an amount of 20 gives 250 for one unit; a zero amount gives 0.
    const double wagePerUnit = IsNearlyEqual(amount, 0) ? 0.0 : JobReal(job, &IPlanJobLine::GetCostWage) / amount;

    kv::ComPtr<IXMLDOMElement> position = NewExchangeElement(state, u"Position");
    SetText(position.Get(), u"type", u"expense");
    kv::ComPtr<IXMLDOMElement> expense = NewExchangeElement(state, u"Expense");
    SetText(expense.Get(), u"code", JobText(job, &IPlanJobLine::GetCode));
    SetText(expense.Get(), u"name", JobText(job, &IPlanJobLine::GetName));
    SetText(expense.Get(), u"unit", JobText(job, &IPlanJobLine::GetUnit));
    SetReal(expense.Get(), u"amount", amount);
    // The direct cost adds the unrounded parts, while the parts below are rounded one by one, so
    // they need not add up to it exactly: 1.004, 2.004 and 3.004 give 6.012 here but 1, 2 and 3
    // below.
    SetReal(expense.Get(), u"direct", wagePerUnit + machineSum + materialSum);
    SetReal(expense.Get(), u"salaryworkpeople", RoundTo(wagePerUnit, 2));
    SetReal(expense.Get(), u"salarymachinist", 0.0);
    SetReal(expense.Get(), u"machine", RoundTo(machineSum, 2));
    SetReal(expense.Get(), u"material", RoundTo(materialSum, 2));
    SetReal(expense.Get(), u"outlaymachinist", 0.0);
    AppendExchangeChild(expense.Get(), materials);
    AppendExchangeChild(expense.Get(), machines);
    AppendExchangeChild(expense.Get(), labourCosts);
    AppendExchangeChild(position.Get(), expense);
    AppendExchangeChild(positions, position);
}

// Goes depth first and calls itself for groups. The positions argument says where leaf jobs go:
// the caller's list under a heading, or the new section's list.
void WriteExchangeSection(ExchangeExport& state, IXMLDOMElement* positions, ILine* parent)
{
    // This is the level of the parent, not of the lines in the loop, and it stays 0 if GetLevel
    // fails.
    int level = 0;
    parent->GetLevel(&level);
    for (const kv::ComPtr<ILine>& line : SubLines(parent, state.jobType)) {
        kv::ComPtr<IPlanJobLine> job;
        if (!line || line->QueryInterface(IPlanJobLine::iid, job.PutVoid()) != S_OK || !job)
            continue;
        // Only jobs below decide between position and group; a job that has just resources below
        // it is still a position.
        int subJobs = 0;
        line->GetSubLineCount(state.jobType, &subJobs, 1);
        if (subJobs == 0) {
            WriteExchangePosition(job.Get(), state, positions);
            continue;
        }
        const std::u16string title = JobText(job.Get(), &IPlanJobLine::GetName);
        const RavixSectionMode mode = state.options.sectionMode;
        // Common mode opens no further sections, and TopLevelGroups opens them only where the
        // parent is at level 0. Other groups leave a heading, and their jobs follow it in the same
        // list.
        if (mode == RavixSectionMode::Common || (mode == RavixSectionMode::TopLevelGroups && level != 0)) {
            WriteExchangeTextPosition(state, positions, title);
            WriteExchangeSection(state, positions, line.Get());
            continue;
        }
        // The section is appended before the recursion, so a group stands ahead of its subgroups
        // in "Sections". Jobs beside the group still go to the caller's positions.
        kv::ComPtr<IXMLDOMElement> groupPositions;
        kv::ComPtr<IXMLDOMElement> section = AppendSection(state, title, groupPositions);
        WriteExchangeSection(state, groupPositions.Get(), line.Get());
        // Whether the group has positions of its own is known only after the recursion. If group A
        // holds nothing but group B, the jobs are in B's section, A's list is empty, and A is
        // taken out again.
        if (mode == RavixSectionMode::EveryGroup && state.options.onlyLowestLevel &&
            !HasChildElement(groupPositions.Get())) {
            kv::ComPtr<IXMLDOMNode> removed;
            CheckExchange(state.sections->removeChild(section.Get(), removed.GetAddressOf()));
        }
    }
}

void WriteExchangeDocument(IForm* form, ImportExportState& module, const RavixExportOptions& options,
                           const std::string& path)
{
    TemporaryStatus status(u"Экспорт...");
    WaitCursor wait;
    // Everything lives in this frame, so the document goes on every way out.
    ExchangeExport state;
    state.options = options;
    CLSID domClass{};
    if (FAILED(CLSIDFromProgID(kXmlDomProgId, &domClass)) ||
        FAILED(CoCreateInstance(domClass, nullptr, CLSCTX_INPROC_SERVER, IXMLDOMDocument::iid,
                                state.document.PutVoid())) ||
        !state.document)
        throw RaisedText(u"Ошибка создания объекта Microsoft.XMLDOM.");
    // The type manager is read from the module only after ConnectDocument, and the type lookups
    // below depend on it.
    module.ConnectDocument(form);
    ITypeManager2* types = module.typeManager.Get();

    kv::ComPtr<IMaster> master = FirstMaster(form);
    if (!master)
        throw RaisedText(u"Ошибка при получении расчета формы.");
    kv::ComPtr<ILine> root = MasterDataSet(master.Get(), u"РаботыРесурсы");
    if (!root)
        throw ExchangeError{E_FAIL};
    // All four ids must be found. With one missing, the walk would compare lines with an empty
    // GUID and sort them wrongly.
    if (!LineTypeId(types, u"Работа", &state.jobType) || !LineTypeId(types, u"Машина", &state.machineType) ||
        !LineTypeId(types, u"Материал", &state.materialType) || !LineTypeId(types, u"Затраты", &state.costType))
        throw ExchangeError{E_FAIL};

    // The declaration has to be the document's first node, because XML allows it only at the very
    // start.
    kv::ComPtr<IXMLDOMProcessingInstruction> declaration;
    CheckExchange(state.document->createProcessingInstruction(
        kv::Bstr(u"xml"), kv::Bstr(u"version=\"1.0\" encoding=\"utf-8\""), declaration.GetAddressOf()));
    kv::ComPtr<IXMLDOMNode> placed;
    CheckExchange(state.document->appendChild(declaration.Get(), placed.GetAddressOf()));
    kv::ComPtr<IXMLDOMElement> exchange = NewExchangeElement(state, u"RavixExchange");
    SetText(exchange.Get(), u"version", u"1.0");
    AppendExchangeChild(state.document.Get(), exchange);
    kv::ComPtr<IXMLDOMElement> formElement = NewExchangeElement(state, u"Form");
    SetText(formElement.Get(), u"type", options.documentKind == RavixDocumentKind::Act ? u"act" : u"local");
    AppendExchangeChild(exchange.Get(), formElement);
    kv::ComPtr<IXMLDOMElement> properties = NewExchangeElement(state, u"Properties");
    AppendExchangeChild(formElement.Get(), properties);
    // AppendSection appends to this element, and AppendExchangeChild rejects a null parent, so it
    // must exist before the first section is made.
    state.sections = NewExchangeElement(state, u"Sections");
    AppendExchangeChild(formElement.Get(), state.sections);
    // Created before the walk so that it stands first. In Common mode it receives the whole form.
    kv::ComPtr<IXMLDOMElement> commonPositions;
    kv::ComPtr<IXMLDOMElement> common = AppendSection(state, kNoSection, commonPositions);

    WriteExchangeSection(state, commonPositions.Get(), root.Get());

    // The common section was made without knowing whether any job would need it, so an empty one
    // is removed now. The total row goes in after this test, since it would itself make the list
    // look filled.
    if (!HasChildElement(commonPositions.Get())) {
        kv::ComPtr<IXMLDOMNode> removed;
        CheckExchange(state.sections->removeChild(common.Get(), removed.GetAddressOf()));
    } else {
        kv::ComPtr<IXMLDOMElement> total = NewExchangeElement(state, u"Position");
        SetText(total.Get(), u"name", u"Итого");
        SetText(total.Get(), u"type", u"total");
        SetText(total.Get(), u"description", u"ИТОГО:");
        AppendExchangeChild(commonPositions.Get(), total);
    }
    // Saving is the last step, so a failure further up leaves a file already at this path
    // untouched.
    kv::Variant target(kv::FromUtf8(path));
    CheckExchange(state.document->save(target));
}

}  // namespace osgard
