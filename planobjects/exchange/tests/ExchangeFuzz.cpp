/*
 * Turns arbitrary bytes into an exchange document, imports it into a new plan and checks that the
 * plan can still be stored. Both entry points write the input to the per-process file, create a
 * plan, run their readers on it, commit, and end with a save to memory and a load into a second
 * document. The last input byte also serves as the option bits, so a single input fixes both the
 * document and the settings. Import errors are swallowed as expected results, while a failed save
 * or load aborts the process, which a fuzzer records as a crash.
 */
#include "ExchangeFuzz.h"

#include "PlanFixture.h"
#include "exchange/ImportExportModule.h"
#include "exchange/ModuleServices.h"
#include "exchange/XmlDocument.h"
#include "exchange/dialogs/NewIportDlg.h"
#include "exchange/ravix/ExchangeWriter.h"
#include "exchange/ravix/ExpenseTableReader.h"
#include "exchange/ravix/RavixImport.h"

#include <kvcom/module.h>
#include <kvcom/text.h>
#include <kvstorage/storage.h>
#include <kvwin/user.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace osgard::test {

namespace exchangefuzz {

bool WriteInput(const std::string& path, const uint8_t* data, size_t size)
{
    // The same file is reused for each input of the process, so truncation is needed: a shorter
    // input would otherwise keep the tail of a longer one before it.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    return bool(out);
}

// A plan that a failed or partial import leaves must still be written and
// read back whole.
void ExpectPlanSurvivesSaveAndLoad(IQMDocument* document)
{
    kv::ComPtr<ILockBytes> bytes;
    kv::ComPtr<IStorage> root;
    kv::ComPtr<IPersistStorage> persist;
    if (FAILED(CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes)) ||
        FAILED(StgCreateDocfileOnILockBytes(bytes.Get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                            &root)))
        return;  // no memory: nothing to check
    // Marks the storage with the document's class before Save, as the IPersistStorage protocol
    // expects of the container.
    WriteClassStg(root.Get(), CLSID_QMDocument);
    if (FAILED(document->QueryInterface(IPersistStorage::iid, persist.PutVoid())) ||
        FAILED(persist->Save(root.Get(), FALSE)) || FAILED(root->Commit(STGC_DEFAULT)))
        std::abort();
    // By the IPersistStorage contract Save leaves the object in a state where it must not write to
    // its storage; this call ends that state.
    persist->SaveCompleted(nullptr);
    // Lets go of the written storage before the same bytes are opened again below with exclusive
    // sharing.
    root = nullptr;
    kv::ComPtr<IStorage> saved;
    kv::ComPtr<IQMDocument> again;
    kv::ComPtr<IPersistStorage> load;
    // Loads into a newly created document, so data that lives only in the first one's memory
    // cannot hide a gap in what was saved.
    if (FAILED(StgOpenStorageOnILockBytes(bytes.Get(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                          &saved)) ||
        FAILED(kv::CreateByProgId(u"Stavel4.Document", IQMDocument::iid, again.PutVoid())) ||
        FAILED(again->QueryInterface(IPersistStorage::iid, load.PutVoid())) || FAILED(load->Load(saved.Get())))
        std::abort();
}

// Every "ExpenseTable" of every section of every form, as the drivers walk
// them.
template <class F>
void ForEachExpenseTable(const CXmlNode& root, F&& visit)
{
    ForEachChildNamed(root, u"Form", [&](const CXmlNode& form) {
        ForEachChildNamed(ChildNamed(form, u"Sections"), u"Section", [&](const CXmlNode& section) {
            ForEachChildNamed(section, u"ExpenseTable", visit);
        });
    });
}

void ReadTables(recalctest::CPlan& plan, IXMLDOMDocument* document, uint8_t flags)
{
    CXmlDocument holder;
    holder.Attach(document);
    CXmlNode root;
    // Either root element name is accepted. With neither, no table is read, and the caller still
    // commits and checks the untouched plan.
    if (FAILED(holder.SelectNode(u"RavixExchange", &root)) && FAILED(holder.SelectNode(u"RidazUzezizez", &root)))
        return;
    kv::ComPtr<ILine> machines = MasterDataSet(plan.master.Get(), u"Машины");
    kv::ComPtr<ILine> materials = MasterDataSet(plan.master.Get(), u"Материалы");
    // Selects the numbers 1 to 200 directly; the structure dialog takes part only in the import
    // path.
    std::unordered_set<int> selection;
    for (int i = 1; i <= 200; ++i)
        selection.insert(i);
    const ExchangeTargets targets{plan.types.Get(), &selection, plan.links.Get(), machines.Get(), materials.Get()};
    // Each bit of the byte switches one option or a pair. For example 37 = 32 + 4 + 1 turns on
    // applyFactors, createLinks and both overhead sources. Bits 1 and 2 are used a second time for
    // the resource options below, so 37 sets applyCoefficients too.
    ExpenseTableOptions options;
    options.applyFactors = flags & 1;
    options.decodeFactors = flags & 2;
    options.createLinks = flags & 4;
    options.jobsForResources = flags & 8;
    options.useConvertTable = flags & 16;
    options.overheadFromFactors = options.overheadFromTable = flags & 32;
    options.extraCostsFromTable = flags & 64;
    options.indexSpecialMaterials = options.indexSpecialMachines = flags & 128;
    ResourceImportOptions resources;
    resources.applyCoefficients = flags & 1;
    resources.addNewResources = true;
    resources.replaceExistingResources = flags & 2;
    resources.importMachines = resources.importMaterials = true;
    // Lives outside the loop, so the numbering state is handed from one table to the next instead
    // of starting at 0 for each.
    int counter = 0;
    ForEachExpenseTable(root, [&](const CXmlNode& table) {
        // Each table gets a job of its own to read into, which keeps the lines of different tables
        // apart.
        kv::ComPtr<IPlanJobLine> section = plan.AddJob(u"Раздел", u"");
        // The two readers have separate try blocks, so an ExchangeError from the first neither
        // skips the second nor ends the walk over the tables. Other exception types are not caught
        // here and reach the caller.
        try {
            ReadExchangeExpenseTable(targets, table, section.As<ILine>().Get(), options, counter, plan.form.Get());
        } catch (const ExchangeError&) {
        }
        try {
            ReadExchangeResourcePositions(targets, table, resources);
        } catch (const ExchangeError&) {
        }
    });
}

// The structure dialog confirmed as it opens: the numbers it ticks.
std::unordered_set<int> TickedNumbers(IForm* form, const std::u16string& path, StructureKind kind)
{
    // Clears scripted answers left by earlier steps, then registers a handler that presses OK as
    // soon as the dialog opens. If the dialog ends any other way the set stays empty. The second
    // reset drops the handler again before the import that follows.
    kv::win::ResetUser();
    kv::win::SetMessageBoxEcho(false);
    kv::win::OnDialog(u"Структура документа", [](HWND dialog) { kv::win::PressButton(dialog, IDOK); });
    CNewIportDlg dialog(form, path, kind);
    std::unordered_set<int> ticked;
    if (dialog.Run(nullptr) == IDOK)
        for (int number : dialog.GetCheckedItems())
            ticked.insert(number);
    kv::win::ResetUser();
    return ticked;
}

// A driver's failure as the module takes it: any exception is a reported
// failure (texts, codes, and the unknown error for everything else).
template <class F>
void Quietly(F&& work)
{
    try {
        work();
    } catch (...) {
    }
}

}  // namespace exchangefuzz

std::string ExchangeFuzzFile()
{
    // Made anew on every call: the fuzz programs' exit handler must not
    // reach a static that is gone by then.
    return "/tmp/kv_exchange_fuzz_" + std::to_string(getpid()) + ".rvx";
}

int FuzzExchangeReader(const uint8_t* data, size_t size, int* linesMade)
{
    // Zeroed first, so each early return reports no lines instead of a value from the previous
    // input.
    if (linesMade)
        *linesMade = 0;
    const std::string path = ExchangeFuzzFile();
    if (!exchangefuzz::WriteInput(path, data, size))
        return 0;
    kv::ComPtr<IXMLDOMDocument> document;
    if (LoadXmlDocument(kv::FromUtf8(path), document.GetAddressOf()) != S_OK || !document)
        return 0;
    recalctest::CPlan plan;
    if (!plan.Create().empty())
        return 0;
    // The option byte is still part of the document text. A file ending in a line feed gives 10 =
    // 8 + 2, hence decodeFactors, jobsForResources and replaceExistingResources.
    exchangefuzz::ReadTables(plan, document.Get(), size > 0 ? data[size - 1] : 0);
    plan.Commit();
    exchangefuzz::ExpectPlanSurvivesSaveAndLoad(plan.doc.Get());
    if (linesMade)
        plan.jobs->GetSubLineCount(GUID{}, linesMade, 0);
    return 0;
}

int FuzzExchangeImports(const uint8_t* data, size_t size, int* linesMade)
{
    if (linesMade)
        *linesMade = 0;
    const std::string path = ExchangeFuzzFile();
    if (!exchangefuzz::WriteInput(path, data, size))
        return 0;
    const std::u16string file = kv::FromUtf8(path);
    recalctest::CPlan plan;
    if (!plan.Create().empty())
        return 0;
    // The bits are assigned differently from the reader's: 4 means the convert table here but
    // createLinks there. A final line feed, 10 = 8 + 2, sets decodeFactors for the estimates and
    // passes a true flag to the first import of acts.
    const uint8_t flags = size > 0 ? data[size - 1] : 0;
    ImportExportState state;
    state.calculationName = u"смета";
    state.importSelection = exchangefuzz::TickedNumbers(plan.form.Get(), file, StructureKind::Estimates);
    EstimateImportOptions estimates;
    estimates.deleteExisting = flags & 1;
    estimates.decodeFactors = flags & 2;
    estimates.useConvertTable = flags & 4;
    // The imports share one plan and are wrapped one by one, so a failure in one does not stop the
    // next, and later ones meet whatever the earlier ones left behind.
    exchangefuzz::Quietly([&] { ImportExchangeEstimates(file, plan.form.Get(), state, estimates); });
    plan.Commit();

    // The selection is taken anew, since the numbers ticked for estimates come from a dialog of
    // the other structure kind.
    state.importSelection = exchangefuzz::TickedNumbers(plan.form.Get(), file, StructureKind::Acts);
    exchangefuzz::Quietly([&] { ImportExchangeActs(state, plan.form.Get(), file, flags & 8); });
    // Acts go in a second time with ActsSelection::Everything, on top of the result of the first
    // pass and under a flag bit of their own.
    exchangefuzz::Quietly(
        [&] { ImportExchangeActs(state, plan.form.Get(), file, flags & 16, ActsSelection::Everything); });
    plan.Commit();

    ResourceImportOptions resources;
    resources.applyCoefficients = flags & 32;
    resources.addNewResources = true;
    resources.replaceExistingResources = flags & 64;
    resources.importMachines = resources.importMaterials = true;
    exchangefuzz::Quietly([&] { ImportExchangeResources(file, plan.form.Get(), state, resources); });
    plan.Commit();
    // Removes scripted answers and windows so that they cannot carry over into the next input of
    // the same process.
    kv::win::ResetUser();
    kv::win::ResetWindowManager();
    exchangefuzz::ExpectPlanSurvivesSaveAndLoad(plan.doc.Get());
    if (linesMade)
        plan.jobs->GetSubLineCount(GUID{}, linesMade, 0);
    return 0;
}

}  // namespace osgard::test
