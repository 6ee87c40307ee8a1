// Registry scripts (registration, unregistration, per-user, replacements,
// malformed scripts) and component categories.
#include "registry_fixture.h"

#include <kvcom/registry.h>
#include <kvcom/text.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using kvtest::ReadFile;
using ::testing::HasSubstr;

namespace {

// Runs registry scripts and category calls against a registry file private to the running test,
// then checks the outcome through read helpers or by comparing the file's text. The fixture points
// the store at a fresh file, so a test starts from an empty registry and can compare whole files
// before and after. One script, kFullScript, serves the registration, unregistration and per-user
// tests, so a change to it must be carried into their expected values. Malformed scripts come from
// a parameter table, and the category test mixes direct calls with a script to show that both meet
// in the same keys.
class Registrar : public kvtest::RegistryTest {};

std::u16string Read(HKEY root, std::u16string_view path, std::u16string_view name = u"")
{
    std::u16string out;
    if (!kv::RegReadString(root, path, name, out))
        return u"<none>";
    return out;
}

// The text put in place of %MODULE%. The expected InprocServer32 values repeat this path, so the
// two change together.
const std::vector<kv::ScriptReplacement> kModule = {{u"MODULE", u"/opt/korvelt/components/line.so"}};

// Every construct of the syntax at least once.
constexpr const char* kFullScript = R"(
HKCR
{
    KVT.Line.1 = s 'Line Object'
    {
        CLSID = s '{023836DF-9BFC-11D5-ADD0-DE5A33A3780D}'
    }
    'KVT Line With Spaces' = s 'it''s quoted'
    NoRemove CLSID
    {
        ForceRemove {023836DF-9BFC-11D5-ADD0-DE5A33A3780D} = s 'QM DataSet Object'
        {
            ProgID = s 'KVT.Line.1'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
            'Programmable'
            'Implemented Categories'
            {
                {52292294-A146-4b03-8574-FECFDEE550EC}
            }
            val TypeID = d '207'
            val Mask = d '0xFFFFFFFF'
            val Blob = b '00A1ff'
            val AppID = s '{5c7b2c92-f20b-4e8f-b3bc-409e8c7e7c17}'
        }
    }
    Delete Obsolete.Line
}
HKEY_CURRENT_USER
{
    NoRemove Software
    {
        Korvelt
        {
            val Percent = s '100%% %%1'
        }
    }
}
HKLM
{
    NoRemove Software
    {
        'Корвелт'
        {
            val 'Имя' = s 'Документ Korvelt'
        }
    }
}
)";

// The key under ForceRemove in kFullScript, relative to the classes root, so a test can also put
// "Software\\Classes\\" before it to look in one hive.
constexpr char16_t kLineClass[] = u"CLSID\\{023836DF-9BFC-11D5-ADD0-DE5A33A3780D}";

TEST_F(Registrar, AScriptWritesItsKeysAndValues)
{
    // Gives the script's Delete line something to remove, with a sub-key so that a delete limited
    // to empty keys would not do. Without it the later check that Obsolete.Line is gone would pass
    // even if Delete did nothing.
    ASSERT_TRUE(kv::RegWriteString(HKEY_CLASSES_ROOT, u"Obsolete.Line\\CLSID", u"", u"{OLD}"));
    std::string error;
    // The flags ask for registration, not per user. The error text is streamed so that a refused
    // script shows the reason in the test's output.
    ASSERT_EQ(kv::RegistrarRun(kFullScript, true, kModule, false, &error), S_OK) << error;

    // One value the script must have left; an empty name stands for the key's default value.
    struct Expect {
        HKEY root;
        std::u16string path;
        const char16_t* name;
        const char16_t* value;
    };
    // A string object, because two character arrays cannot be joined with +.
    const std::u16string cls = kLineClass;
    // Some rows check decoding: 'it''s quoted' becomes it's quoted, and '100%% %%1' becomes 100%
    // %1. The last row reads KVT.Line.1 again through the machine's Software\Classes, which shows
    // where a run that is not per user puts its HKCR keys.
    const Expect strings[] = {
        {HKEY_CLASSES_ROOT, u"KVT.Line.1", u"", u"Line Object"},
        {HKEY_CLASSES_ROOT, u"KVT.Line.1\\CLSID", u"", u"{023836DF-9BFC-11D5-ADD0-DE5A33A3780D}"},
        {HKEY_CLASSES_ROOT, u"KVT Line With Spaces", u"", u"it's quoted"},
        {HKEY_CLASSES_ROOT, cls, u"", u"QM DataSet Object"},
        {HKEY_CLASSES_ROOT, cls + u"\\ProgID", u"", u"KVT.Line.1"},
        {HKEY_CLASSES_ROOT, cls + u"\\InprocServer32", u"", u"/opt/korvelt/components/line.so"},
        {HKEY_CLASSES_ROOT, cls + u"\\InprocServer32", u"ThreadingModel", u"Apartment"},
        {HKEY_CLASSES_ROOT, cls, u"AppID", u"{5c7b2c92-f20b-4e8f-b3bc-409e8c7e7c17}"},
        {HKEY_CURRENT_USER, u"Software\\Korvelt", u"Percent", u"100% %1"},
        {HKEY_LOCAL_MACHINE, u"Software\\Корвелт", u"Имя", u"Документ Korvelt"},
        {HKEY_LOCAL_MACHINE, u"Software\\Classes\\KVT.Line.1", u"", u"Line Object"},
    };
    for (const auto& e : strings)
        EXPECT_EQ(Read(e.root, e.path, e.name), e.value) << kv::ToUtf8(e.path);

    // Reused for both reads; the two values differ, so a leftover 207 could not pass for Mask.
    DWORD n = 0;
    EXPECT_TRUE(kv::RegReadDword(HKEY_CLASSES_ROOT, cls, u"TypeID", n));
    EXPECT_EQ(n, 207u);
    // The hexadecimal form of d at the top of its range; 4294967296, one more, is refused in the
    // malformed table.
    EXPECT_TRUE(kv::RegReadDword(HKEY_CLASSES_ROOT, cls, u"Mask", n));
    EXPECT_EQ(n, 0xFFFFFFFFu);
    // The script gives this key no value, so its existence is the thing to check.
    EXPECT_TRUE(kv::RegKeyExists(HKEY_CLASSES_ROOT, cls + u"\\Programmable"));
    // The script spells the group as 4b03 and the check asks for 4B03, so this also depends on key
    // names being compared without letter case.
    EXPECT_TRUE(kv::RegKeyExists(HKEY_CLASSES_ROOT,
                                 cls + u"\\Implemented Categories\\{52292294-A146-4B03-8574-FECFDEE550EC}"));
    EXPECT_FALSE(kv::RegKeyExists(HKEY_CLASSES_ROOT, u"Obsolete.Line"));
    EXPECT_FALSE(kv::RegKeyExists(HKEY_CURRENT_USER, u"Software\\Classes"));
    // The binary value is checked in the saved text: '00A1ff' is read as pairs of digits and
    // written as 00,a1,ff in lower case.
    EXPECT_THAT(ReadFile(m_file), HasSubstr("\"Blob\"=hex:00,a1,ff\n"));
}

// Whole files are compared, so a leftover empty key or a lost value fails the test as surely as a
// wrong one. Obsolete.Line is absent here, so the run also shows that Delete accepts a missing
// key.
TEST_F(Registrar, UnregistrationLeavesTheStoreAsItWas)
{
    // What was there before: another class under CLSID, the user's software
    // key with a value of its own, and the class root's own default value.
    ASSERT_TRUE(kv::RegWriteString(HKEY_CLASSES_ROOT, u"CLSID\\{OTHER}\\InprocServer32", u"", u"/other.so"));
    // These writes also make the script's NoRemove keys, CLSID and the two Software keys, exist
    // beforehand. A NoRemove key stays even when empty, so one first made by the script would be
    // left behind and the files would differ.
    ASSERT_TRUE(kv::RegWriteString(HKEY_CURRENT_USER, u"Software\\Korvelt", u"Mine", u"keep"));
    ASSERT_TRUE(kv::RegWriteString(HKEY_LOCAL_MACHINE, u"Software\\Vessora", u"", u"x"));
    const std::string before = ReadFile(m_file);

    ASSERT_EQ(kv::RegistrarRun(kFullScript, true, kModule, false, nullptr), S_OK);
    // Without this a registration that wrote nothing would pass the comparison after
    // unregistration.
    ASSERT_NE(ReadFile(m_file), before);
    ASSERT_EQ(kv::RegistrarRun(kFullScript, false, kModule, false, nullptr), S_OK);
    EXPECT_EQ(ReadFile(m_file), before);

    // Unregistering what is not there changes nothing and succeeds.
    ASSERT_EQ(kv::RegistrarRun(kFullScript, false, kModule, false, nullptr), S_OK);
    EXPECT_EQ(ReadFile(m_file), before);
}

// The second run replaces the ForceRemove key and meets its own values in the other keys. Neither
// may show in the file, so the saved text must depend on the contents alone and not on the order
// of writing.
TEST_F(Registrar, RegisteringTwiceGivesTheSameFile)
{
    ASSERT_EQ(kv::RegistrarRun(kFullScript, true, kModule, false, nullptr), S_OK);
    const std::string once = ReadFile(m_file);
    ASSERT_EQ(kv::RegistrarRun(kFullScript, true, kModule, false, nullptr), S_OK);
    EXPECT_EQ(ReadFile(m_file), once);
}

// At registration ForceRemove deletes the old key with its sub-keys and values before the script's
// own are written, so neither Stale nor Extra survives. A plain key would keep both.
TEST_F(Registrar, ForceRemoveReplacesTheKeyWhole)
{
    const std::u16string stale = std::u16string(kLineClass) + u"\\Stale";
    ASSERT_TRUE(kv::RegWriteString(HKEY_CLASSES_ROOT, stale, u"", u"from an older version"));
    ASSERT_TRUE(kv::RegWriteString(HKEY_CLASSES_ROOT, kLineClass, u"Extra", u"older"));
    ASSERT_EQ(kv::RegistrarRun(kFullScript, true, kModule, false, nullptr), S_OK);
    EXPECT_FALSE(kv::RegKeyExists(HKEY_CLASSES_ROOT, stale));
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, kLineClass, u"Extra"), u"<none>");

    // ... and unregistration takes it whole, whatever was added since.
    ASSERT_TRUE(kv::RegWriteString(HKEY_CLASSES_ROOT, stale, u"", u"added later"));
    ASSERT_EQ(kv::RegistrarRun(kFullScript, false, kModule, false, nullptr), S_OK);
    EXPECT_FALSE(kv::RegKeyExists(HKEY_CLASSES_ROOT, kLineClass));
}

// Unregistration takes the script's own values out of a plain key and deletes the key only when
// nothing else is left in it. Here Plain still holds Foreign and Sub still holds W, so both keys
// stay.
TEST_F(Registrar, KeysThatStillHoldOtherThingsStay)
{
    // Three cases nested in one line: a NoRemove key, a plain key with a default value, and a
    // plain sub-key with a named value.
    const char* script = "HKCR { NoRemove Keep { Plain = s 'mine' { Sub { val V = s 'v' } } } }";
    ASSERT_EQ(kv::RegistrarRun(script, true, {}, false, nullptr), S_OK);
    ASSERT_TRUE(kv::RegWriteString(HKEY_CLASSES_ROOT, u"Keep\\Plain", u"Foreign", u"someone else's"));
    ASSERT_TRUE(kv::RegWriteString(HKEY_CLASSES_ROOT, u"Keep\\Plain\\Sub", u"W", u"someone else's"));
    ASSERT_EQ(kv::RegistrarRun(script, false, {}, false, nullptr), S_OK);
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, u"Keep\\Plain"), u"<none>");  // the script's default value went
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, u"Keep\\Plain", u"Foreign"), u"someone else's");
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, u"Keep\\Plain\\Sub", u"V"), u"<none>");
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, u"Keep\\Plain\\Sub", u"W"), u"someone else's");

    // Emptied, the plain keys go; the NoRemove key stays even empty.
    ASSERT_EQ(kv::RegistrarRun(script, true, {}, false, nullptr), S_OK);
    // W goes together with its key, and Foreign is deleted next through a handle. After that
    // nothing foreign is left below Keep, so the same unregistration now removes Plain.
    ASSERT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"Keep\\Plain\\Sub"), ERROR_SUCCESS);
    HKEY plain;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Keep\\Plain", 0, KEY_ALL_ACCESS, &plain), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteValueW(plain, u"Foreign"), ERROR_SUCCESS);
    RegCloseKey(plain);
    ASSERT_EQ(kv::RegistrarRun(script, false, {}, false, nullptr), S_OK);
    EXPECT_FALSE(kv::RegKeyExists(HKEY_CLASSES_ROOT, u"Keep\\Plain"));
    EXPECT_TRUE(kv::RegKeyExists(HKEY_CLASSES_ROOT, u"Keep"));
}

// The last flag sends what the script writes under HKCR to the user's Software\Classes. The same
// value is then read twice, in that branch and through the merged classes root.
TEST_F(Registrar, PerUserClassesGoToTheUsersBranch)
{
    ASSERT_EQ(kv::RegistrarRun(kFullScript, true, kModule, true, nullptr), S_OK);
    EXPECT_EQ(Read(HKEY_CURRENT_USER, std::u16string(u"Software\\Classes\\") + kLineClass + u"\\InprocServer32"),
              u"/opt/korvelt/components/line.so");
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, std::u16string(kLineClass) + u"\\InprocServer32"),
              u"/opt/korvelt/components/line.so");
    // HKLM\Software itself exists, made by the script's HKLM block, so the check is for Classes
    // below it.
    EXPECT_FALSE(kv::RegKeyExists(HKEY_LOCAL_MACHINE, u"Software\\Classes"));
    // An explicit HKLM root is not redirected.
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, u"Software\\Корвелт", u"Имя"), u"Документ Korvelt");

    // The per-user flag is given again, so that removal works on the branch the registration
    // wrote.
    ASSERT_EQ(kv::RegistrarRun(kFullScript, false, kModule, true, nullptr), S_OK);
    EXPECT_FALSE(kv::RegKeyExists(HKEY_CLASSES_ROOT, kLineClass));
}

// The MODULE value holds a quote, braces and "= s", which would end the string or open a key if it
// were parsed as script text. It must arrive unchanged as one value.
TEST_F(Registrar, ReplacementValuesAreNeverReadAsScript)
{
    // The names match without letter case, since %module% finds MODULE, and a replacement may also
    // form a key name. '%FILE% "%%1"' becomes /opt/kvt "%1", because a doubled percent sign stands
    // for one.
    const char* script = R"(HKCR { %NAME% = s '%module%' { val Command = s '%FILE% "%%1"' } })";
    const std::vector<kv::ScriptReplacement> values = {
        {u"MODULE", u"/odd path/it's {braced} = s 'x'.so"},
        {u"NAME", u"Korvelt.Document"},
        {u"FILE", u"/opt/kvt"},
    };
    std::string error;
    ASSERT_EQ(kv::RegistrarRun(script, true, values, false, &error), S_OK) << error;
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, u"Korvelt.Document"), u"/odd path/it's {braced} = s 'x'.so");
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, u"Korvelt.Document", u"Command"), u"/opt/kvt \"%1\"");
    // No sub-key means that the braces inside the MODULE value opened nothing.
    EXPECT_EQ(kv::RegSubKeys(HKEY_CLASSES_ROOT, u"Korvelt.Document").size(), 0u);
}

// A script, the line its error must name, counted from 1, and a fragment of the message.
struct BadScript {
    const char* script;
    int line;
    const char* why;
};

class MalformedScript : public kvtest::RegistryTest, public ::testing::WithParamInterface<BadScript> {};

// Several rows put a good key before the mistake, so a run that wrote while still parsing would
// leave Good behind or change the file.
TEST_P(MalformedScript, IsRefusedWithItsLineAndWritesNothing)
{
    // Makes the file exist, so the comparison is with real text and not with an empty read of a
    // missing file.
    ASSERT_TRUE(kv::RegWriteString(HKEY_LOCAL_MACHINE, u"Existing", u"", u"x"));
    const std::string before = ReadFile(m_file);
    std::string error;
    EXPECT_EQ(kv::RegistrarRun(GetParam().script, true, kModule, false, &error), E_INVALIDARG);
    EXPECT_THAT(error, HasSubstr("line " + std::to_string(GetParam().line) + ":"));
    EXPECT_THAT(error, HasSubstr(GetParam().why));
    EXPECT_EQ(ReadFile(m_file), before);
    EXPECT_FALSE(kv::RegKeyExists(HKEY_CLASSES_ROOT, u"Good"));
}

INSTANTIATE_TEST_SUITE_P(
    Registrar, MalformedScript,
    ::testing::Values(
        BadScript{"HKCR\n{\n Good = s 'x'\n}\nHKXX { }", 5, "root key"},
        BadScript{"HKCR {\n Good = s 'x'\n Bad = s 'open\n}", 3, "not closed"},
        BadScript{"HKCR {\n Good = s 'x'\n Bad = q 'x'\n}", 3, "value type"},
        BadScript{"HKCR {\n Good = s 'x'\n Bad = s unquoted\n}", 3, "single quotes"},
        BadScript{"HKCR {\n Good {\n  val V = d '12x'\n }\n}", 3, "d takes a number"},
        BadScript{"HKCR {\n Good {\n  val V = d '4294967296'\n }\n}", 3, "d takes a number"},
        BadScript{"HKCR {\n Good {\n  val V = b 'ABC'\n }\n}", 3, "b takes"},
        BadScript{"HKCR {\n Good = s 'x'\n Bad = s '%UNKNOWN%'\n}", 3, "%UNKNOWN%"},
        BadScript{"HKCR {\n Good = s '50%'\n}", 2, "closing '%'"},
        BadScript{"HKCR {\n Good = s 'x'\n", 3, "'}' missing"},
        BadScript{"HKCR\n Good = s 'x'\n", 2, "'{' after the root key"},
        BadScript{"HKCR {\n val V = s 'x'\n}", 2, "directly under a root key"},
        BadScript{"HKCR {\n Good\n {\n  Delete Old = s 'x'\n }\n}", 4, "Delete takes no value"},
        BadScript{"HKCR {\n Good\n {\n  'a\\b' = s 'x'\n }\n}", 4, "backslash"},
        BadScript{"HKCR {\n Good {\n  val V 'x'\n }\n}", 3, "'=' after the value name"},
        BadScript{"ForceRemove HKCR { Good }", 1, "root key"}));

TEST_F(Registrar, AMalformedRegistryFileRefusesTheScript)
{
    kvtest::WriteFile(m_file, "[HKLM\\a]\nbroken\n");
    Reopen();
    std::string error;
    EXPECT_EQ(kv::RegistrarRun(kFullScript, true, kModule, false, &error), REGDB_E_WRITEREGDB);
    EXPECT_THAT(error, HasSubstr(m_file + ":2:"));
    EXPECT_EQ(ReadFile(m_file), "[HKLM\\a]\nbroken\n");
}

// ---------------------------------------------------------------------------
// Component categories

constexpr CATID kViewTypes = kv::MakeGuid("{65C6E3C7-9B07-42E8-B594-6A7490D415FF}");
// The same category that the script in the test below writes in lower case.
constexpr CATID kDataObjects = kv::MakeGuid("{52292294-A146-4B03-8574-FECFDEE550EC}");
constexpr CLSID kTableTypes = kv::MakeGuid("{B6643729-0F17-4A50-BBBF-BEC675876DAA}");
// Sorts before the other two class ids, although it is registered after them; the expected lists
// rely on this.
constexpr CLSID kNetTypes = kv::MakeGuid("{0A000000-0000-0000-0000-000000000001}");
constexpr CLSID kCalendarTypes = kv::MakeGuid("{5C624735-D5C4-4F45-B622-2AF59D668CCF}");

TEST_F(Registrar, CategoriesAreKeysUnderTheClassesRoot)
{
    ASSERT_EQ(kv::RegisterCategory(kViewTypes, u"QM Form View Types", false), S_OK);
    // The category's description is stored in a value named 409 under the category's own key.
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, u"Software\\Classes\\Component Categories\\" + kv::GuidToString(kViewTypes),
                   u"409"),
              u"QM Form View Types");

    ASSERT_EQ(kv::RegisterClassImplCategory(kTableTypes, kViewTypes, false), S_OK);
    ASSERT_EQ(kv::RegisterClassImplCategory(kCalendarTypes, kViewTypes, true), S_OK);  // per user
    ASSERT_EQ(kv::RegisterClassImplCategory(kNetTypes, kViewTypes, false), S_OK);
    ASSERT_EQ(kv::RegisterClassImplCategory(kNetTypes, kDataObjects, false), S_OK);
    // A registry script writes the category in lower case; it is the same key.
    ASSERT_EQ(kv::RegistrarRun("HKCR { NoRemove CLSID { {5C624735-D5C4-4F45-B622-2AF59D668CCF} {"
                               " 'Implemented Categories' { {52292294-a146-4b03-8574-fecfdee550ec} } } } }",
                               true, {}, false, nullptr),
              S_OK);

    // The list follows the class ids, 0A then 5C then B6, and not the order of registration. The
    // middle one is registered in the user's branch, so the search goes through the merged view.
    EXPECT_EQ(kv::ClassesImplementing(kViewTypes), (std::vector<CLSID>{kNetTypes, kCalendarTypes, kTableTypes}));
    // The calendar class has this category from the script, in the machine's branch, and the other
    // one from the per-user call; both count.
    EXPECT_EQ(kv::ClassesImplementing(kDataObjects), (std::vector<CLSID>{kNetTypes, kCalendarTypes}));
    EXPECT_TRUE(kv::ClassImplements(kCalendarTypes, kViewTypes));
    EXPECT_TRUE(kv::ClassImplements(kCalendarTypes, kDataObjects));
    EXPECT_FALSE(kv::ClassImplements(kTableTypes, kDataObjects));

    // The key that holds the class's categories. It must go with the last of them, while the class
    // key above it stays.
    const std::u16string netList = u"CLSID\\" + kv::GuidToString(kNetTypes) + u"\\Implemented Categories";
    ASSERT_EQ(kv::UnregisterClassImplCategory(kNetTypes, kViewTypes, false), S_OK);
    EXPECT_TRUE(kv::RegKeyExists(HKEY_CLASSES_ROOT, netList));  // one category is left
    ASSERT_EQ(kv::UnregisterClassImplCategory(kNetTypes, kDataObjects, false), S_OK);
    EXPECT_FALSE(kv::RegKeyExists(HKEY_CLASSES_ROOT, netList));
    EXPECT_TRUE(kv::RegKeyExists(HKEY_CLASSES_ROOT, u"CLSID\\" + kv::GuidToString(kNetTypes)));
    EXPECT_EQ(kv::UnregisterClassImplCategory(kNetTypes, kDataObjects, false), S_OK);  // already gone

    // Two classes still list this category, and that does not stop its removal.
    ASSERT_EQ(kv::UnregisterCategory(kViewTypes, false), S_OK);
    EXPECT_FALSE(kv::RegKeyExists(HKEY_CLASSES_ROOT, u"Component Categories\\" + kv::GuidToString(kViewTypes)));
}

}  // namespace
