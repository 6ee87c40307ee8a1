/*
 * Runs export and import through the command line and checks exit codes, messages and the files
 * written. The tests share no fixture: each makes its own Scratch directory, builds a plan there
 * with demo or new, and names files relative to it. The XML cases look for a few telling fragments
 * and leave well-formedness to xmllint, while the CSV case compares bytes through the two helpers
 * defined just before it. Order matters inside a test, since later commands reuse the plans and
 * files of earlier ones.
 */
#include "Korvelt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace korvelt::testing {

TEST(ExportCommand, DemoPlanBecomesAnMsProjectFile)
{
    Scratch dir;
    ASSERT_EQ(dir.Run({"demo", "plan.kvt"}).code, 0);
    const RunResult r = dir.Run({"export", "plan.kvt", "план.xml"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Экспорт в MSProject завершен"), std::string::npos) << r.out;
    std::ifstream in(dir.Path("план.xml"));
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("<Project xmlns=\"http://schemas.microsoft.com/project\">"), std::string::npos);
    EXPECT_NE(text.str().find("<PredecessorLink>"), std::string::npos);
    // Zero needs both an installed xmllint and a document that parses; --noout keeps the tree out
    // of the test log. The quotes hold the path together in the shell.
    EXPECT_EQ(std::system(("xmllint --noout '" + dir.Path("план.xml") + "'").c_str()), 0);

    // The target now exists, so this run covers overwriting. The whole output is compared here, so
    // an extra line would fail it.
    const RunResult again = dir.Run({"export", "plan.kvt", "план.xml"});
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(again.out, "Экспорт в MSProject завершен\n") << "an existing file is replaced";

    EXPECT_EQ(dir.Run({"export", "plan.kvt", "plan.mpp"}).code, 1) << "only MS Project XML or Ravix is written";
}

TEST(ExportCommand, DemoPlanBecomesARavixExchangeDocument)
{
    Scratch dir;
    ASSERT_EQ(dir.Run({"demo", "plan.kvt"}).code, 0);
    const RunResult r = dir.Run({"export", "plan.kvt", "смета.rvx", "--sections", "1"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "Экспорт в Ravix Exchange завершен\n");
    std::ifstream in(dir.Path("смета.rvx"));
    std::stringstream text;
    text << in.rdbuf();
    // The two tags must stand side by side: a line break or indent between them would fail the
    // search even though the XML meant the same.
    EXPECT_NE(text.str().find("<RavixExchange version=\"1.0\"><Form type=\"local\">"), std::string::npos);
    EXPECT_NE(text.str().find("<Position type=\"expense\"><Expense code="), std::string::npos);
    EXPECT_EQ(std::system(("xmllint --noout '" + dir.Path("смета.rvx") + "'").c_str()), 0);

    const RunResult act = dir.Run({"export", "plan.kvt", "акт.rvx", "--act"});
    ASSERT_EQ(act.code, 0) << act.err;
    std::ifstream actIn(dir.Path("акт.rvx"));
    std::stringstream actText;
    actText << actIn.rdbuf();
    EXPECT_NE(actText.str().find("<Form type=\"act\">"), std::string::npos);
    // Exit code 1 is the one for a refused command line: 1 is accepted for --sections above, 3 is
    // not.
    EXPECT_EQ(dir.Run({"export", "plan.kvt", "x.rvx", "--sections", "3"}).code, 1);
}

}  // namespace korvelt::testing

namespace korvelt::testing {

TEST(ImportCommand, AnExportedEstimateComesBackIntoANewPlan)
{
    Scratch dir;
    ASSERT_EQ(dir.Run({"demo", "plan.kvt"}).code, 0);
    ASSERT_EQ(dir.Run({"export", "plan.kvt", "смета.rvx"}).code, 0);
    ASSERT_EQ(dir.Run({"new", "new.kvt"}).code, 0);
    const RunResult r = dir.Run({"import", "new.kvt", "смета.rvx", "--no-links"});
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    const RunResult shown = dir.Run({"show", "new.kvt"});
    ASSERT_EQ(shown.code, 0) << shown.err;
    const RunResult original = dir.Run({"show", "plan.kvt"});
    // The demo's first leaf job comes back by name, under the import's group.
    EXPECT_NE(shown.out.find("смета"), std::string::npos) << shown.out;
    // A loose bound: the imported plan need not print like the original, but a table of half its
    // size or less means that most jobs were lost.
    EXPECT_GT(shown.out.size(), original.out.size() / 2) << shown.out;

    const RunResult skipped = dir.Run({"import", "new.kvt", "смета.rvx", "--skip", "1", "2"});
    EXPECT_EQ(skipped.code, 0) << skipped.err << skipped.out;
    EXPECT_EQ(dir.Run({"import", "new.kvt", "нет.rvx"}).code, 3);
}

}  // namespace korvelt::testing

namespace korvelt::testing {

namespace {

std::string ReadBytes(const std::string& path)
{
    // Binary mode keeps "\r\n" as written on any platform. A file that can't be opened reads as an
    // empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Code page 1251 of UTF-8 text: ASCII as is, the Russian letters and "№".
std::string Cp1251(const std::u16string& text)
{
    std::string out;
    // А to я are contiguous in both encodings, so one offset serves: К is U+041A, 0x0A past А, and
    // becomes 0xCA. Ё (U+0401) lies outside that range and would turn into '?', so expected texts
    // must avoid it.
    for (char16_t c : text)
        if (c < 0x80)
            out += char(c);
        else if (c >= 0x410 && c <= 0x44F)
            out += char(0xC0 + (c - 0x410));
        else if (c == 0x2116)
            out += char(0xB9);
        else
            out += '?';
    return out;
}

}  // namespace

TEST(ExportCommand, JobTableViewBecomesACsvFile)
{
    Scratch dir;
    ASSERT_EQ(dir.Run({"new", "plan.kvt"}).code, 0);
    ASSERT_EQ(dir.Run({"add-job", "plan.kvt", "Кладка стен", "--number", "1"}).code, 0);
    ASSERT_EQ(dir.Run({"add-job", "plan.kvt", "Кровля", "--number", "2"}).code, 0);
    const std::string planBefore = ReadBytes(dir.Path("plan.kvt"));

    // Each case pairs the options with the separator expected in the file: a comma by default, one
    // semicolon for ";;", and a tab character for the word "tab".
    struct Case {
        std::vector<std::string> options;
        std::u16string separator;
    } cases[] = {{{}, u","}, {{"--separator", ";;"}, u";"}, {{"--separator", "tab"}, u"\t"}};
    for (const Case& c : cases) {
        std::vector<std::string> args = {"export", "plan.kvt", "работы.csv"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult r = dir.Run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "Экспорт в CSV завершен\n");
        const std::string text = ReadBytes(dir.Path("работы.csv"));
        const std::u16string& s = c.separator;
        const std::string header = Cp1251(u"№" + s + u"Наименование" + s + u"Длительность" + s + u"Раннее начало" + s +
                                          u"Раннее окончание\r\n");
        // Compared from the first byte, so anything written ahead of the header, such as a byte
        // order mark, fails.
        EXPECT_EQ(text.substr(0, header.size()), header);
        // The leading "\r\n" ties the match to the start of a row, and the closing separator to
        // the whole name.
        EXPECT_NE(text.find("\r\n" + Cp1251(u"1" + s + u"Кладка стен" + s)), std::string::npos) << text;
        EXPECT_NE(text.find("\r\n" + Cp1251(u"2" + s + u"Кровля" + s)), std::string::npos) << text;
        size_t lines = 0;
        for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
            ++lines;
        // One line end for the header and one for each of the two jobs.
        EXPECT_EQ(lines, 3u);
        // The size check comes first because size() - 2 would wrap around on a shorter text and
        // substr would throw.
        EXPECT_EQ(text.size() >= 2 ? text.substr(text.size() - 2) : "", "\r\n");
    }
    EXPECT_EQ(ReadBytes(dir.Path("plan.kvt")), planBefore) << "the run's view type is not saved";
    // A separator has no meaning for XML, so the option is refused as a usage error.
    EXPECT_EQ(dir.Run({"export", "plan.kvt", "x.xml", "--separator", ";"}).code, 1);
}

}  // namespace korvelt::testing
