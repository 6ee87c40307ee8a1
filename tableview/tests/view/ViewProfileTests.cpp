// The view's built-in GUI profile (resource XMLDATA 245): its bytes read by
// an XML checker we did not write, and the text the view hands the host,
// whose commands the view's factory makes.
#include "CommandFixture.h"

#include "TableViewProfile.h"

#include <kvcom/text.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include <unistd.h>

namespace tavrin::view::test {
namespace {

// What xmllint answers for an XPath over the file (standard output).
std::string XmlLint(const std::string& path, const std::string& xpath)
{
    const std::string command = "xmllint --xpath \"" + xpath + "\" " + path + " 2>/dev/null";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

TEST_F(CommandFixture, BuiltInProfileIsWellFormedWindows1251WithTwoBandsAndAContextMenu)
{
    const std::string_view bytes = TableViewProfileText();
    ASSERT_FALSE(bytes.empty());
    // Named by the process: runs of the suite side by side write copies of their own.
    const std::string path =
        ::testing::TempDir() + "table_view_profile_1251-" + std::to_string(::getpid()) + ".xml";
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    ASSERT_EQ(std::system(("xmllint --noout " + path).c_str()), 0);
    EXPECT_EQ(XmlLint(path, "string(/Profile/@Name)"), "Table1ViewProfile");
    EXPECT_EQ(XmlLint(path, "string(/Profile/@Version)"), "1");
    EXPECT_EQ(XmlLint(path, "count(/Profile/Band)"), "2");
    EXPECT_EQ(XmlLint(path, "string(/Profile/Band[2]/@IntName)"), "Band.Std");
    EXPECT_EQ(XmlLint(path, "string(/Profile/Object/@IntName)"), "ContextMenu.1");
    // xmllint decodes the Cyrillic captions from windows-1251.
    EXPECT_EQ(XmlLint(path, "string(/Profile/Band[1]/Object[2]/Object[1]/Parameters/Parameter/@Value)"),
              "Вырезать");
    EXPECT_EQ(XmlLint(path, "string(/Profile/Band[1]/Object[1]/Object[1]/Parameters/Parameter/@Value)"),
              "&Импорт из R&avix Exchange...");
    std::remove(path.c_str());
}

TEST_F(CommandFixture, ViewHandsOverTheBuiltInProfileAndMakesEveryStandardCommandOfIt)
{
    Open();
    kv::Bstr text;
    ASSERT_EQ(view->GetGuiProfileDesc(&text), S_OK);
    const std::string profile = kv::ToUtf8(text.View());
    EXPECT_NE(profile.find("<Profile Name=\"Table1ViewProfile\" Version=\"1\">"), std::string::npos);
    kv::ComPtr<IGuiObjectFactory> factory;
    ASSERT_EQ(view->GetGuiObjectFactory(&factory), S_OK);
    const std::regex commandId("<Command ID=\"([A-Za-z]+)\"");
    std::set<std::string> made;
    for (auto it = std::sregex_iterator(profile.begin(), profile.end(), commandId); it != std::sregex_iterator();
         ++it) {
        const std::string name = (*it)[1];
        if (name.rfind("Form", 0) == 0 && name != "FormPropertiesCommand" && name != "FormatFontCommand" &&
            name != "FormatColorCommand")
            continue;  // the host's default factory makes these
        kv::ComPtr<IUnknown> command;
        EXPECT_EQ(factory->CreateCommand(kv::Bstr(kv::FromUtf8(name)), &command), S_OK) << name;
        made.insert(name);
    }
    // The sixteen standard names the menus, the tool band and the context
    // menu use (the master, line, level and select-master commands are not
    // in the built-in profile).
    EXPECT_EQ(made.size(), 16u);
}

}  // namespace
}  // namespace tavrin::view::test
