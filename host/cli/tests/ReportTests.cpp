/*
 * Runs the report command on the demo plan and checks its exit code, its dumped table, its error
 * text and the workbook it writes. Each test has a scratch folder of its own and runs demo there
 * first, because the report commands read the plan.kvt it leaves. Dumps are compared by fragments
 * or in full against kept text files, while the workbook is turned to CSV by an outside tool. One
 * test switches the registry to a copy and has to switch it back before it ends.
 */
#include "Korvelt.h"

#include "idl/Host.h"

#include <kvcom/module.h>
#include <kvcom/ptr.h>
#include <kvcom/registry.h>
#include <kvcom/text.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

namespace korvelt::testing {

TEST(ReportCommand, BuiltInTemplateListsTheCriticalJobs)
{
    Scratch dir;
    ASSERT_EQ(dir.Run({"demo", "plan.kvt"}).code, 0);
    const RunResult r = dir.Run({"report", "plan.kvt", "--template", "Критические работы", "--dump"});
    ASSERT_EQ(r.code, 0) << r.err;
    // Fragments are enough here: a heading, the totals line and at least one row.
    EXPECT_NE(r.out.find("column 0: text \"Номер\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("text \"Итого\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  row 0: "), std::string::npos) << r.out;

    // An unknown template name gives exit code 2, and the message names templates that do exist,
    // so the user can pick one.
    const RunResult unknown = dir.Run({"report", "plan.kvt", "--template", "Нет такого", "--dump"});
    EXPECT_EQ(unknown.code, 2);
    EXPECT_NE(unknown.err.find("Критические работы"), std::string::npos) << unknown.err;
    EXPECT_NE(unknown.err.find("Сводка по проекту"), std::string::npos) << unknown.err;
}

// A template file that cannot be read is a file error, not a template the
// user named wrongly; the file stays as it was.
TEST(ReportCommand, ADamagedTemplateFileIsAFileError)
{
    Scratch dir;
    ASSERT_EQ(dir.Run({"demo", "plan.kvt"}).code, 0);
    const char* build = std::getenv("KORVELT_REGISTRY");
    ASSERT_TRUE(build);
    // The settings name a template folder of the test's own, in a registry of its own.
    std::filesystem::create_directory(dir.Path("templates"));
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the command reads it.
    std::ofstream(dir.Path("templates/ReportTemplate.kvr")) << "not a compound file";
    std::filesystem::copy_file(build, dir.Path("registry.txt"));
    // The destructor also runs when an assertion leaves the test early; otherwise later tests
    // would go on with this test's registry. Being declared after the scratch folder, it is
    // destroyed first, so the registry is switched back before the folder object goes.
    struct RestoreRegistry {
        std::string file;
        ~RestoreRegistry()
        {
            kv::RegistrySetFile(file);
            kv::RegistryReload();
        }
    } restore{build};
    // The new file takes effect with the reload, so the settings object is created only after both
    // calls.
    kv::RegistrySetFile(dir.Path("registry.txt"));
    ASSERT_EQ(kv::RegistryReload(), S_OK);
    {
        kv::ComPtr<IAppRegistry> settings;
        ASSERT_EQ(CoCreateInstance(CLSID_QMAppRegistry, nullptr, CLSCTX_INPROC_SERVER, IID_IAppRegistry,
                                   settings.PutVoid()),
                  S_OK);
        ASSERT_EQ(settings->WriteString(u"MainWindow", u"ShablonPatch", kv::FromUtf8(dir.Path("templates")).c_str()),
                  S_OK);
    }
    const auto before = FileBytes(dir.Path("templates/ReportTemplate.kvr"));
    // Other tests run this same template name with success, so the failure here comes from the
    // file and not from the name.
    const RunResult r = dir.Run({"report", "plan.kvt", "--template", "Критические работы", "--dump"});
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("Файл шаблонов отчётов (ReportTemplate.kvr в папке шаблонов) повреждён или не читается"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");
    // Compared inside EXPECT_TRUE so that a failure does not print the bytes of both files.
    EXPECT_TRUE(FileBytes(dir.Path("templates/ReportTemplate.kvr")) == before);
}

// The dumps of the demo plan's reports kept beside the tests.
TEST(ReportCommand, ReportsOfTheDemoPlanKeepTheirTables)
{
    Scratch dir;
    ASSERT_EQ(dir.Run({"demo", "plan.kvt"}).code, 0);
    for (const auto& [name, file] : {std::pair{"Сводка по проекту", "demo-statistics.txt"},
                                     std::pair{"Расход материалов (Дни)", "demo-materials.txt"}}) {
        const RunResult r = dir.Run({"report", "plan.kvt", "--template", name, "--dump"});
        ASSERT_EQ(r.code, 0) << r.err;
        // A kept file that cannot be opened leaves the expected text empty, which fails against
        // any dump that has content.
        std::ifstream in(std::string(KORVELT_TEST_DIR "/reports/") + file);
        std::stringstream expected;
        expected << in.rdbuf();
        EXPECT_EQ(r.out, expected.str()) << name;
    }

    // Jobs with their resources: bands drawn as one strip across the columns.
    const RunResult bands = dir.Run({"report", "plan.kvt", "--template", "Работы и ресурсы", "--dump"});
    ASSERT_EQ(bands.code, 0) << bands.err;
    // The first entry spans two dump lines, so row 0 must follow its column heading directly. In
    // row 2 the sides where cells meet are 0 (R0, then L0 and R0, then L0) and the outer ones 2,
    // which makes the three cells one strip.
    for (const char* line : {"column 0: text \"Номер\" 110x36 L2T2B4R2 center\n  row 0: text \"1\" 110x36 L2T4B2R2",
                             "  row 2: text \"Трудозатраты\" 110x36 L2T2B2R0 center",
                             "  row 2: text \"\" 355x36 L0T2B2R0 left",
                             "  row 2: text \"\" 110x36 L0T2B2R2 center",
                             "  row 3: text \"чел.\" 110x36 L2T2B2R2 center",
                             "  row 7: text \"Машины\" 110x36 L2T2B2R0 center"})
        EXPECT_NE(bands.out.find(line), std::string::npos) << line;
}

TEST(ReportCommand, WorkbookOfAReportListsItsRows)
{
    if (std::system("xlsx2csv --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "xlsx2csv is not installed (scripts/setup.sh installs it)";
    Scratch dir;
    ASSERT_EQ(dir.Run({"demo", "plan.kvt"}).code, 0);
    const RunResult r = dir.Run({"report", "plan.kvt", "--template", "Не начатые работы", "--xlsx", "отчёт.xlsx"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::string csv;
    // If the tool cannot be started, csv stays empty and the checks below fail.
    if (FILE* pipe = ::popen(("xlsx2csv '" + dir.Path("отчёт.xlsx") + "'").c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            csv.append(buffer, n);
        ::pclose(pipe);
    }
    // Searching backwards from position 0 can only match at the very start, so this means "begins
    // with".
    EXPECT_EQ(csv.rfind("Номер,Наименование,Дата начала,Дата окончания,Длительность", 0), 0u) << csv;
    // A caption merged over two rows is written once.
    EXPECT_EQ(csv.find("Номер", 1), std::string::npos) << csv;
    EXPECT_NE(csv.find("Геодезическая разбивка"), std::string::npos) << csv;
}

}  // namespace korvelt::testing
