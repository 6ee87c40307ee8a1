// korvelt as a user runs it: exit codes, messages, and a plan file that a
// refused command leaves exactly as it was.
#include "Korvelt.h"

#include <kvcom/ptr.h>
#include <kvcom/text.h>
#include <kvstorage/storage.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>

namespace korvelt::testing {
namespace {

class CommandLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(dir.Run({"new", "plan.kvt", "--start", "2027-03-01"}).code, 0);
        ASSERT_EQ(dir.Run({"add-job", "plan.kvt", "Разбивка осей", "--duration", "3дн"}).code, 0);
        ASSERT_EQ(dir.Run({"add-job", "plan.kvt", "Котлован", "--duration", "2дн"}).code, 0);
    }
    Scratch dir;
};

TEST_F(CommandLine, RefusedCommandsSayWhyAndLeaveThePlanAsItWas)
{
    std::ofstream(dir.Path("text.kvt")) << "not a plan at all";
    std::ofstream(dir.Path("bad.rvx")) << "not an exchange document";
    {
        const auto bytes = FileBytes(dir.Path("plan.kvt"));
        std::ofstream(dir.Path("cut.kvt"), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 3000);
    }
    {
        // A compound file, but not one the document wrote.
        kv::ComPtr<IStorage> root;
        const std::u16string name = kv::FromUtf8(dir.Path("other.kvt"));
        ASSERT_EQ(StgCreateDocfile(name.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &root), S_OK);
        kv::ComPtr<IStream> s;
        ASSERT_EQ(root->CreateStream(u"Book", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s), S_OK);
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    {
        // The document's elements are there, but hold nothing a document wrote.
        kv::ComPtr<IStorage> root, types, forms;
        kv::ComPtr<IStream> docData;
        const std::u16string name = kv::FromUtf8(dir.Path("hollow.kvt"));
        const DWORD mode = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
        ASSERT_EQ(StgCreateDocfile(name.c_str(), mode, 0, &root), S_OK);
        ASSERT_EQ(root->CreateStorage(u"TypeManager", mode, 0, 0, &types), S_OK);
        ASSERT_EQ(root->CreateStream(u"DocData", mode, 0, 0, &docData), S_OK);
        ASSERT_EQ(root->CreateStorage(u"FormManager", mode, 0, 0, &forms), S_OK);
        kv::ComPtr<IStream> junk;
        ASSERT_EQ(forms->CreateStream(u"FormManagerData", mode, 0, 0, &junk), S_OK);
        const char bytes[] = "\x01\xff\xff\xff\x7f";
        ASSERT_EQ(junk->Write(bytes, 5, nullptr), S_OK);
        junk = nullptr;
        forms = nullptr;
        types = nullptr;
        docData = nullptr;
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {{}, 1, "не задана команда"},
        {{"bogus", "plan.kvt"}, 1, "неизвестная команда: bogus"},
        {{"show"}, 1, "неверное число аргументов: ожидается PLAN.kvt"},
        {{"show", "plan.kvt", "--wide"}, 1, "неизвестный параметр --wide"},
        {{"generate", "g.kvt"}, 1, "generate: нужен --jobs N"},
        {{"show", "missing.kvt"}, 3, "Файл не найден: missing.kvt"},
        {{"show", "text.kvt"}, 3, "Файл не является файлом плана: text.kvt"},
        {{"show", "other.kvt"}, 3, "Файл не является файлом плана: other.kvt"},
        {{"show", "cut.kvt"}, 3, "Файл плана повреждён: cut.kvt"},
        {{"show", "hollow.kvt"}, 3, "Файл плана повреждён: hollow.kvt"},
        {{"new", "no-such-folder/x.kvt"}, 3, "Не удалось создать файл: no-such-folder/x.kvt"},
        {{"set", "plan.kvt", "99", "Duration", "5дн"}, 2, "Работа не найдена: 99"},
        {{"set", "plan.kvt", "Фундамент", "Duration", "5дн"}, 2, "Работа не найдена: Фундамент"},
        {{"set", "plan.kvt", "1", "Bogus", "5"}, 2, "Ячейка не найдена: Bogus"},
        {{"set", "plan.kvt", "1", "Duration", "99999дн"}, 2, "не принято ячейкой Duration"},
        {{"set", "plan.kvt", "1", "Duration", "пять дней"}, 2, "не принято ячейкой Duration"},
        {{"set", "plan.kvt", "1", "ConstraintDate", "31.02.2027"}, 2, "Неверная дата: 31.02.2027"},
        {{"set", "plan.kvt", "1", "Volume", "много"}, 2, "Ожидается число: много"},
        {{"link", "plan.kvt", "1", "1"}, 2, "сама с собой"},
        {{"link", "plan.kvt", "1", "2", "--type", "XX"}, 2, "Неизвестный тип связи: XX"},
        {{"add-job", "plan.kvt", "Ещё", "--number", "2"}, 2, "Номер работы уже занят: 2"},
        {{"undo", "plan.kvt"}, 2, "Нечего отменять"},
        {{"redo", "plan.kvt"}, 2, "Нечего повторять"},
        {{"show", "plan.kvt", "more.kvt"}, 1, "неверное число аргументов: ожидается PLAN.kvt"},
        {{"link", "plan.kvt", "1"}, 1, "неверное число аргументов: ожидается PLAN.kvt FROM TO"},
        {{"set"}, 1, "set: ожидается PLAN.kvt после команды"},
        {{"view", "plan.kvt", "--png"}, 1, "у параметра --png нет значения"},
        {{"report", "plan.kvt"}, 1, "report: нужен --template ИМЯ"},
        {{"load-work-orders", "plan.kvt"}, 1, "неверное число аргументов: ожидается PLAN.kvt FILE ..."},
        {{"work-orders", "plan.kvt", "--performer"}, 1, "у параметра --performer нет значения"},
        // The job processor would remove a job put under a job with resources
        // (every simple job has its labour line) at once.
        {{"add-job", "plan.kvt", "Под работой", "--group", "1"}, 2,
         "В работу 1 нельзя добавить работу: у неё есть ресурсы"},
        // A value the line does not take, or the recalculation computes anew,
        // is named with the one that stands.
        {{"set", "plan.kvt", "1", "Duration", "2.5"}, 2, "не принято ячейкой Duration (в ячейке осталось \"3дн\")"},
        {{"set", "plan.kvt", "1", "BrigadesQuantity", "7"}, 2,
         "\"7\" не сохраняется в ячейке BrigadesQuantity работы 1: после пересчёта плана в ней \"0\" — при "
         "DurationCalcType 3 число бригад и машин рассчитывается по продолжительности"},
        {{"set", "plan.kvt", "2", "StartDate", "2027-03-10"}, 2, "после пересчёта плана в ней \"01.03.2027\""},
        {{"set", "plan.kvt", "1", "BrigadesQuantity", "1e300"}, 2, "Ожидается целое число: 1e300"},
        {{"set", "plan.kvt", "1", "Volume", "nan"}, 2, "Ожидается число: nan"},
        // What the import told the user goes with its failure.
        {{"import", "plan.kvt", "bad.rvx"}, 2, "Импорт не выполнен: В данном документе не содержатся локальные сметы."},
        {{"export", "plan.kvt", "no-such-folder/x.csv"}, 3, "Не удалось записать файл: no-such-folder/x.csv — нет папки «no-such-folder»"},
        // The import's dialog would read plan.kvt.rvx for plan.kvt.
        {{"import", "plan.kvt", "plan.kvt"}, 1, "импорт читает файл Ravix Exchange (.rvx, .arp) или документ Vessora"},
        {{"load-work-orders", "plan.kvt", "нет.xlsx"}, 3, "Файл не найден: нет.xlsx"},
    };
    std::filesystem::remove(dir.Path("plan.kvt.undo"));
    const auto before = FileBytes(dir.Path("plan.kvt"));
    for (const Case& c : cases) {
        std::string line;
        for (const auto& a : c.args)
            line += a + " ";
        SCOPED_TRACE(line);
        const auto r = dir.Run(c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Words before any code: none stands alone.
        EXPECT_FALSE(std::regex_search(r.err, std::regex("(^|[^(])0x[0-9A-F]{8}"))) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(FileBytes(dir.Path("plan.kvt")) == before);
        EXPECT_FALSE(std::filesystem::exists(dir.Path("plan.kvt.undo")));
    }
    // The job line tells the user itself why it refused the duration.
    EXPECT_NE(dir.Run({"set", "plan.kvt", "1", "Duration", "99999дн"}).err.find("продолжительность превысила"),
              std::string::npos);
}

TEST_F(CommandLine, JobsAreFoundByNumberOrByName)
{
    const struct {
        const char* job;
        const char* number;
    } cases[] = {{"1", "1"}, {"2", "2"}, {"Котлован", "2"}, {"котлован", "2"}, {"РАЗБИВКА ОСЕЙ", "1"}};
    for (const auto& c : cases) {
        const auto r = dir.Run({"set", "plan.kvt", c.job, "Comment", std::string("через ") + c.job});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "Работа " + std::string(c.number) + ": Comment = через " + c.job + "\n");
    }
    ASSERT_EQ(dir.Run({"add-job", "plan.kvt", "Котлован"}).code, 0);
    const auto twice = dir.Run({"set", "plan.kvt", "Котлован", "Comment", "x"});
    EXPECT_EQ(twice.code, 2);
    EXPECT_NE(twice.err.find("Несколько работ"), std::string::npos);
}

// A value is compared as the line reads it, not as it was typed: a duration
// it already holds, a number it rounds to the decimals it keeps.
TEST_F(CommandLine, AValueIsComparedAsTheLineReadsIt)
{
    const struct {
        const char* cell;
        const char* value;
    } cases[] = {{"Duration", "3"}, {"Duration", "3 ДН"}, {"Duration", "3дн"}, {"Volume", "1,23456"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const auto r = dir.Run({"set", "plan.kvt", "1", c.cell, c.value});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "Работа 1: " + std::string(c.cell) + " = " + c.value + "\n");
    }
}

TEST_F(CommandLine, ThePlanFileHoldsTheDocumentsLayout)
{
    kv::ComPtr<IStorage> root;
    const std::u16string name = kv::FromUtf8(dir.Path("plan.kvt"));
    ASSERT_EQ(StgOpenStorage(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &root), S_OK);
    kv::ComPtr<IEnumSTATSTG> e;
    ASSERT_EQ(root->EnumElements(0, nullptr, 0, &e), S_OK);
    std::set<std::string> elements;
    STATSTG st{};
    while (e->Next(1, &st, nullptr) == S_OK) {
        elements.insert(kv::ToUtf8(st.pwcsName));
        CoTaskMemFree(st.pwcsName);
    }
    EXPECT_EQ(elements, (std::set<std::string>{"TypeManager", "DocData", "FormManager"}));
    EXPECT_FALSE(std::filesystem::exists(dir.Path("plan.kvt.tmp")));

    // An independent reader sees the same layout and the document's class.
    const std::string script =
        "import olefile,sys\n"
        "o=olefile.OleFileIO(sys.argv[1])\n"
        "print(o.root.clsid)\n"
        "print(sorted('/'.join(p) for p in o.listdir(streams=True, storages=True) if len(p)==1))\n"
        "print(o.openstream('DocData').read())\n";
    std::ofstream(dir.Path("check.py")) << script;
    if (std::system("/usr/bin/python3 -c 'import olefile' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-olefile is not installed (scripts/setup.sh installs it)";
    const std::string cmd = "/usr/bin/python3 " + dir.Path("check.py") + " " + dir.Path("plan.kvt") + " > " +
                            dir.Path("ole.txt");
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(dir.Path("ole.txt"));
    std::string clsid, names, docData;
    std::getline(in, clsid);
    std::getline(in, names);
    std::getline(in, docData);
    EXPECT_EQ(clsid, "91D5E32A-9F20-481C-8E1B-7F0B0D3D00A2");
    EXPECT_EQ(names, "['DocData', 'FormManager', 'TypeManager']");
    EXPECT_EQ(docData, "b'\\x01'");
}

TEST_F(CommandLine, EditsAreUndoneAndRedoneInOrder)
{
    const auto show = [&] { return dir.Run({"show", "plan.kvt", "--csv"}).out; };
    const std::string s0 = show();
    ASSERT_EQ(dir.Run({"set", "plan.kvt", "1", "Comment", "первая"}).code, 0);
    const std::string s1 = show();
    ASSERT_EQ(dir.Run({"set", "plan.kvt", "2", "Name", "Котлован под здание"}).code, 0);
    const std::string s2 = show();
    EXPECT_NE(s1, s2);

    const struct {
        const char* command;
        int code;
        const std::string* expected;
    } steps[] = {{"undo", 0, &s1}, {"undo", 0, &s0}, {"redo", 0, &s1}, {"redo", 0, &s2}, {"redo", 2, &s2},
                 {"undo", 0, &s1}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.command);
        const auto r = dir.Run({step.command, "plan.kvt"});
        EXPECT_EQ(r.code, step.code) << r.err;
        EXPECT_EQ(show(), *step.expected);
    }
    // A new edit after an undo forgets the undone step.
    ASSERT_EQ(dir.Run({"set", "plan.kvt", "1", "Comment", "другая"}).code, 0);
    EXPECT_EQ(dir.Run({"redo", "plan.kvt"}).code, 2);
    EXPECT_EQ(dir.Run({"undo", "plan.kvt"}).code, 0);
    EXPECT_EQ(show(), s1);
}

// The tests run most commands in their own process: the program answers the
// same exit code, results and messages as that entry point.
TEST_F(CommandLine, TheProgramAnswersAsTheCommandsRunInProcess)
{
    // Progress lines ("\rЗагрузка плана: готово за 1.3 с") appear only when a
    // stage takes long, and the program loads its components first.
    const auto messages = [](const std::string& err) {
        std::string kept;
        size_t at = 0;
        while (at < err.size()) {
            const size_t end = std::min(err.find('\n', at), err.size() - 1) + 1;
            if (err[at] != '\r')
                kept += err.substr(at, end - at);
            at = end;
        }
        return kept;
    };
    const std::vector<std::string> commands[] = {
        {"show", "plan.kvt"},
        {"show", "plan.kvt", "--csv"},
        {"help"},
        {},
        {"show", "plan.kvt", "--wide"},
        {"show", "missing.kvt"},
        {"set", "plan.kvt", "99", "Duration", "5дн"},
        {"set", "plan.kvt", "1", "Duration", "99999дн"},
    };
    for (const auto& command : commands) {
        std::string line;
        for (const auto& a : command)
            line += a + " ";
        SCOPED_TRACE(line);
        const auto program = dir.RunProgram(command);
        const auto inProcess = dir.Run(command);
        EXPECT_EQ(program.code, inProcess.code);
        EXPECT_EQ(program.out, inProcess.out);
        EXPECT_EQ(messages(program.err), messages(inProcess.err));
    }
    // An edit and its undo through both, on two copies of the plan: the same
    // answers and the same schedule after each step.
    std::filesystem::copy_file(dir.Path("plan.kvt"), dir.Path("copy.kvt"));
    std::filesystem::copy_file(dir.Path("plan.kvt.undo"), dir.Path("copy.kvt.undo"));
    for (const char* step : {"set", "undo"}) {
        SCOPED_TRACE(step);
        std::vector<std::string> command{step, "plan.kvt"};
        if (command[0] == "set")
            command.insert(command.end(), {"2", "Name", "Котлован под здание"});
        auto copy = command;
        copy[1] = "copy.kvt";
        const auto program = dir.RunProgram(command);
        const auto inProcess = dir.Run(copy);
        EXPECT_EQ(program.code, 0) << program.err;
        EXPECT_EQ(inProcess.code, 0) << inProcess.err;
        EXPECT_EQ(program.out, inProcess.out);
        EXPECT_EQ(dir.Run({"show", "plan.kvt", "--csv"}).out, dir.Run({"show", "copy.kvt", "--csv"}).out);
    }
}

TEST_F(CommandLine, FindsTheComponentsOfItsBuildTreeWithoutARegistryNamed)
{
    const auto r = dir.RunWithoutRegistry({"show", "plan.kvt"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Котлован"), std::string::npos) << r.out;
}

TEST_F(CommandLine, AHistoryOfAnotherFileIsNotApplied)
{
    ASSERT_EQ(dir.Run({"set", "plan.kvt", "1", "Comment", "x"}).code, 0);
    // The plan is replaced behind korvelt's back: its history no longer fits.
    ASSERT_EQ(dir.Run({"new", "other.kvt"}).code, 0);
    std::filesystem::copy_file(dir.Path("other.kvt"), dir.Path("plan.kvt"),
                               std::filesystem::copy_options::overwrite_existing);
    const auto before = FileBytes(dir.Path("plan.kvt"));
    const auto r = dir.Run({"undo", "plan.kvt"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("История отмен не относится"), std::string::npos) << r.err;
    EXPECT_TRUE(FileBytes(dir.Path("plan.kvt")) == before);
}

// Edits of every kind are undone and redone to the schedules they left; the
// history grows by what they changed, never by a copy of the plan.
TEST_F(CommandLine, EveryKindOfEditIsUndoneAndRedone)
{
    const auto show = [&] { return dir.Run({"show", "plan.kvt", "--csv"}).out; };
    const std::vector<std::string> edits[] = {
        {"set", "plan.kvt", "1", "Duration", "5дн"},
        {"add-job", "plan.kvt", "Фундамент", "--duration", "4дн"},
        {"link", "plan.kvt", "1", "3", "--type", "SS", "--lag", "1"},
        {"set", "plan.kvt", "3", "Name", "Фундаменты"},
    };
    std::vector<std::string> states{show()};
    for (const auto& edit : edits) {
        const auto r = dir.Run(edit);
        ASSERT_EQ(r.code, 0) << r.err;
        states.push_back(show());
        EXPECT_NE(states.back(), states[states.size() - 2]) << edit[0];
    }
    EXPECT_LT(std::filesystem::file_size(dir.Path("plan.kvt.undo")), std::filesystem::file_size(dir.Path("plan.kvt")));
    for (size_t k = std::size(edits); k-- > 0;) {
        ASSERT_EQ(dir.Run({"undo", "plan.kvt"}).code, 0) << k;
        EXPECT_EQ(show(), states[k]) << k;
    }
    for (size_t k = 1; k <= std::size(edits); ++k) {
        ASSERT_EQ(dir.Run({"redo", "plan.kvt"}).code, 0) << k;
        EXPECT_EQ(show(), states[k]) << k;
    }
}

// A history an earlier korvelt wrote is not read: undo says so and changes
// nothing, and the next edit starts a new history.
TEST_F(CommandLine, AnOlderHistoryIsNotReadAndTheNextEditStartsANewOne)
{
    const char older[] = "KVTUNDO\0\1\0\0\0older history";
    std::ofstream(dir.Path("plan.kvt.undo"), std::ios::binary).write(older, sizeof older - 1);
    const auto s0 = dir.Run({"show", "plan.kvt", "--csv"}).out;
    const auto before = FileBytes(dir.Path("plan.kvt"));
    auto r = dir.Run({"undo", "plan.kvt"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("История отмен записана прежней версией korvelt и не читается: "), std::string::npos) << r.err;
    EXPECT_TRUE(FileBytes(dir.Path("plan.kvt")) == before);
    r = dir.Run({"set", "plan.kvt", "1", "Comment", "x"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.err.find("начата новая"), std::string::npos) << r.err;
    EXPECT_EQ(dir.Run({"undo", "plan.kvt"}).code, 0);
    EXPECT_EQ(dir.Run({"show", "plan.kvt", "--csv"}).out, s0);
    EXPECT_EQ(dir.Run({"undo", "plan.kvt"}).code, 2);
}

// A change of the history that no longer makes the file it made (the
// history damaged on disk) is refused: the plan stays as it was.
TEST_F(CommandLine, ADamagedChangeIsRefusedAndThePlanStaysAsItWas)
{
    ASSERT_EQ(dir.Run({"set", "plan.kvt", "1", "Comment", "x"}).code, 0);
    auto history = FileBytes(dir.Path("plan.kvt.undo"));
    history[history.size() - 3] ^= 0xFF;  // in the last edit's change
    std::ofstream(dir.Path("plan.kvt.undo"), std::ios::binary)
        .write(reinterpret_cast<const char*>(history.data()), long(history.size()));
    const auto before = FileBytes(dir.Path("plan.kvt"));
    const auto r = dir.Run({"undo", "plan.kvt"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("История отмен повреждена: "), std::string::npos) << r.err;
    EXPECT_TRUE(FileBytes(dir.Path("plan.kvt")) == before);
}

}  // namespace
}  // namespace korvelt::testing
