/*
 * Checks how an external converter program is started and how a calculation gets its name from a
 * path. The launch tests pass the list from ConverterArguments to RunProgram, once with a shell
 * script that logs what it receives and once with a program that does not exist. The name test
 * runs a small table of paths.
 */
#include "exchange/Converter.h"
#include "exchange/ModuleServices.h"

#include <gtest/gtest.h>

#include <kvwin/user.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace osgard::test {

TEST(Converter, GetsEachSwitchWithItsPathAsOneArgument)
{
    char name[] = "/tmp/kv-converter-XXXXXX";
    ASSERT_TRUE(mkdtemp(name));
    const std::string folder = name;
    const std::string program = folder + "/fake converter";
    const std::string log = folder + "/args.txt";
    // Prints one argument per line, so a path split at its space would show up as an extra line.
    // The log's path travels in the environment to keep it out of the arguments being compared.
    std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$KV_FAKE_CONVERTER_LOG\"\n";
    chmod(program.c_str(), 0755);
    setenv("KV_FAKE_CONVERTER_LOG", log.c_str(), 1);

    ASSERT_TRUE(RunProgram(program, ConverterArguments(false, folder + "/Корпус 2/смета.rvx", folder + "/a b.arp")));
    std::ifstream in(log);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), "/D0\n/S" + folder + "/Корпус 2/смета.rvx\n/A" + folder + "/a b.arp\n");
    unsetenv("KV_FAKE_CONVERTER_LOG");
    std::filesystem::remove_all(folder);
}

TEST(Converter, AMissingProgramIsReportedWithItsErrorNumber)
{
    kv::win::ResetUser();
    kv::win::SetMessageBoxEcho(false);
    EXPECT_FALSE(RunProgram("/nonexistent/Ravixconverter.exe", ConverterArguments(true, "a.rvx", "b.arp")));
    ASSERT_EQ(kv::win::MessageBoxLog().size(), 1u);
    // The message names the file without its folder; 2 is the number of ENOENT.
    EXPECT_EQ(kv::win::MessageBoxLog()[0].text, u"Невозможно запустить Ravixconverter.exe. Код ошибки 2.");
    EXPECT_EQ(kv::win::MessageBoxLog()[0].caption, u"Ошибка");
    EXPECT_NE(GetConverterPath().find("/Ravixconverter.exe"), std::string::npos);
    kv::win::ResetUser();
}

TEST(ModuleServices, CalculationNameIsTheFileNameWithoutExtension)
{
    struct Case {
        std::u16string path, name;
    };
    // Both kinds of slash end a folder name. Without an extension the result is the fixed "Смета",
    // capital letter included, and the dot in "plan.d" does not count as one.
    const Case cases[] = {
        {u"/home/plan/Корпус 2/фундамент.rvx", u"фундамент"},
        {u"C:\\Сметы\\кровля.vso", u"кровля"},
        {u"/home/plan.d/смета", u"Смета"},
        {u"без точки", u"Смета"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalculationName(c.path), c.name);
}

}  // namespace osgard::test
