// The Ravix export through the module: dialog 283 and the save dialog
// answered by the scripted user, the written document read back with
// libxml2 and checked with xmllint, and the ".arp" way through a fake
// converter.
#include "ExchangePlan.h"
#include "SavedXml.h"
#include "exchange/Converter.h"
#include "recalc/PlanRecalcEngine.h"
#include "exchange/ravix/ExportRavix.h"
#include "exchange/ravix/ExportRavixDlg.h"
#include "exchange/ravix/ExportRavixFileDlg.h"
#include "exchange/ravix/ExpenseTableReader.h"
#include "exchange/XmlDocument.h"
#include "gui/tests/support/PngCompare.h"

#include <kvgdi/gdi.h>
#include <kvwin/commctrl.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace osgard::test {

namespace {

namespace fs = std::filesystem;

// Drives the whole Ravix export with scripted answers to its dialogs and checks the files it
// leaves. The RavixExport fixture builds one small plan whose numbers the expected values are
// derived from; Export registers the dialog answers first and then calls the module, because the
// dialogs open inside that call. The written document is queried by XPath through SavedXml, and
// one test reads it back into a second plan with the import's reader. Message box and file dialog
// logs show what the user would have seen, and directory counts show that no stray files remain.
struct ExportChoice {
    int kind = CExportRavixDlg::IDC_LOCAL;
    int sections = CExportRavixDlg::IDC_COMMON;
    // False presses the lowest-level box, which starts checked, and so clears it. The box is
    // enabled only in the mode of a section per group, so false makes sense only with
    // IDC_EVERY_GROUP.
    bool keepLowestOnly = true;
};

class RavixExport : public RavixRun {
protected:
    void SetUp() override
    {
        RavixRun::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so without this
        // check the plan would be built on a half-made fixture.
        if (HasFatalFailure())
            return;
        // Top level: a job with two labour lines, a machine and a material;
        // a group holding only a sub-group with two jobs; a job of volume 0.
        auto dig = AddEstimateJob(plan, u"01-01-001", u"Разработка грунта", u"100 м3", 10);
        // The two numbers of a resource are its amount per unit of the job and its money value;
        // the expected sums in the tests come from them, so changing one here changes those too.
        AddResource(plan, dig.Get(), {u"Затраты", u"1", u"Рабочие", u"чел.-ч", 2, 50});
        AddResource(plan, dig.Get(), {u"Затраты", u"1", u"Рабочие второй смены", u"чел.-ч", 1, 30});
        AddResource(plan, dig.Get(), {u"Машина", u"M1", u"Экскаватор", u"маш.-ч", 0.5, 1200});
        AddResource(plan, dig.Get(), {u"Материал", u"C1", u"Песок", u"м3", 1.1, 300});
        group = plan.AddJob(u"Фундаменты", u"");
        auto sub = plan.AddJob(u"Опалубка", u"", group.As<ILine>().Get());
        auto form = AddEstimateJob(plan, u"06-01-001", u"Устройство опалубки", u"м2", 4, sub.As<ILine>().Get());
        AddResource(plan, form.Get(), {u"Материал", u"C2", u"Щиты", u"м2", 1, 80});
        // A job without any added resources, used to check that its child elements are written
        // even when empty.
        auto strip = AddEstimateJob(plan, u"06-01-002", u"Разборка опалубки", u"м2", 4, sub.As<ILine>().Get());
        auto idle = AddEstimateJob(plan, u"01-02-001", u"Планировка", u"м2", 0);
        AddResource(plan, idle.Get(), {u"Машина", u"M2", u"Бульдозер", u"маш.-ч", 2, 900});
        AddResource(plan, idle.Get(), {u"Материал", u"C3", u"Щебень", u"м3", 3, 150});
        plan.Commit();
        // New jobs take their defaults when the insertions are delivered:
        // the volumes go in after that.
        for (auto& [job, volume] : {std::pair{dig, 10.0}, {form, 4.0}, {strip, 4.0}, {idle, 0.0}})
            job->SetVolume(volume);
        // Differs from the planned volume of 4, so that an act can be told apart from a local
        // estimate by the amount it writes.
        form->SetPerformedVolume(3);
        plan.Commit();
    }

    // Runs the export with the choice; the path the save dialog answers.
    HRESULT Export(const std::string& path, const ExportChoice& choice = {})
    {
        // Has to be registered before the module is called, since ExportRavix does not return
        // until its dialogs have been answered. The choice is captured by value, as the handler
        // runs later than this statement.
        kv::win::OnDialog(kRavixExportCaption, [choice](HWND d) {
            kv::win::PressButton(d, choice.kind);
            kv::win::PressButton(d, choice.sections);
            // Comes after the section mode is pressed, because that choice is what enables the
            // box.
            if (!choice.keepLowestOnly)
                kv::win::PressButton(d, CExportRavixDlg::IDC_LOWEST_LEVEL);
            kv::win::PressButton(d, IDOK);
        });
        kv::win::QueueFileDialogAnswer(kv::FromUtf8(path));
        return module->ExportRavix(Outer());
    }

    static bool WellFormed(const std::string& path)
    {
        // The quotes keep a path with spaces, such as "смета 1.rvx", in one argument; a path
        // holding a single quote would break the command. The exit code is also nonzero when the
        // file is missing, so this check covers existence as well.
        const std::string command = "xmllint --noout --nonet '" + path + "' 2>/dev/null";
        return std::system(command.c_str()) == 0;
    }

    kv::ComPtr<IPlanJobLine> group;
};

// Predicates and steps are appended to this, as in kSections + "[1]", so it must end in the bare
// element name.
const std::string kSections = "/RavixExchange/Form/Sections/Section";

}  // namespace

// Exports the same plan once per section mode and checks how its groups are spread over sections
// and headings.
TEST_F(RavixExport, SectionModesShapeTheDocument)
{
    struct Case {
        const char* name;
        ExportChoice choice;
        std::vector<std::string> sections;
        std::vector<std::string> texts;  // headings of the first section
        std::string lastOfFirst;         // type of the first section's last position
    };
    // Jobs lying outside the groups go to "<Нет раздела>" in all modes. In the common section the
    // groups survive as text positions; in the others they become section names. "Фундаменты"
    // holds only a sub-group, so the third case leaves it out and the fourth, with the box
    // cleared, brings it back.
    const Case cases[] = {
        {"one common section",
         {},
         {"<Нет раздела>"},
         {"Фундаменты", "Опалубка"},
         "total"},
        {"a section per top-level group",
         {CExportRavixDlg::IDC_LOCAL, CExportRavixDlg::IDC_TOP_LEVEL},
         {"<Нет раздела>", "Фундаменты"},
         {},
         "total"},
        {"a section per group, only those with jobs of their own",
         {CExportRavixDlg::IDC_LOCAL, CExportRavixDlg::IDC_EVERY_GROUP},
         {"<Нет раздела>", "Опалубка"},
         {},
         "total"},
        {"a section per group, all of them",
         {CExportRavixDlg::IDC_LOCAL, CExportRavixDlg::IDC_EVERY_GROUP, false},
         {"<Нет раздела>", "Фундаменты", "Опалубка"},
         {},
         "total"},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The running number gives each case its own file; the first one, "смета 1.rvx", is opened
        // again after the loop.
        const std::string path = folder + "/смета " + std::to_string(++run) + ".rvx";
        ASSERT_EQ(Export(path, c.choice), S_OK);
        ASSERT_TRUE(WellFormed(path));
        SavedXml saved(path);
        ASSERT_TRUE(saved.Loaded());
        EXPECT_EQ(saved.All(kSections + "/@name"), c.sections);
        EXPECT_EQ(saved.All(kSections + "/@name40"), c.sections);
        EXPECT_EQ(saved.All(kSections + "[1]//Position[@type='text']/Data"), c.texts);
        EXPECT_EQ(saved.One(kSections + "[1]/ExpenseTable/Positions/Position[last()]/@type"), c.lastOfFirst);
        EXPECT_EQ(saved.One(kSections + "[1]//Position[@type='total']/@name"), "Итого");
        EXPECT_EQ(saved.One(kSections + "[1]//Position[@type='total']/@description"), "ИТОГО:");
        EXPECT_EQ(saved.One("/RavixExchange/@version"), "1.0");
        EXPECT_EQ(saved.One("/RavixExchange/Form/@type"), "local");
        // The modes only regroup the jobs: the four of the fixture must appear in each document,
        // neither lost nor doubled.
        EXPECT_EQ(saved.All("//Expense/@name").size(), 4u);
        ASSERT_FALSE(kv::win::MessageBoxLog().empty());
        EXPECT_EQ(kv::win::MessageBoxLog().back().text, u"Экспорт в Ravix Exchange завершен");
    }
    // In tree order in the common section: the job, the group headings, the
    // group's jobs, the last job, the total row.
    SavedXml common(folder + "/смета 1.rvx");
    // Seven positions: one job, the headings "Фундаменты" and "Опалубка", the two jobs beneath
    // them, the job of volume 0 and the total.
    const std::vector<std::string> order = {"expense", "text", "text", "expense", "expense", "expense", "total"};
    EXPECT_EQ(common.All("//Position/@type"), order);
}

// With no job outside a group, neither the "<Нет раздела>" section nor a total position may be
// written.
TEST_F(RavixExport, PlanWithAllJobsInGroupsHasNoCommonSection)
{
    kv::ComPtr<ILine> jobs = plan.jobs;
    // Move everything but the group away: a plan of the group alone.
    for (const std::u16string& name : JobNames(jobs.Get()))
        if (name != u"Фундаменты") {
            // The ids are fetched anew for each name, as every removal changes the list. The
            // zeroed structure makes the loop below do nothing if the call leaves it untouched.
            tagCAUUID ids{};
            jobs->GetSubLineIDs(GUID{}, &ids, 1);
            for (ULONG i = 0; i < ids.cElems; ++i) {
                kv::ComPtr<ILine> line;
                jobs->GetSubLine(ids.pElems[i], line.GetAddressOf());
                kv::ComPtr<IPlanJobLine> job = line ? line.As<IPlanJobLine>() : nullptr;
                kv::Bstr n;
                // Lines are matched by name, which works because the fixture gives each top-level
                // job a name of its own.
                if (job && SUCCEEDED(job->GetName(&n)) && n.Str() == name) {
                    kv::ComPtr<ILine> removed;
                    jobs->RemoveSubLine(ids.pElems[i], removed.GetAddressOf());
                }
            }
            // The id array belongs to the caller and is released once per name, after the last use
            // of its elements.
            CoTaskMemFree(ids.pElems);
        }
    // Checks the set-up itself: with a leftover job the expectations below would fail for the
    // wrong reason.
    ASSERT_EQ(JobNames(jobs.Get()), std::vector<std::u16string>{u"Фундаменты"});
    for (int mode : {CExportRavixDlg::IDC_TOP_LEVEL, CExportRavixDlg::IDC_EVERY_GROUP}) {
        const std::string path = folder + "/groups " + std::to_string(mode) + ".rvx";
        ASSERT_EQ(Export(path, {CExportRavixDlg::IDC_LOCAL, mode}), S_OK);
        SavedXml saved(path);
        EXPECT_TRUE(saved.All(kSections + "[@name='<Нет раздела>']").empty());
        EXPECT_TRUE(saved.All("//Position[@type='total']").empty());
        // Only the two formwork jobs inside the group are left.
        EXPECT_EQ(saved.All("//Expense/@name").size(), 2u);
    }
}

TEST_F(RavixExport, PositionsCarryLabourMachinesAndMaterials)
{
    const std::string path = folder + "/plan.rvx";
    ASSERT_EQ(Export(path), S_OK);
    SavedXml saved(path);
    const std::string dig = "//Expense[@code='01-01-001']";
    EXPECT_EQ(saved.One(dig + "/@name"), "Разработка грунта");
    EXPECT_EQ(saved.One(dig + "/@unit"), "100 м3");
    EXPECT_EQ(saved.One(dig + "/@amount"), "10");
    // Each labour line is written as a pair, the workers under code 1 and the machinists under
    // code 2. The workers' price is the line's value divided by its amount: 50 / 2 = 25 and 30 / 1
    // = 30; the machinists' price is 0.
    EXPECT_EQ(saved.All(dig + "/LabourCosts/LabourCost/@code"), (std::vector<std::string>{"1", "2", "1", "2"}));
    EXPECT_EQ(saved.All(dig + "/LabourCosts/LabourCost/@price"), (std::vector<std::string>{"25", "0", "30", "0"}));
    EXPECT_EQ(saved.All(dig + "/LabourCosts/LabourCost/@amount")[0], "2");
    EXPECT_EQ(saved.All(dig + "/LabourCosts/LabourCost[@code='2']/@name"),
              (std::vector<std::string>{"Трудозатраты машинистов", "Трудозатраты машинистов"}));
    EXPECT_EQ(saved.All(dig + "/LabourCosts/LabourCost/@grade"), (std::vector<std::string>{"6", "6", "6", "6"}));
    EXPECT_EQ(saved.One(dig + "/Machines/Machine/@price"), "1200");
    EXPECT_EQ(saved.One(dig + "/Machines/Machine/@amount"), "0.5");
    // Costs per unit of the job, amount times price: 0.5 × 1200 = 600 for the machine and 1.1 ×
    // 300 = 330 for the material.
    EXPECT_EQ(saved.One(dig + "/@machine"), "600");
    EXPECT_EQ(saved.One(dig + "/@material"), "330");
    EXPECT_EQ(saved.One(dig + "/Materials/Material/@type"), "accounted");
    EXPECT_EQ(saved.One(dig + "/Materials/Material/@buyprice"), "0");
    EXPECT_EQ(saved.One(dig + "/@salarymachinist"), "0");
    // Children in their order, also when empty.
    EXPECT_EQ(saved.All("//Expense[@code='06-01-002']/*/@*").size(), 0u);
    EXPECT_EQ(saved.All("//Expense[@code='06-01-002']/Materials").size(), 1u);
    EXPECT_EQ(saved.All("//Expense[@code='06-01-002']/LabourCosts").size(), 1u);
    // The wage is read from the document instead of being fixed here, so what is checked is the
    // relation: direct equals wage plus machines plus materials, within a hundredth.
    const double wage = std::stod(saved.One(dig + "/@salaryworkpeople"));
    EXPECT_NEAR(std::stod(saved.One(dig + "/@direct")), wage + 600 + 330, 0.01);

    // Amount 0: no wage per unit, direct is the machines and materials.
    const std::string idle = "//Expense[@code='01-02-001']";
    EXPECT_EQ(saved.One(idle + "/@salaryworkpeople"), "0");
    // Per unit, so the volume of 0 does not cancel it: 2 × 900 + 3 × 150 = 2250.
    EXPECT_EQ(saved.One(idle + "/@direct"), "2250");
    EXPECT_EQ(saved.One(idle + "/@amount"), "0");
}

TEST_F(RavixExport, ActWritesThePerformedVolume)
{
    const std::string path = folder + "/act.rvx";
    ASSERT_EQ(Export(path, {CExportRavixDlg::IDC_ACT}), S_OK);
    SavedXml saved(path);
    EXPECT_EQ(saved.One("/RavixExchange/Form/@type"), "act");
    // The planned volume of this job is 4; the 3 shows that the act took the performed volume.
    EXPECT_EQ(saved.One("//Expense[@code='06-01-001']/@amount"), "3");
    EXPECT_EQ(saved.One("//Expense[@code='06-01-001']/@salaryworkpeople"), "0");
}

TEST_F(RavixExport, DialogOpensWithTheDefaultsAndCancelWritesNothing)
{
    KvGdiInstall();
    const std::string path = folder + "/plan.rvx";
    // The temporary stream is closed at the end of this statement, so the old content is on disk
    // before the export runs. Finding it unchanged at the end proves that neither cancel touched
    // the file.
    std::ofstream(path) << "old";
    const std::string rendered = gui::test::OutputPath("ravix_export_dialog.png");
    // The expectations inside the handler run only if the dialog opens; without this flag the test
    // would pass with no dialog at all.
    bool seen = false;
    kv::win::OnDialog(u"Экспорт в Ravix Exchange", [&](HWND d) {
        seen = true;
        EXPECT_EQ(IsDlgButtonChecked(d, CExportRavixDlg::IDC_LOCAL), UINT(BST_CHECKED));
        EXPECT_EQ(IsDlgButtonChecked(d, CExportRavixDlg::IDC_ACT), UINT(BST_UNCHECKED));
        EXPECT_EQ(IsDlgButtonChecked(d, CExportRavixDlg::IDC_COMMON), UINT(BST_CHECKED));
        EXPECT_EQ(IsDlgButtonChecked(d, CExportRavixDlg::IDC_LOWEST_LEVEL), UINT(BST_CHECKED));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, CExportRavixDlg::IDC_LOWEST_LEVEL)));
        // Rendered before any button is pressed, so that the picture shows the opening state.
        EXPECT_TRUE(KvRenderWindowToPng(d, rendered.c_str()));
        kv::win::PressButton(d, CExportRavixDlg::IDC_EVERY_GROUP);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, CExportRavixDlg::IDC_LOWEST_LEVEL)));
        kv::win::PressButton(d, CExportRavixDlg::IDC_TOP_LEVEL);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, CExportRavixDlg::IDC_LOWEST_LEVEL)));
        kv::win::PressButton(d, IDCANCEL);
    });
    EXPECT_EQ(module->ExportRavix(Outer()), S_OK);
    EXPECT_TRUE(seen);
    // Cancelling the first dialog must end the export before the save dialog is reached.
    EXPECT_TRUE(kv::win::FileDialogLog().empty());
    const long differing =
        gui::test::DifferingPixels(rendered, std::string(KV_SOURCE_DIR) + "/planobjects/exchange/ravix/tests/render/"
                                                                           "export_dialog.png");
    // A few pixels may differ from the stored picture; a changed layout or text goes well beyond
    // that.
    EXPECT_LE(differing, 20);

    // Cancel in the save dialog: nothing written either.
    kv::win::OnDialog(kRavixExportCaption, [](HWND d) { kv::win::PressButton(d, IDOK); });
    // An empty answer stands for Cancel in the save dialog.
    kv::win::QueueFileDialogAnswer(std::nullopt);
    EXPECT_EQ(module->ExportRavix(Outer()), S_OK);
    EXPECT_EQ(ReadAll(path), "old");
    // Exactly one entry, from the second run: the first was cancelled before this dialog.
    ASSERT_EQ(kv::win::FileDialogLog().size(), 1u);
    EXPECT_EQ(kv::win::FileDialogLog()[0].title, u"Экспорт Ravix");
    EXPECT_EQ(kv::win::FileDialogLog()[0].filter, u"Документы Ravix Exchange v1.0 (*.rvx)|*.rvx|")
        << "no converter beside the program";
    // Only plan.rvx may be in the folder, so a temporary file left by a cancelled export would be
    // caught here.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1);
}

TEST_F(RavixExport, ChosenFolderIsRememberedAndTheNameGetsItsExtension)
{
    const std::string sub = folder + "/Корпус 2";
    fs::create_directory(sub);
    // The answer has no extension; the export has to add ".rvx" and remember the folder without
    // the file name.
    ASSERT_EQ(Export(sub + "/смета"), S_OK);
    EXPECT_TRUE(fs::exists(sub + "/смета.rvx"));
    EXPECT_EQ(ReadSetting(kRavixSettingsSection, kRavixExportFolderValue), kv::FromUtf8(sub));
    // A name that cannot be written (a folder stands there) is refused and
    // nothing is left behind.
    fs::create_directory(sub + "/folder.rvx");
    kv::win::QueueMessageBoxAnswer(IDYES);  // replace it
    // The user agreed to replace the name, so the failure comes from the writing itself and is
    // both shown and returned.
    EXPECT_EQ(Export(sub + "/folder.rvx"), DISP_E_EXCEPTION);
    EXPECT_EQ(kv::win::MessageBoxLog().back().text, kErrFileAccess);
    EXPECT_EQ(kv::win::MessageBoxLog().back().caption, u"Ошибка");
    // The two entries are смета.rvx and the folder named folder.rvx; a third would be a leftover
    // of the failed export.
    EXPECT_EQ(std::distance(fs::directory_iterator(sub), {}), 2);
}

TEST_F(RavixExport, ArpFilesGoThroughTheConverterAndLeaveNoTemporaryFile)
{
    const std::string converter = GetConverterPath();
    // Stops before a real converter could be overwritten by the script below and then deleted by
    // Removal.
    ASSERT_FALSE(fs::exists(converter)) << "a converter beside the test program";
    const std::string log = folder + "/converter.log";
    // The script logs its arguments one per line, then strips /S from the second and /A from the
    // third and copies source to target. The log thus gives the command line and the target the
    // exact XML that was handed over.
    std::ofstream(converter) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << log
                             << "\"\nsrc=${2#/S}\ndst=${3#/A}\ncp \"$src\" \"$dst\"\n";
    chmod(converter.c_str(), 0755);
    // Deletes the fake converter also when an ASSERT leaves the test early. If it stayed, later
    // tests would find a converter beside the program and the file filter they expect would
    // change.
    struct Removal {
        std::string path;
        ~Removal() { fs::remove(path); }
    } removal{converter};

    // Upper case on purpose: the extension must lead to the converter in any case.
    const std::string target = folder + "/СМЕТА.ARP";
    kv::win::OnDialog(kRavixExportCaption, [](HWND d) { kv::win::PressButton(d, IDOK); });
    kv::win::QueueFileDialogAnswer(kv::FromUtf8(target));
    ASSERT_EQ(module->ExportRavix(Outer()), S_OK);
    EXPECT_EQ(kv::win::FileDialogLog().back().filter,
              u"Документы Ravix Exchange v1.0 (*.rvx)|*.rvx|Текстовый файл (*.arp)|*.arp|");
    std::ifstream in(log);
    std::string d, s, a;
    std::getline(in, d);
    std::getline(in, s);
    std::getline(in, a);
    EXPECT_EQ(d, "/D1");
    // The source handed over is a temporary file beside the target, named after it with a further
    // part and ".rvx" added. Dropping the two characters of "/S" below gives its path.
    EXPECT_EQ(s.rfind("/S" + target + ".", 0), 0u) << s;
    EXPECT_EQ(s.substr(s.size() - 4), ".rvx");
    EXPECT_EQ(a, "/A" + target);
    EXPECT_TRUE(WellFormed(target)) << "the fake converter copies the XML it was given";
    EXPECT_EQ(kv::win::MessageBoxLog().back().text, u"Экспорт в arp завершен");
    EXPECT_FALSE(fs::exists(s.substr(2)));

    // A converter that cannot start: E_FAIL, still no temporary file.
    chmod(converter.c_str(), 0644);
    kv::win::OnDialog(kRavixExportCaption, [](HWND d) { kv::win::PressButton(d, IDOK); });
    kv::win::QueueFileDialogAnswer(kv::FromUtf8(folder + "/второй.arp"));
    EXPECT_EQ(module->ExportRavix(Outer()), E_FAIL);
    // A prefix test: rfind from position 0 can only match at the start, so whatever follows this
    // sentence is left open.
    EXPECT_EQ(kv::win::MessageBoxLog().back().text.rfind(u"Невозможно запустить Ravixconverter.exe.", 0), 0u);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder))
        left.push_back(entry.path().filename().string());
    // A directory iterator gives no fixed order, so the names are sorted before they are compared.
    // "второй.arp" is absent because the failed run wrote no target.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"converter.log", "СМЕТА.ARP"}));
}

// A local estimate read back into an empty plan: the same jobs, machines and
// materials, one workers' line per labour line and none for the machinists.
TEST_F(RavixExport, ReadsBackWhatItWrote)
{
    const std::string path = folder + "/round.rvx";
    ASSERT_EQ(Export(path), S_OK);
    recalctest::CPlan empty;
    ASSERT_EQ(empty.Create(), "");
    // The reader puts the jobs below an existing line; this one plays that part.
    kv::ComPtr<ILine> section = empty.AddJob(u"Смета", u"").As<ILine>();
    kv::ComPtr<IXMLDOMDocument> doc;
    ASSERT_EQ(LoadXmlDocument(kv::FromUtf8(path), doc.GetAddressOf()), S_OK);
    CXmlDocument holder;
    holder.Attach(doc.Get());
    CXmlNode root;
    ASSERT_EQ(holder.SelectNode(u"RavixExchange", &root), S_OK);
    CXmlNode table = ChildNamed(
        ChildNamed(ChildNamed(ChildNamed(root, u"Form"), u"Sections"), u"Section"), u"ExpenseTable");
    // The set of selected position numbers. It reaches past the seven positions of the document,
    // so none of them is left out.
    std::unordered_set<int> all;
    for (int i = 1; i <= 10; ++i)
        all.insert(i);
    kv::ComPtr<ILine> machines = MasterDataSet(empty.master.Get(), u"Машины"),
                      materials = MasterDataSet(empty.master.Get(), u"Материалы");
    const ExchangeTargets targets{empty.types.Get(), &all, empty.links.Get(), machines.Get(), materials.Get()};
    int counter = 0;
    ReadExchangeExpenseTable(targets, table, section.Get(), {}, counter, empty.form.Get());
    // The counter moves on for headings and the total as well: four expenses, two texts and one
    // total.
    EXPECT_EQ(counter, 7);
    empty.Commit();

    std::vector<kv::ComPtr<ILine>> jobs;
    GUID jobType{}, costType{}, machineType{}, materialType{};
    ASSERT_TRUE(LineTypeId(empty.types.Get(), u"Работа", &jobType));
    LineTypeId(empty.types.Get(), u"Затраты", &costType);
    LineTypeId(empty.types.Get(), u"Машина", &machineType);
    LineTypeId(empty.types.Get(), u"Материал", &materialType);
    ASSERT_EQ(ListSubLines(section.Get(), jobType, 1, jobs), S_OK);
    // All four jobs sit directly below the section, although two were nested in a sub-group of the
    // exported plan: the common section is flat.
    ASSERT_EQ(jobs.size(), 4u);
    struct Expected {
        const char16_t* code;
        const char16_t* name;
        const char16_t* unit;
        double volume;
        // Numbers of lines expected below the job. Labour is 1 even for the jobs to which the
        // fixture added no labour line.
        size_t labour, machines, materials;
    };
    const Expected expected[] = {{u"01-01-001", u"Разработка грунта", u"100 м3", 10, 2, 1, 1},
                                 {u"06-01-001", u"Устройство опалубки", u"м2", 4, 1, 0, 1},
                                 {u"06-01-002", u"Разборка опалубки", u"м2", 4, 1, 0, 0},
                                 {u"01-02-001", u"Планировка", u"м2", 0, 1, 1, 1}};
    for (size_t i = 0; i < jobs.size(); ++i) {
        SCOPED_TRACE(i);
        kv::ComPtr<IPlanJobLine> job = jobs[i].As<IPlanJobLine>();
        kv::Bstr code, name, unit;
        job->GetCode(&code);
        job->GetName(&name);
        job->GetUnit(&unit);
        // Starts at a value no job has, so a failed read cannot pass for the volume 0 of the last
        // job.
        double volume = -1;
        job->GetVolume(&volume);
        EXPECT_EQ(code.Str(), expected[i].code);
        EXPECT_EQ(name.Str(), expected[i].name);
        EXPECT_EQ(unit.Str(), expected[i].unit);
        EXPECT_EQ(volume, expected[i].volume);
        std::vector<kv::ComPtr<ILine>> labour, machineLines, materialLines;
        ListSubLines(jobs[i].Get(), costType, 1, labour);
        ListSubLines(jobs[i].Get(), machineType, 1, machineLines);
        ListSubLines(jobs[i].Get(), materialType, 1, materialLines);
        EXPECT_EQ(labour.size(), expected[i].labour);
        EXPECT_EQ(machineLines.size(), expected[i].machines);
        EXPECT_EQ(materialLines.size(), expected[i].materials);
        for (const auto& line : labour) {
            std::u16string lineName;
            GetCellText(line.Get(), u"Name", lineName);
            EXPECT_EQ(lineName.find(u"машинистов"), std::u16string::npos);
        }
    }
    std::vector<kv::ComPtr<ILine>> firstMachines;
    ListSubLines(jobs[0].Get(), machineType, 1, firstMachines);
    double rate = 0, price = 0;
    GetCellDouble(firstMachines[0].Get(), u"Rate", &rate);
    GetCellDouble(firstMachines[0].Get(), u"Price", &price);
    // The fixture's own numbers for the excavator; 0.5 and 1200 are exact in binary, so plain
    // equality will do.
    EXPECT_EQ(rate, 0.5);
    EXPECT_EQ(price, 1200);
}

TEST(RavixPaths, ArpIsTheExtensionInAnyCase)
{
    EXPECT_TRUE(IsArpPath(u"/a/b.ARP"));
    EXPECT_TRUE(IsArpPath(u"c:\\x\\b.Arp"));
    // Only the end of the path counts: neither a folder named a.arp nor a longer extension makes
    // an arp file.
    EXPECT_FALSE(IsArpPath(u"/a.arp/b"));
    EXPECT_FALSE(IsArpPath(u"/a/b.arpx"));
    // Both kinds of slash separate folders, and the last one is dropped from the result.
    EXPECT_EQ(FolderOfPath(u"C:\\Сметы\\a.rvx"), u"C:\\Сметы");
    EXPECT_EQ(FolderOfPath(u"/home/a/b.rvx"), u"/home/a");
    // Without a separator the whole text comes back, not an empty folder.
    EXPECT_EQ(FolderOfPath(u"b.rvx"), u"b.rvx");
}

}  // namespace osgard::test
