// kvt as an installation runs it: copied into a temporary tree (whose name
// holds a blank) with a private registry file, started from another current
// directory.
#include <gtest/gtest.h>

#include <kvcom/module.h>
#include <kvcom/registry.h>
#include <kvcom/text.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace registrar::test {
namespace {

namespace fs = std::filesystem;

// An unset variable becomes an empty string, since building a std::string from a null pointer is
// undefined.
std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Single quotes keep a path with blanks one word for the shell that Run starts. The path itself
// must not hold a single quote.
std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

class Program : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters inside the buffer, so the string has to be
        // writable, and m_root is taken from it only after the call.
        std::string pattern = (fs::temp_directory_path() / "kvt tree XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        m_tree = m_root / "inst dir";
        m_elsewhere = m_root / "elsewhere";
        fs::create_directories(m_tree);
        fs::create_directories(m_elsewhere);
        m_kvt = m_tree / "kvt";
        // The test runs a copy, so the paths it registers can be told from those of the built
        // program.
        fs::copy_file(Env("KVT_EXE"), m_kvt);
        // The registry and marker files are only named here. They come into being when a run
        // writes them.
        m_registry = m_root / "registry.txt";
        m_marker = m_root / "marker.txt";
    }
    void TearDown() override
    {
        // The error_code overload does not throw, so a tree that cannot be fully removed does not
        // fail the test.
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    // Runs the copied kvt with `arguments` from the other folder; the exit code.
    int Run(const std::string& arguments)
    {
        // The assignments before the program name hold for that one command only, so the test's
        // own environment stays as it was. `arguments` goes in unquoted and is split by the shell,
        // which is why a caller with a blank in an argument brings its own quotes, as in 'my
        // plan.kvt'.
        const std::string command = "cd " + Quoted(m_elsewhere) + " && KORVELT_REGISTRY=" + Quoted(m_registry) +
                                    " KVT_WALK_MARKER=" + Quoted(m_marker) + " " + Quoted(m_kvt) + " " + arguments;
        const int status = std::system(command.c_str());
        // std::system returns a wait status, not the exit code, so it has to be unpacked. -1
        // stands for a shell that did not exit normally and cannot be mistaken for a real code.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The registry file is written by another process, so it is reloaded before each lookup;
    // otherwise a value read before a run could hide what the run changed. "(missing)" keeps an
    // absent value apart from one that is present but empty.
    std::u16string Read(std::u16string_view key, std::u16string_view name = u"")
    {
        kv::RegistrySetFile(m_registry.string());
        kv::RegistryReload();
        std::u16string value;
        return kv::RegReadString(HKEY_CLASSES_ROOT, key, name, value) ? value : u"(missing)";
    }

    bool Exists(std::u16string_view key)
    {
        kv::RegistrySetFile(m_registry.string());
        kv::RegistryReload();
        return kv::RegKeyExists(HKEY_CLASSES_ROOT, key);
    }

    // Without a marker file the stream has nothing to copy and the result is an empty string, the
    // same as when no entry was called.
    std::string Marks()
    {
        std::ifstream in(m_marker);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path m_root, m_tree, m_elsewhere, m_kvt, m_registry, m_marker;
};

TEST_F(Program, OnlyTheRegistrationSwitchesRegisterAndTheExitCodeIsOne)
{
    struct Case {
        const char* arguments;
        bool registers;
    };
    // The table covers dash and slash, upper and lower case and the short form. The word without a
    // switch character, the unrelated switches, no argument and a document name must all leave the
    // registry alone.
    const Case cases[] = {
        {"-Regserver", true}, {"/REGSERVER", true}, {"-r", true},       {"Regserver", false},
        {"-NT", false},       {"", false},          {"-Embedding", false}, {"'my plan.kvt'", false},
    };
    for (const Case& c : cases) {
        // Each case starts without a registry file, or the .kvt key of an earlier case would make
        // a later one look as if it had registered.
        std::error_code ec;
        fs::remove(m_registry, ec);
        EXPECT_EQ(Run(c.arguments), 1) << c.arguments;
        EXPECT_EQ(Exists(u".kvt"), c.registers) << c.arguments;
    }
}

TEST_F(Program, RegistrationNamesTheProgramsOwnPathQuotedInCommands)
{
    ASSERT_EQ(Run("-r"), 1);
    // The expected path contains blanks ("kvt tree", "inst dir"), so commands need the quoted
    // form. The DefaultIcon values take the bare path followed by a comma and the icon index.
    const std::u16string path = kv::FromUtf8(m_kvt.string());
    const std::u16string quoted = u"\"" + path + u"\"";
    const std::u16string document = u"CLSID\\{291CCAA6-B02C-11D5-ADD1-9AFEE3096E0C}";
    const std::u16string application = u"CLSID\\{7B693A05-ABC4-4615-B539-92E964E7CA59}";
    const std::u16string appId = u"{4B01E5AE-2AAC-4B26-A5C1-389E21B1C65F}";
    struct Case {
        std::u16string key, name, value;
    };
    // An empty name stands for the default value of the key. Rows with a name check a named value
    // beside it.
    const Case cases[] = {
        {u".kvt", u"", u"Korvelt.Document"},
        {u".kvt\\ShellNew", u"Command", quoted + u" -n"},
        {u"Korvelt.Document", u"", u"Документ Korvelt"},
        {u"Korvelt.Document\\DefaultIcon", u"", path + u",1"},
        {u"Korvelt.Document\\shell\\open\\command", u"", quoted + u" \"%1\""},
        {u".kvx", u"", u"Korvelt.DocTemplate"},
        {u"Korvelt.DocTemplate", u"", u"Шаблон документа Korvelt"},
        {u"Korvelt.DocTemplate\\DefaultIcon", u"", path + u",2"},
        {u"Korvelt.DocTemplate\\shell\\open\\command", u"", quoted + u" -ns \"%1\""},
        {u"AppID\\" + appId, u"", u"Korvelt"},
        {u"AppID\\KVT.EXE", u"AppID", appId},
        {u"KVT.Document.1\\CLSID", u"", u"{291CCAA6-B02C-11D5-ADD1-9AFEE3096E0C}"},
        {u"KVT.Document\\CurVer", u"", u"KVT.Document.1"},
        {document, u"", u"Korvelt Document"},
        {document + u"\\LocalServer32", u"", quoted},
        {document, u"AppID", appId},
        {document + u"\\InprocHandler32", u"", u"ole32.dll"},
        {document + u"\\ProgID", u"", u"KVT.Document.1"},
        {document + u"\\AuxUserType\\3", u"", u"Korvelt Document"},
        {document + u"\\Verb\\0", u"", u"&Изменить,0,2"},
        {document + u"\\DataFormats\\GetSet\\0", u"", u"3,-1,32,1"},
        {document + u"\\TypeLib", u"", u"{C05DEF07-4A50-4649-B41A-C04673218DDF}"},
        {document + u"\\DocObject", u"", u"0"},
        {u"KVT.Application\\CurVer", u"", u"KVT.Application.1"},
        {application + u"\\LocalServer32", u"", quoted + u" /Automation"},
        {application, u"AppID", appId},
        {application + u"\\VersionIndependentProgID", u"", u"KVT.Application"},
    };
    // EXPECT instead of ASSERT lets one run report every wrong row, and the key is printed to tell
    // which one failed. Both sides are turned into UTF-8 so that the message is readable.
    for (const Case& c : cases)
        EXPECT_EQ(kv::ToUtf8(Read(c.key, c.name)), kv::ToUtf8(c.value)) << kv::ToUtf8(c.key);
    // These two keys count by being there, so only their existence is checked.
    EXPECT_TRUE(Exists(document + u"\\Insertable"));
    EXPECT_TRUE(Exists(application + u"\\Programmable"));

    // The class the document key names is found by its ProgID.
    CLSID clsid{};
    // The lookup runs in the test process, whose registry Read and Exists have already pointed at
    // the file kvt wrote.
    EXPECT_EQ(CLSIDFromProgID(u"KVT.Document", &clsid), S_OK);
}

TEST_F(Program, UnregistrationRemovesWhatTheScriptsWroteAndKeepsTheSharedKeys)
{
    // Registering first gives the checks below a meaning: without it the keys would be absent
    // anyway.
    ASSERT_EQ(Run("-r"), 1);
    ASSERT_EQ(Run("/Unregserver"), 1);
    for (const char16_t* gone : {u".kvt", u".kvx", u"Korvelt.Document", u"Korvelt.DocTemplate", u"KVT.Document",
                                 u"KVT.Document.1", u"KVT.Application", u"KVT.Application.1",
                                 u"CLSID\\{291CCAA6-B02C-11D5-ADD1-9AFEE3096E0C}",
                                 u"CLSID\\{7B693A05-ABC4-4615-B539-92E964E7CA59}", u"AppID\\KVT.EXE"})
        EXPECT_FALSE(Exists(gone)) << kv::ToUtf8(gone);
    // CLSID and AppID are parents that other classes share, so removing the program's own subkeys
    // must leave them standing.
    EXPECT_TRUE(Exists(u"CLSID"));
    EXPECT_TRUE(Exists(u"AppID"));
}

// The tree: a.so at the top, sub/b.SO below, .cache/c.so (skipped), a file
// named ".so", a library without the entry, a text file x.so and a link back
// to the top.
TEST_F(Program, TheWalkCallsTheEntryOfEveryLibraryOfTheTreeOnce)
{
    // All copies come from the same probe, so any of them that is loaded and called leaves its
    // file name in the marker file.
    const fs::path probe = Env("KVT_WALK_PROBE");
    fs::create_directories(m_tree / "sub");
    fs::create_directories(m_tree / ".cache");
    fs::copy_file(probe, m_tree / "a.so");
    fs::copy_file(probe, m_tree / "sub" / "b.SO");
    fs::copy_file(probe, m_tree / ".cache" / "c.so");
    fs::copy_file(probe, m_tree / ".so");
    fs::copy_file(Env("KVT_WALK_NOENTRY"), m_tree / "noentry.so");
    // A file that has the right extension but cannot be loaded must not stop the walk or change
    // the exit code.
    std::ofstream(m_tree / "x.so") << "not a library\n";
    // Following this link would lead back to the top and mark a.so a second time.
    fs::create_directory_symlink(m_tree, m_tree / "loop");

    ASSERT_EQ(Run("-r"), 1);
    // Comparing the whole text fixes both the number of calls and their order, and b.SO shows that
    // the case of the extension does not matter. The probe appends, so after the second run the
    // register lines still stand before the unregister ones.
    EXPECT_EQ(Marks(), "register a.so\nregister b.SO\n");
    ASSERT_EQ(Run("-u"), 1);
    EXPECT_EQ(Marks(), "register a.so\nregister b.SO\nunregister a.so\nunregister b.SO\n");
}

}  // namespace
}  // namespace registrar::test
