/*
 * Reads an exchange document into the open plan in three ways: estimates become new job lines,
 * acts add performed volumes to jobs already there, and resources go to the machine and material
 * lists. Each import opens the document and the first master through OpenImport, then works inside
 * Filling, which turns an ExchangeError into a message for the user. Sections and positions are
 * numbered in document order, and module.importSelection holds the ticked numbers of both kinds,
 * so skipped parts must still be counted.
 */
#include "exchange/ravix/RavixImport.h"

#include "exchange/ImportCommon.h"
#include "exchange/ModuleServices.h"
#include "exchange/StatusText.h"
#include "exchange/ravix/ExchangeWriter.h"
#include "helpers/Numeric.h"
#include "idl/QMJobLineLibrary.h"
#include "recalc/CellAccess.h"
#include "recalc/PlanRecalcEngine.h"

#include <kvcom/module.h>
#include <kvcom/text.h>

#include <vector>

namespace osgard {

namespace {

// Meant for code running inside Filling, or inside HasEstimateForms, which catches everything. It
// does not return.
void Fail(HRESULT hr) { throw ExchangeError{hr}; }

// The comparison is exact, letter case included; the importers here skip forms of other types.
bool IsEstimateForm(const CXmlNode& form)
{
    const std::u16string type = AttrText(form, u"type");
    return type == u"local" || type == u"act";
}

// The root of an exchange document: "RavixExchange", or with legacy also
// "RidazUzezizez".
CXmlNode ExchangeRoot(IXMLDOMDocument* document, bool legacy)
{
    CXmlDocument holder;
    holder.Attach(document);
    CXmlNode root;
    if (holder.SelectNode(u"RavixExchange", &root) == S_OK)
        return root;
    if (legacy && holder.SelectNode(u"RidazUzezizez", &root) == S_OK)
        return root;
    Fail(E_FAIL);
    // Not reached, since Fail throws; it only gives the function a return on each path.
    return root;
}

kv::ComPtr<ILine> RequiredSet(IMaster* master, const char16_t* name)
{
    kv::ComPtr<ILine> root = MasterDataSet(master, name);
    if (!root)
        Fail(E_FAIL);
    return root;
}

// Lets a skipped section move the position counter on by as many positions as reading it would
// have done.
int PositionsOfAllTables(const CXmlNode& section)
{
    int count = 0;
    ForEachChildNamed(section, u"ExpenseTable", [&](const CXmlNode& table) { count += CountExchangePositions(table); });
    return count;
}

// The section's title: "name40" when not empty, else the required "name".
std::u16string SectionTitle(const CXmlNode& section)
{
    const std::u16string title = AttrText(section, u"name40");
    return title.empty() ? RequiredAttributeText(section, u"name") : title;
}

void CommitEvents()
{
    kv::ComPtr<IEventService> events;
    if (SUCCEEDED(CoCreateInstance(CLSID_EventService, nullptr, CLSCTX_INPROC_SERVER, IEventService::iid,
                                   events.PutVoid())) &&
        events)
        events->Commit();
}

// The opening every import shares: the document loaded and the first master.
struct OpenedImport {
    kv::ComPtr<IXMLDOMDocument> document;
    kv::ComPtr<IMaster> master;
};

// Called before Filling, so what it raises reaches the caller untranslated. The document is loaded
// before the master is looked for, and without a master the import ends with kErrNoCalculation.
OpenedImport OpenImport(IForm* form, ImportExportState& module, const std::u16string& path)
{
    module.ConnectDocument(form);
    OpenedImport opened;
    opened.document = LoadImportDocument(path);
    opened.master = FirstMaster(form);
    if (!opened.master)
        throw RaisedText(kErrNoCalculation);
    return opened;
}

// An HRESULT raised while the document is read becomes the filling message.
template <class F>
void Filling(F&& work)
{
    // Only ExchangeError is translated. A RaisedText thrown by the work, such as kErrNoEstimates,
    // already carries its message and passes through.
    try {
        work();
    } catch (const ExchangeError& failed) {
        throw RaisedText(FillingFailureText(failed.hr));
    }
}

kv::ComPtr<ILine> InsertGroupLine(ILine* parent, ITypeManager2* types, const std::u16string& name)
{
    kv::ComPtr<ILine> line = InsertExchangeLine(parent, types, u"Работа", ExchangeLineKind::SubLine);
    if (!line)
        Fail(E_FAIL);
    PutCellText(line.Get(), u"Name", name);
    return line;
}

struct FormProperties {
    std::u16string name151, name101, performer;
};

FormProperties ReadFormProperties(const CXmlNode& form)
{
    FormProperties p;
    // Flags rather than tests for empty text: properties 151 and 101 count as found even with an
    // empty value, while the performer must have text before the search may stop early. Until then
    // a repeated id overwrites the earlier value.
    bool has151 = false, has101 = false;
    CXmlNode properties = ChildNamed(form, u"Properties");
    CXmlNode property;
    for (HRESULT found = properties.FindChild(u"Property", &property); found == S_OK && property.IsValid();
         found = property.FindNextSibling(u"Property", &property)) {
        const int id = AttrInt(property, u"id", -1);
        const std::u16string value = AttrText(property, u"value");
        if (id == 151) {
            p.name151 = value;
            has151 = true;
        } else if (id == 101) {
            p.name101 = value;
            has101 = true;
        } else if (id == 107) {
            p.performer = value;
        }
        if (has151 && has101 && !p.performer.empty())
            break;
    }
    p.performer = WithoutNameCharacters(p.performer);
    return p;
}

struct TableFlags {
    bool indexSpecialMaterials = false, factorsOnSpecialMaterials = false, indexSpecialMachines = false;
};

// A flag is on only for the exact value "Да"; a missing property leaves it off, and of repeated
// ones the last counts.
TableFlags ReadTableFlags(const CXmlNode& table)
{
    TableFlags flags;
    ForEachChildNamed(ChildNamed(table, u"Properties"), u"Property", [&](const CXmlNode& property) {
        const int id = AttrInt(property, u"id", -1);
        const bool on = AttrText(property, u"value") == u"Да";
        if (id == 130)
            flags.indexSpecialMaterials = on;
        else if (id == 138)
            flags.factorsOnSpecialMaterials = on;
        else if (id == 199)
            flags.indexSpecialMachines = on;
    });
    return flags;
}

// The performed amount of one code and name, summed over the ticked positions, with each performer
// listed once in the order met.
struct PerformanceEntry {
    std::u16string code, name;
    double amount = 0;
    std::vector<std::u16string> performers;
};

// The element an acts position is read from: the first present of these.
CXmlNode ActElement(const CXmlNode& position)
{
    // The order decides when a position holds several of them: with both an "Expense" and a
    // "Material", the "Expense" is taken.
    for (const char16_t* name : {u"Expense", u"Material", u"Machine", u"Transport", u"Lading", u"Unloading"}) {
        CXmlNode element = ChildNamed(position, name);
        if (element.IsValid())
            return element;
    }
    return CXmlNode();
}

// Code and name together are the key, ignoring letter case. Positions of 2 and 3 with the same key
// leave one entry of 5; the performer is added only if not yet listed. An empty performer may be
// stored, and ApplyPerformance leaves it out.
void AddPerformance(std::vector<PerformanceEntry>& entries, const std::u16string& code, const std::u16string& name,
                    double amount, const std::u16string& performer)
{
    for (PerformanceEntry& entry : entries)
        if (kv::EqualsNoCase(entry.code, code) && kv::EqualsNoCase(entry.name, name)) {
            entry.amount += amount;
            if (std::find(entry.performers.begin(), entry.performers.end(), performer) == entry.performers.end())
                entry.performers.push_back(performer);
            return;
        }
    entries.push_back({code, name, amount, {performer}});
}

std::u16string JobTextOf(IPlanJobLine* job, HRESULT (IPlanJobLine::*get)(BSTR*))
{
    kv::Bstr text;
    (job->*get)(&text);
    return text.Str();
}

// Hands each entry to at most one job: the first one in list order, without sub-jobs, whose code
// and name match. A used entry is erased from the vector, so a second job with the same code and
// name gets nothing, and the loop ends once no entries are left. Entries that match no job are
// dropped silently.
void ApplyPerformance(ILine* jobsRoot, const GUID& jobType, std::vector<PerformanceEntry>& entries,
                      bool replacePerformance)
{
    std::vector<kv::ComPtr<ILine>> lines;
    if (FAILED(ListSubLines(jobsRoot, jobType, 0, lines)))
        Fail(E_FAIL);
    for (const kv::ComPtr<ILine>& line : lines) {
        if (entries.empty())
            break;
        kv::ComPtr<IPlanJobLine> job;
        if (!line || line->QueryInterface(IPlanJobLine::iid, job.PutVoid()) != S_OK || !job)
            continue;
        int subJobs = 0;
        line->GetSubLineCount(jobType, &subJobs, 1);
        // A job with jobs below it is passed over; only the lowest level takes performed volumes.
        if (subJobs > 0)
            continue;
        const std::u16string name = JobTextOf(job.Get(), &IPlanJobLine::GetName),
                             code = JobTextOf(job.Get(), &IPlanJobLine::GetCode);
        auto entry = std::find_if(entries.begin(), entries.end(), [&](const PerformanceEntry& e) {
            return kv::EqualsNoCase(e.code, code) && kv::EqualsNoCase(e.name, name);
        });
        if (entry == entries.end())
            continue;
        double performed = 0, volume = 0;
        job->GetPerformedVolume(&performed);
        job->GetVolume(&volume);
        // Replacing discards the old volume and performers of the job; otherwise the amount is
        // added to the volume and new performers are appended to the text.
        if (replacePerformance) {
            performed = entry->amount;
            std::u16string performers;
            for (const std::u16string& p : entry->performers)
                if (!p.empty())
                    performers += p + u";";
            job->SetPerformer(kv::Bstr(performers));
        } else {
            if (IsNearlyEqual(volume, performed))
                continue;  // done already: the entry waits for the next such job
            performed += entry->amount;
            std::u16string performers = JobTextOf(job.Get(), &IPlanJobLine::GetPerformer);
            for (const std::u16string& p : entry->performers)
                if (!p.empty() && performers.find(p) == std::u16string::npos)
                    performers += p + u";";
            job->SetPerformer(kv::Bstr(performers));
        }
        // Performed work never exceeds the job's volume. With volume 10 and 4 done, an added 3
        // gives 7, while an added 8 gives 12 and is cut to 10.
        if (volume <= performed)
            performed = volume;
        job->SetVolumeCalcType(1);
        job->SetPerformedVolume(performed);
        // Must stay the last use of entry, as erasing invalidates the iterator.
        entries.erase(entry);
    }
}

}  // namespace

// A quiet test: an unreadable file, a wrong root or any exception simply answers false. Both root
// names are accepted, as in the estimate and act imports.
bool HasEstimateForms(const std::u16string& path)
{
    try {
        kv::ComPtr<IXMLDOMDocument> document;
        if (LoadXmlDocument(path, document.GetAddressOf()) != S_OK)
            return false;
        CXmlNode root = ExchangeRoot(document.Get(), true);
        int count = 0;
        ForEachChildNamed(root, u"Form", [&](const CXmlNode& form) { count += IsEstimateForm(form) ? 1 : 0; });
        return count > 0;
    } catch (...) {
        return false;
    }
}

// Builds a tree under the jobs set: one group line named after the calculation, a line for each
// estimate form, a line for each ticked section with a table, and the positions below that. The
// root, version, line sets, job type and first form are all checked before existing lines are
// cleared, so a document failing there leaves the plan as it was.
void ImportExchangeEstimates(const std::u16string& path, IForm* form, ImportExportState& module,
                             const EstimateImportOptions& options)
{
    TemporaryStatus status(u"Импорт...");
    WaitCursor wait;
    OpenedImport opened = OpenImport(form, module, path);
    Filling([&] {
        CXmlNode root = ExchangeRoot(opened.document.Get(), true);
        int version = 0;
        // Only the success of the read matters here; the number is not used further on.
        if (HRESULT hr = root.GetAttributeAsInt(u"version", &version); FAILED(hr))
            Fail(hr);
        kv::ComPtr<ILine> jobs = RequiredSet(opened.master.Get(), u"РаботыРесурсы");
        ExchangeTargets targets;
        targets.types = module.typeManager.Get();
        // The same set that is asked for section numbers below goes to the table reader for its
        // position numbers.
        targets.selection = &module.importSelection;
        kv::ComPtr<ILine> links = RequiredSet(opened.master.Get(), u"Связи"),
                          machines = RequiredSet(opened.master.Get(), u"Машины"),
                          materials = RequiredSet(opened.master.Get(), u"Материалы");
        targets.links = links.Get();
        targets.machines = machines.Get();
        targets.materials = materials.Get();
        GUID jobType{};
        if (!LineTypeId(targets.types, u"Работа", &jobType))
            Fail(E_FAIL);
        RequiredChildNamed(root, u"Form");
        // Only a document that has been found readable so far costs the
        // plan its lines.
        if (options.deleteExisting) {
            ClearPlanLineSets(opened.master.Get());
            CommitEvents();
        }

        kv::ComPtr<ILine> group = InsertGroupLine(jobs.Get(), targets.types, module.calculationName);
        // Both counters live outside the form loop, because the numbering runs on from one form to
        // the next. Starting them again per form would match ticks to the wrong sections and
        // positions.
        int sectionNumber = kFirstSectionNumber, counter = 0;
        ForEachChildNamed(root, u"Form", [&](const CXmlNode& formElement) {
            if (!IsEstimateForm(formElement))
                return;
            const FormProperties properties = ReadFormProperties(formElement);
            kv::ComPtr<ILine> formLine =
                InsertGroupLine(group.Get(), targets.types, properties.name151 + u" " + properties.name101);
            CXmlNode sections = RequiredChildNamed(formElement, u"Sections");
            ForEachChildNamed(sections, u"Section", [&](const CXmlNode& section) {
                // Taken before any test, so that unticked sections and those without a table use
                // up a number too.
                const int number = sectionNumber++;
                if (!module.importSelection.count(number)) {
                    counter += PositionsOfAllTables(section);
                    return;
                }
                const std::u16string title = SectionTitle(section);
                CXmlNode table = ChildNamed(section, u"ExpenseTable");
                // No table means no positions, so the counter needs no change and no section line
                // is made.
                if (!table.IsValid())
                    return;
                kv::ComPtr<ILine> sectionLine = InsertGroupLine(formLine.Get(), targets.types, title);
                GUID id{};
                sectionLine->GetID(&id);
                PutCellGuid(sectionLine.Get(), u"ID", &id);
                // The three index and factor flags come from the table itself and the performer
                // from the form; the remaining settings are the user's options.
                const TableFlags flags = ReadTableFlags(table);
                ExpenseTableOptions read;
                read.applyFactors = options.applyFactors;
                read.decodeFactors = options.decodeFactors;
                read.createLinks = options.createLinks;
                read.jobsForResources = options.jobsForResources;
                read.factorsOnSpecialMaterials = flags.factorsOnSpecialMaterials;
                read.overheadFromFactors = options.overheadFromFactors;
                read.useConvertTable = options.useConvertTable;
                read.overheadFromTable = options.overheadFromTable;
                read.extraCostsFromTable = options.extraCostsFromTable;
                read.indexSpecialMaterials = flags.indexSpecialMaterials;
                read.indexSpecialMachines = flags.indexSpecialMachines;
                read.performer = properties.performer;
                // Takes counter by reference and moves it past every position of this table,
                // ticked or not.
                ReadExchangeExpenseTable(targets, table, sectionLine.Get(), read, counter, form);
                // Only the first table is read, but the positions of the
                // others count as the document structure numbers them.
                CXmlNode further = table;
                while (further.FindNextSibling(u"ExpenseTable", &further) == S_OK && further.IsValid())
                    counter += CountExchangePositions(further);
            });
        });
        int formLines = 0;
        // A form line is made for each estimate form even when none of its sections is ticked, so
        // zero lines means there was no such form. The empty group is then taken out again before
        // the message is raised.
        if (FAILED(group->GetSubLineCount(GUID{}, &formLines, 1)) || formLines == 0) {
            GUID id{};
            group->GetID(&id);
            kv::ComPtr<ILine> removed;
            jobs->RemoveSubLine(id, removed.GetAddressOf());
            throw RaisedText(kErrNoEstimates);
        }
    });
}

// Works in two passes: first the ticked positions of all forms are gathered into entries, then
// ApplyPerformance writes them to the jobs. A document that fails while being read therefore
// changes no job. With ActsSelection::Everything the ticks are ignored.
void ImportExchangeActs(ImportExportState& module, IForm* form, const std::u16string& path, bool replacePerformance,
                        ActsSelection selection)
{
    auto ticked = [&](int number) {
        return selection == ActsSelection::Everything || module.importSelection.count(number) != 0;
    };
    WaitCursor wait;
    OpenedImport opened = OpenImport(form, module, path);
    Filling([&] {
        CXmlNode root = ExchangeRoot(opened.document.Get(), true);
        kv::ComPtr<ILine> jobs = RequiredSet(opened.master.Get(), u"РаботыРесурсы");
        GUID jobType{};
        if (!LineTypeId(module.typeManager.Get(), u"Работа", &jobType))
            Fail(E_FAIL);
        RequiredChildNamed(root, u"Form");
        std::vector<PerformanceEntry> entries;
        int sectionNumber = kFirstSectionNumber, counter = 0;
        ForEachChildNamed(root, u"Form", [&](const CXmlNode& formElement) {
            if (!IsEstimateForm(formElement))
                return;
            std::u16string performer;
            CXmlNode properties = ChildNamed(formElement, u"Properties");
            CXmlNode property;
            for (HRESULT found = properties.FindChild(u"Property", &property); found == S_OK && property.IsValid();
                 found = property.FindNextSibling(u"Property", &property)) {
                BSTR value = nullptr;
                // The first property 107 that has a value attribute ends the search, even when its
                // text is empty. The string is freed before the break, and SysFreeString accepts
                // null, so both outcomes share one call.
                const bool has = AttrInt(property, u"id", -1) == 107 && property.GetAttribute(u"value", &value) == S_OK;
                if (has)
                    performer = WithoutNameCharacters(std::u16string(value, kv::StrLen(value)));
                SysFreeString(value);
                if (has)
                    break;
            }
            CXmlNode sections = RequiredChildNamed(formElement, u"Sections");
            ForEachChildNamed(sections, u"Section", [&](const CXmlNode& section) {
                const int number = sectionNumber++;
                // The positions of a skipped section are still counted: if it holds 4 and the
                // counter stood at 0, the first position of the next section is number 5.
                if (!ticked(number)) {
                    counter += PositionsOfAllTables(section);
                    return;
                }
                ForEachChildNamed(section, u"ExpenseTable", [&](const CXmlNode& table) {
                    ForEachChildNamed(ChildNamed(table, u"Positions"), u"Position", [&](const CXmlNode& position) {
                        // Raised before the test, so the first position is number 1 and unticked
                        // ones keep their place. Unlike the estimate import, every table of the
                        // section is read here.
                        if (!ticked(++counter))
                            return;
                        CXmlNode element = ActElement(position);
                        if (!element.IsValid())
                            return;
                        AddPerformance(entries, AttrText(element, u"code"), AttrText(element, u"name"),
                                       AttrReal(element, u"amount"), performer);
                    });
                });
            });
        });
        // Reached when nothing was ticked or no ticked position had a known element; the jobs are
        // still untouched.
        if (entries.empty())
            throw RaisedText(kErrNoPerformance);
        ApplyPerformance(jobs.Get(), jobType, entries, replacePerformance);
    });
}

// Ignores the ticks and reads every table of every section in the estimate forms, as only the two
// resource lists are filled. The legacy root name is not accepted here.
void ImportExchangeResources(const std::u16string& path, IForm* form, ImportExportState& module,
                             const ResourceImportOptions& options)
{
    TemporaryStatus status(u"Импорт...");
    WaitCursor wait;
    OpenedImport opened = OpenImport(form, module, path);
    Filling([&] {
        CXmlNode root = ExchangeRoot(opened.document.Get(), false);
        kv::ComPtr<ILine> machines = RequiredSet(opened.master.Get(), u"Машины"),
                          materials = RequiredSet(opened.master.Get(), u"Материалы");
        RequiredChildNamed(root, u"Form");
        // No job section, link list or selection is set: the resource reader gets only the types
        // and the two lists, and the ComPtrs above keep those lists alive while it runs.
        ExchangeTargets targets;
        targets.types = module.typeManager.Get();
        targets.machines = machines.Get();
        targets.materials = materials.Get();
        ForEachChildNamed(root, u"Form", [&](const CXmlNode& formElement) {
            if (!IsEstimateForm(formElement))
                return;
            ForEachChildNamed(RequiredChildNamed(formElement, u"Sections"), u"Section", [&](const CXmlNode& section) {
                ForEachChildNamed(section, u"ExpenseTable", [&](const CXmlNode& table) {
                    ReadExchangeResourcePositions(targets, table, options);
                });
            });
        });
    });
}

}  // namespace osgard
