// The Ravix import drivers on exchange files: local estimates section by
// section with the ticked numbers, acts onto matching jobs, resources, and
// documents that must fail without costing the plan its lines.
#include "ExchangePlan.h"
#include "exchange/Converter.h"
#include "exchange/ImportCommon.h"
#include "exchange/ravix/RavixImport.h"
#include "recalc/PlanRecalcEngine.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace osgard::test {

namespace {

namespace fs = std::filesystem;

// Builds the positions numbered first to first + count - 1. The number goes into the code, the
// name and the amount alike, so Positions(4, 3) gives "Позиция 4" to "Позиция 6" and a test can
// tell from an imported name which position it came from.
std::u16string Positions(int first, int count)
{
    std::u16string text;
    for (int i = first; i < first + count; ++i) {
        const std::u16string n = kv::FromUtf8(std::to_string(i));
        text += u"<Position type=\"expense\"><Expense code=\"К-" + n + u"\" name=\"Позиция " + n +
                u"\" unit=\"м3\" amount=\"" + n + u"\"/></Position>";
    }
    return text;
}

// Each table repeats the same positions text, so with tables = 2 the section holds twice the
// positions but no new names. The name goes into the XML as it stands, so a caller must escape it
// where needed.
std::u16string SectionOf(const std::u16string& name, const std::u16string& positions, int tables = 1)
{
    std::u16string text = u"<Section name=\"" + name + u"\" name40=\"\">";
    for (int t = 0; t < tables; ++t)
        text += u"<ExpenseTable><Positions>" + positions + u"</Positions></ExpenseTable>";
    return text + u"</Section>";
}

// Property 107 holds escaped quotes and a slash; the tests expect it back as the performer "ООО
// СтройМонтаж". Properties 151 and 101 hold "Смета" and the number, which the first test finds
// together in the line name "Смета 1".
std::u16string Estimate(const std::u16string& type, const std::u16string& number, const std::u16string& sections)
{
    return u"<Form type=\"" + type + u"\"><Properties><Property id=\"151\" value=\"Смета\"/>"
           u"<Property id=\"101\" value=\"" + number + u"\"/><Property id=\"107\" value=\"ООО &quot;Строй/Монтаж&quot;\"/>"
           u"</Properties><Sections>" + sections + u"</Sections></Form>";
}

// Two local estimates, each of two sections of three positions.
std::u16string TwoEstimates(const std::u16string& root = u"RavixExchange", const std::u16string& type = u"local")
{
    // The names run from 1 to 12 across both forms, so the number in a name equals the position's
    // number in a selection. Root and type can be changed to get a document that the import
    // refuses.
    return u"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<" + root + u" version=\"1.0\">\n" +
           Estimate(type, u"1", SectionOf(u"Земляные", Positions(1, 3)) + SectionOf(u"Бетонные", Positions(4, 3))) +
           u"\n" +
           Estimate(type, u"2", SectionOf(u"Кровля", Positions(7, 3)) + SectionOf(u"Отделка", Positions(10, 3))) +
           u"\n</" + root + u">\n";
}

class RavixImport : public RavixRun {
protected:
    void SetUp() override
    {
        RavixRun::SetUp();
        // A failed ASSERT in the base SetUp leaves only that function, so without this check the
        // lines below would work on a plan that was not set up.
        if (HasFatalFailure())
            return;
        // The estimate import names its top group after this text.
        state.calculationName = u"фундамент";
        ASSERT_TRUE(LineTypeId(plan.types.Get(), u"Работа", &jobType));
    }

    std::u16string File(const std::u16string& text, const char* name = "смета.rvx")
    {
        const std::string path = folder + "/" + name;
        // The stream is a temporary that closes at the end of the statement, so the whole text is
        // written before the path is returned. A second call with the same name replaces the
        // earlier file.
        std::ofstream(path, std::ios::binary) << kv::ToUtf8(text);
        return kv::FromUtf8(path);
    }

    void SelectAll()
    {
        state.importSelection.clear();
        // Sections and positions are ticked in one set, with the sections counted from
        // kFirstSectionNumber. The four sections and twelve positions match TwoEstimates and must
        // change with it.
        for (int s = 0; s < 4; ++s)
            state.importSelection.insert(kFirstSectionNumber + s);
        for (int p = 1; p <= 12; ++p)
            state.importSelection.insert(p);
    }

    // Runs the work and hands back the text it raised, so a test can compare it with the expected
    // message. An exception of another type passes through and fails the test.
    template <class F>
    std::u16string Raised(F&& work)
    {
        try {
            work();
        } catch (const RaisedText& text) {
            return text;
        }
        // A text no import raises, so a call that wrongly succeeds shows up as a readable
        // mismatch.
        return u"<nothing raised>";
    }

    // Level 1 lists the direct job sub-lines; level 0 lists those of all depths.
    std::vector<kv::ComPtr<ILine>> Sub(ILine* parent, int firstLevel = 1)
    {
        std::vector<kv::ComPtr<ILine>> lines;
        ListSubLines(parent, jobType, firstLevel, lines);
        return lines;
    }

    static std::u16string Name(ILine* line)
    {
        std::u16string name;
        GetCellText(line, u"Name", name);
        return name;
    }

    ImportExportState state;
    GUID jobType{};
};

}  // namespace

TEST_F(RavixImport, LocalEstimatesBecomeGroupsOfTheTickedSections)
{
    SelectAll();
    // Takes out the third section, "Кровля", while its positions 7 to 9 stay ticked. A position
    // therefore needs its section's tick as well as its own.
    state.importSelection.erase(kFirstSectionNumber + 2);
    EstimateImportOptions options;
    options.createLinks = false;
    ImportExchangeEstimates(File(TwoEstimates()), plan.form.Get(), state, options);
    // The import builds four levels below the jobs: the group, one line for each form, its
    // sections and their positions. Each loop below goes down one of them.
    auto groups = Sub(plan.jobs.Get());
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(Name(groups[0].Get()), u"фундамент");
    auto forms = Sub(groups[0].Get());
    ASSERT_EQ(forms.size(), 2u);
    EXPECT_EQ(Name(forms[0].Get()), u"Смета 1");
    std::vector<std::u16string> sections, positions;
    for (const auto& f : forms)
        for (const auto& s : Sub(f.Get())) {
            sections.push_back(Name(s.Get()));
            for (const auto& p : Sub(s.Get()))
                positions.push_back(Name(p.Get()));
        }
    EXPECT_EQ(sections, (std::vector<std::u16string>{u"Земляные", u"Бетонные", u"Отделка"}));
    // 7 to 9 are missing along with their section, and the later positions keep their numbers.
    const std::vector<std::u16string> expected = {u"Позиция 1", u"Позиция 2",  u"Позиция 3",  u"Позиция 4", u"Позиция 5",
                                                  u"Позиция 6", u"Позиция 10", u"Позиция 11", u"Позиция 12"};
    EXPECT_EQ(positions, expected);
    // The performer comes without the characters a file name may not hold.
    kv::ComPtr<IPlanJobLine> job = Sub(Sub(forms[0].Get())[0].Get())[0].As<IPlanJobLine>();
    kv::Bstr performer;
    job->GetPerformer(&performer);
    EXPECT_EQ(performer.Str(), u"ООО СтройМонтаж");
}

TEST_F(RavixImport, EveryTableCountsSoTheNumbersAgreeWithTheTree)
{
    // The first section holds two tables of three: the tree numbers the second
    // section's positions 7 to 9.
    const std::u16string text = u"<RavixExchange version=\"1\">" +
                                Estimate(u"local", u"1",
                                         SectionOf(u"Двойной", Positions(1, 3), 2) +
                                             SectionOf(u"Второй", Positions(7, 3))) +
                                u"</RavixExchange>";
    // The first section takes numbers 1 to 6, two tables of three, so 8 is the middle position of
    // the second section. If only one table were counted, that section would have 4 to 6 and the
    // tick would match nothing.
    state.importSelection = {kFirstSectionNumber + 1, 8};
    ImportExchangeEstimates(File(text), plan.form.Get(), state, {});
    std::vector<std::u16string> positions;
    // Level 0 also returns the group, the form and the section. Keeping the lines without job
    // sub-lines leaves the positions, and a section imported empty would show up here too.
    for (const auto& job : Sub(plan.jobs.Get(), 0))
        if (Sub(job.Get()).empty())
            positions.push_back(Name(job.Get()));
    EXPECT_EQ(positions, std::vector<std::u16string>{u"Позиция 8"});
}

TEST_F(RavixImport, DocumentsWithoutEstimatesFail)
{
    // With everything ticked, the failure below comes from the form type and not from an empty
    // selection.
    SelectAll();
    EXPECT_EQ(Raised([&] { ImportExchangeEstimates(File(TwoEstimates(u"RavixExchange", u"smeta")), plan.form.Get(),
                                                   state, {}); }),
              kErrNoEstimates);
    EXPECT_TRUE(Sub(plan.jobs.Get()).empty()) << "the group goes again";
    EXPECT_FALSE(HasEstimateForms(File(TwoEstimates(u"RavixExchange", u"smeta"))));
    // The check for estimates takes this second root name as well, unlike the resources import at
    // the end of this test.
    EXPECT_TRUE(HasEstimateForms(File(TwoEstimates(u"RidazUzezizez"))));
    // Malformed XML must give a plain false; the call is not wrapped in Raised, so an exception
    // would fail the test.
    EXPECT_FALSE(HasEstimateForms(File(u"<RavixExchange><Form type=\"local\">", "broken.rvx")));

    // A file that does not load, or a root of another name: the plan keeps its
    // lines even with "delete existing".
    plan.AddJob(u"Стоит", u"");
    EstimateImportOptions wipe;
    wipe.deleteExisting = true;
    EXPECT_EQ(Raised([&] { ImportExchangeEstimates(File(u"<RavixExchange>", "bad.rvx"), plan.form.Get(), state, wipe); }),
              kErrFileLoad);
    // This file loads, so the failure comes later than the one above and carries E_FAIL, the
    // 80004005 of the message further down.
    EXPECT_EQ(Raised([&] { ImportExchangeEstimates(File(TwoEstimates(u"Other")), plan.form.Get(), state, wipe); }),
              FillingFailureText(E_FAIL));
    ASSERT_EQ(Sub(plan.jobs.Get()).size(), 1u);
    EXPECT_EQ(Name(Sub(plan.jobs.Get())[0].Get()), u"Стоит");
    // The resources import takes the current root name only.
    EXPECT_EQ(Raised([&] { ImportExchangeResources(File(TwoEstimates(u"RidazUzezizez")), plan.form.Get(), state,
                                                   {false, true, false, true, true}); }),
              u"Ошибка (80004005) заполнения нового расчета 'Расчет проекта'.");
}

TEST_F(RavixImport, ActsAddPerformedVolumesToMatchingJobs)
{
    auto act = [](const std::u16string& positions) {
        return u"<RavixExchange version=\"1\">" +
               Estimate(u"act", u"1", u"<Section name=\"А\"><ExpenseTable><Positions>" + positions +
                                          u"</Positions></ExpenseTable></Section>") +
               u"</RavixExchange>";
    };
    // The codes and names differ in case alone, yet the rows count as the same work: 5 + 7 = 12.
    const std::u16string twoRows =
        act(u"<Position><Expense code=\"К-1\" name=\"Кладка стен\" amount=\"5\"/></Position>"
            u"<Position><Material code=\"к-1\" name=\"КЛАДКА СТЕН\" amount=\"7\"/></Position>");
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> jobs;  // volume, performed of the jobs "К-1" / "Кладка стен"
        bool replace;
        std::vector<double> performed;
        std::u16string performer;
    };
    // In the first case 4 + 12 = 16 is cut to the volume 10. In the second the first job has no
    // room left, so the whole entry goes to the next match: 1 + 12 = 13. In the third 12 takes the
    // place of 15.
    const Case cases[] = {
        {"the two rows merge into 12, capped at the volume", {{10, 4}}, false, {10}, u"ООО СтройМонтаж;"},
        {"a job done already passes the entry on", {{10, 10}, {20, 1}}, false, {10, 13}, u"ООО СтройМонтаж;"},
        {"replacing sets the amount", {{20, 15}}, true, {12}, u"ООО СтройМонтаж;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Jobs left from the previous case have the same code and name and would take up the
        // entry.
        plan.jobs->RemoveAllSubLines();
        std::vector<kv::ComPtr<IPlanJobLine>> jobs;
        for (size_t i = 0; i < c.jobs.size(); ++i)
            jobs.push_back(AddEstimateJob(plan, u"К-1", u"Кладка стен", u"м3", 0));
        plan.Commit();
        for (size_t i = 0; i < jobs.size(); ++i) {
            jobs[i]->SetVolume(c.jobs[i].first);
            jobs[i]->SetPerformedVolume(c.jobs[i].second);
        }
        state.importSelection = {kFirstSectionNumber, 1, 2};
        ImportExchangeActs(state, plan.form.Get(), File(twoRows), c.replace);
        for (size_t i = 0; i < jobs.size(); ++i) {
            // No case expects -1, so a getter that writes nothing cannot pass.
            double performed = -1;
            jobs[i]->GetPerformedVolume(&performed);
            EXPECT_EQ(performed, c.performed[i]) << i;
        }
        kv::Bstr performer;
        // The last job is the one that takes the entry in each case, so the performer is looked
        // for there.
        jobs.back()->GetPerformer(&performer);
        EXPECT_EQ(performer.Str(), c.performer);
    }
    // The section is ticked but neither row is, so there is no performed volume to enter.
    state.importSelection = {kFirstSectionNumber};
    EXPECT_EQ(Raised([&] { ImportExchangeActs(state, plan.form.Get(), File(twoRows), false); }), kErrNoPerformance);
}

}  // namespace osgard::test

namespace osgard::test {

// The module's ImportRavix: the file dialog with its kind page, the ".arp"
// way through a stand-in converter, and the structure dialog.
TEST_F(RavixImport, ImportRavixConvertsArpFilesAndAsksAgainWithoutEstimates)
{
    const std::string converter = GetConverterPath();
    // The test writes its own file at this path and deletes it afterwards, so it must stop if a
    // converter is already there.
    ASSERT_FALSE(fs::exists(converter));
    // The stand-in "converts" by copying the .arp file (which holds XML) to /S.
    std::ofstream(converter) << "#!/bin/sh\nsrc=${3#/A}\ndst=${2#/S}\necho \"$1\" > \"" << folder
                             << "/switch.txt\"\ncp \"$src\" \"$dst\"\n";
    chmod(converter.c_str(), 0755);
    struct Removal {
        std::string path;
        ~Removal() { fs::remove(path); }
    } removal{converter};

    const std::u16string empty = File(TwoEstimates(u"RavixExchange", u"smeta"), "ПУСТО.ARP");
    const std::u16string good = File(TwoEstimates(), "смета.ARP");
    // Answers are used in order: the first file has no local estimates, so the import shows a
    // message and opens the dialog again, which gets the second.
    kv::win::QueueFileDialogAnswer(empty);
    kv::win::QueueFileDialogAnswer(good);
    // Set before the import starts, because the dialog opens inside that call and needs someone to
    // press OK.
    kv::win::OnDialog(u"Структура документа", [](HWND d) { kv::win::PressButton(d, IDOK); });
    ASSERT_EQ(module->ImportRavix(Outer()), S_OK);
    ASSERT_EQ(kv::win::FileDialogLog().size(), 2u) << "asked again";
    EXPECT_EQ(kv::win::FileDialogLog()[0].title, u"Импорт из Ravix Exchange");
    EXPECT_EQ(kv::win::FileDialogLog()[0].filter,
              u"Документы Ravix Exchange (*.rvx)|*.rvx|Текстовый файл (*.arp)|*.arp|");
    ASSERT_FALSE(kv::win::MessageBoxLog().empty());
    EXPECT_EQ(kv::win::MessageBoxLog()[0].text, u"В данном документе не содержатся локальные сметы.");
    // Each conversion overwrites this file, so it shows the first argument of the latest run, with
    // the line end that echo adds.
    EXPECT_EQ(ReadAll(folder + "/switch.txt"), "/D0\n");
    auto groups = Sub(plan.jobs.Get());
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(Name(groups[0].Get()), u"смета") << "named after the chosen file";
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder))
        left.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order. Sorted by bytes, the Latin name comes first and the
    // capital "П" before the small "с". The exact list also proves that the converted files are
    // gone.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"switch.txt", "ПУСТО.ARP", "смета.ARP"}));
}

}  // namespace osgard::test
